// Band algebra of the AR(1) prior precision of a log-volatility path.
//
// With H the T x T identity carrying -rho on its first sub-diagonal, the path
// h has prior precision Q = H'H (times a scale).  Q is tridiagonal: its
// diagonal is 1 + rho^2 except 1 in the last period, and every off-diagonal
// entry is -rho.  The volatility sweeps work on these bands only, so a sweep
// costs O(T) time and memory; the dense T x T matrices are never formed.
#ifndef QUEND_DRAWS_AR1_BAND_H
#define QUEND_DRAWS_AR1_BAND_H

#include <RcppArmadillo.h>

#include <stdexcept>

namespace quend {

// Fails for T < 2, where H has no sub-diagonal, with the message Armadillo
// gives when that sub-diagonal is requested.  Draws nothing, updates nothing.
inline void require_ar1_length(const int T) {
  if (T < 2) throw std::logic_error("Mat::diag(): requested diagonal out of bounds");
}

// The diagonal of Q = H'H for a path of length T: 1 + rho^2 in every period
// but the last, which has no successor and gets 1.  Draws nothing.
inline arma::vec ar1_precision_diagonal(const arma::uword T, const double rho) {
  arma::vec diagonal(T, arma::fill::none);
  diagonal.fill(1.0 + rho * rho);
  if (T > 0) diagonal[T - 1] = 1.0;
  return diagonal;
}

// The diagonal of Q / divisor + weight diag(pi) for a path of length T:
// (1 + rho^2) / divisor + weight pi_t, and 1 / divisor + weight pi_T in the
// last period, in one pass.  With divisor 1 or weight 1 the values are those
// of forming Q's diagonal first and adding (or dividing) afterwards.  Draws
// nothing.
inline arma::vec ar1_precision_diagonal_plus(const double rho, const double divisor,
                                             const double weight, const arma::vec& pi) {
  const arma::uword T = pi.n_elem;
  arma::vec diagonal(T, arma::fill::none);
  if (T == 0) return diagonal;
  const double interior = (1.0 + rho * rho) / divisor;
  for (arma::uword t = 0; t + 1 < T; ++t) diagonal[t] = interior + weight * pi[t];
  diagonal[T - 1] = 1.0 / divisor + weight * pi[T - 1];
  return diagonal;
}

// h'Qh = |Hh|^2 = h_0^2 + sum_{t >= 1} (h_t - rho h_{t-1})^2, in one pass.
// Written as a sum of squares it is never negative, as the GIG and inverse
// gamma draws that take it require.  Draws nothing.
inline double ar1_precision_quadratic_form(const arma::vec& h, const double rho) {
  const arma::uword T = h.n_elem;
  if (T == 0) return 0.0;
  double total = h[0] * h[0];
  for (arma::uword t = 1; t < T; ++t) {
    const double innovation = h[t] - rho * h[t - 1];
    total += innovation * innovation;
  }
  return total;
}

// The sufficient statistics of rho in h_t = rho h_{t-1} + e_t: over the pairs
// (x, y) = (h_{t-1}, h_t), t = 1..T-1, writes sum x^2 and sum x y.
// Draws nothing.
inline void ar1_lag_sums(const arma::vec& h, double& sum_lag_squares,
                         double& sum_lag_products) {
  sum_lag_squares = 0.0;
  sum_lag_products = 0.0;
  for (arma::uword t = 1; t < h.n_elem; ++t) {
    sum_lag_squares += h[t - 1] * h[t - 1];
    sum_lag_products += h[t - 1] * h[t];
  }
}

}  // namespace quend

#endif
