// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <cmath>

namespace {
const arma::uword n_components = 10;
}

// inverse_transform_sampling(probabilities, T): one index in 0..9 for each of
// T observations, drawn from that observation's ten probabilities.
//
// probabilities holds observation t's probabilities in entries 10 t .. 10 t + 9
// (the column-major layout of a 10 x T matrix); entries beyond 10 T are not
// used. For t = 0, ..., T - 1 in order, one uniform u = R::unif_rand() is
// drawn and the index is the first j with u < p_(10 t) + ... + p_(10 t + j).
// The probabilities of an observation are meant to sum to 1; when rounding
// leaves u at or above their total, the index is the last one with a positive
// probability. Exactly T uniforms are drawn; the caller's RNG scope applies.
//
// Errors: T < 0, fewer than 10 T probabilities, and an observation whose
// probabilities include a negative or non-finite value (NaN, Inf) or are all
// zero. All probabilities are checked before any uniform is drawn.

//' Inverse transform sampling of ten-component mixture indicators
//'
//' For each of `T` observations draws an index in `0:9` with the
//' observation's ten probabilities: entries `10 * t + 1` to `10 * t + 10` of
//' `probabilities` belong to observation `t + 1`, as in a `10 x T` matrix.
//' One uniform \eqn{u} is drawn per observation, in order, and the index is
//' the first \eqn{j} whose cumulative probability exceeds \eqn{u}; if rounding
//' leaves \eqn{u} above the total, the last index with a positive probability
//' is returned.
//'
//' @param probabilities Numeric vector of at least `10 * T` non-negative,
//'   finite probabilities; each observation's ten should sum to one.
//' @param T Number of observations.
//' @return A one-column matrix of `T` indices in `0:9` (stored as doubles).
//' @examples
//' set.seed(1)
//' p <- matrix(c(0.5, 0.5, rep(0, 8), rep(0.1, 10)), nrow = 10)
//' inverse_transform_sampling(as.vector(p), 2)
//' @export
// [[Rcpp::export]]
arma::uvec inverse_transform_sampling(const arma::vec& probabilities, const int T) {
  if (T < 0) {
    Rcpp::stop("inverse_transform_sampling(): T must be a non-negative integer");
  }
  const arma::uword n_obs = static_cast<arma::uword>(T);
  if (probabilities.n_elem < n_components * n_obs) {
    Rcpp::stop("inverse_transform_sampling(): %d probabilities are needed for T = %d but %d were given",
               static_cast<unsigned long long>(n_components * n_obs), T,
               static_cast<unsigned long long>(probabilities.n_elem));
  }
  // Checked up front so that a failure draws no random numbers.
  arma::uvec last_positive(n_obs);
  for (arma::uword t = 0; t < n_obs; ++t) {
    const double* p = probabilities.memptr() + n_components * t;
    bool any_positive = false;
    for (arma::uword j = 0; j < n_components; ++j) {
      if (!std::isfinite(p[j]) || p[j] < 0.0) {
        Rcpp::stop("inverse_transform_sampling(): probabilities of observation %d must be finite and non-negative",
                   static_cast<unsigned long long>(t + 1));
      }
      if (p[j] > 0.0) {
        last_positive(t) = j;
        any_positive = true;
      }
    }
    if (!any_positive) {
      Rcpp::stop("inverse_transform_sampling(): probabilities of observation %d are all zero",
                 static_cast<unsigned long long>(t + 1));
    }
  }

  arma::uvec index(n_obs);
  for (arma::uword t = 0; t < n_obs; ++t) {
    const double* p = probabilities.memptr() + n_components * t;
    const double u = R::unif_rand();
    arma::uword chosen = last_positive(t);
    double cumulative = 0.0;
    for (arma::uword j = 0; j < last_positive(t); ++j) {
      cumulative += p[j];
      if (u < cumulative) {
        chosen = j;
        break;
      }
    }
    index(t) = chosen;
  }
  return index;
}
