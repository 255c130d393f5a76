#include "bridge/rcpptn.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bridge/callable.h"

namespace quend {
namespace RcppTN {

namespace {

// RcppTN's rejection samplers loop for ever (or lose all precision) when the
// interval lies far out in a tail or is a tiny fraction of a standard
// deviation wide: both limits are in standard deviations of the untruncated
// normal, well inside the range where its draws are exact and fast.
constexpr double largest_standardised_distance = 1e8;
constexpr double smallest_standardised_width = 1e-8;

void check_truncated_normal(double mean, double sd, double low, double high) {
  bool ok = std::isfinite(mean) && std::isfinite(sd) && sd > 0.0 && !std::isnan(low) &&
            !std::isnan(high) && low < high;
  if (ok) {
    const double a = (low - mean) / sd, b = (high - mean) / sd;
    const double distance = a > 0.0 ? a : (b < 0.0 ? -b : 0.0);
    ok = distance <= largest_standardised_distance && b - a >= smallest_standardised_width;
  }
  if (!ok) {
    char message[256];
    std::snprintf(message, sizeof(message),
                  "rtn1(): invalid parameters (mean = %g, sd = %g, low = %g, high = %g): the "
                  "interval must lie within 1e8 and be at least 1e-8 standard deviations wide",
                  mean, sd, low, high);
    throw std::invalid_argument(message);
  }
}

}  // namespace

double rtn1(double mean, double sd, double low, double high) {
  check_truncated_normal(mean, sd, low, high);
  typedef double (*rtn1_t)(double, double, double, double);
  static const rtn1_t callable =
      reinterpret_cast<rtn1_t>(bridge::lookup_callable("RcppTN", "RcppTN_rtn1"));
  return callable(mean, sd, low, high);
}

double dtn1(double x, double mean, double sd, double low, double high) {
  typedef double (*dtn1_t)(double, double, double, double, double);
  static const dtn1_t callable =
      reinterpret_cast<dtn1_t>(bridge::lookup_callable("RcppTN", "RcppTN_dtn1"));
  return callable(x, mean, sd, low, high);
}

}  // namespace RcppTN
}  // namespace quend
