// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <climits>
#include <cstdlib>
#include <string>

// ordinal(n): English ordinal text of an integer, such as "1st", "2nd",
// "3rd", "4th", "11th", "12th", "13th", "21st", "101st", "111th" or "0th".
// The suffix follows the last two decimal digits of |n|: 11, 12 and 13 take
// "th"; otherwise a last digit 1, 2 or 3 takes "st", "nd" or "rd", and any
// other digit "th". A negative n keeps its minus sign ("-1st", "-12th").
// INT_MIN is R's NA_integer_ and is rejected with an error. Draws no random
// numbers.

//' English ordinal of an integer
//'
//' Turns an integer into its English ordinal text: `1` gives `"1st"`, `2`
//' gives `"2nd"`, `11` gives `"11th"`, `23` gives `"23rd"` and `0` gives
//' `"0th"`. The suffix follows the last two digits of the absolute value
//' (11, 12 and 13 take "th"). A negative number keeps its sign (`-1` gives
//' `"-1st"`).
//'
//' @param n A single integer; `NA` is an error.
//' @return A character string.
//' @examples
//' ordinal(1)
//' ordinal(112)
//' vapply(c(1, 2, 3, 4, 21, 101), ordinal, character(1))
//' @export
// [[Rcpp::export]]
std::string ordinal(int n) {
  if (n == INT_MIN) {
    Rcpp::stop("ordinal(): n must be a non-missing integer");
  }
  const long long magnitude = std::llabs(static_cast<long long>(n));
  const long long last_two = magnitude % 100;
  const long long last = magnitude % 10;
  const char* suffix = "th";
  if (last_two < 11 || last_two > 13) {
    if (last == 1) suffix = "st";
    else if (last == 2) suffix = "nd";
    else if (last == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}
