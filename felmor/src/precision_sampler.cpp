// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <cmath>

// precision_sampler_ar1(d, q, b): one draw x ~ N(P^-1 b, P^-1), where P is the
// symmetric tridiagonal T x T precision matrix with diagonal d and every sub-
// and super-diagonal entry equal to q (the shape of the precision of a
// first-order autoregression), T = length(d) = length(b).
//
// Algorithm, O(T) time and memory, never forming a T x T matrix:
//   1. banded Cholesky factor P = L L' with L lower bidiagonal, diagonal
//      c_t and sub-diagonal e_t = q / c_(t-1), c_t = sqrt(d_t - e_t^2);
//   2. forward solve L v = b;
//   3. draw z ~ N(0, I_T);
//   4. backward solve L' x = v + z, so that x = P^-1 b + L'^-1 z.
//
// Random numbers: exactly T standard normals from R's generator
// (R::norm_rand), drawn in index order z_1, ..., z_T after the
// factorisation succeeded. The caller's RNG scope applies.
//
// Errors: d and b of different lengths, a non-finite q or b, and a P that is not
// positive definite (a pivot d_t - e_t^2 that is not positive, including
// NaN). T = 0 gives an empty vector.

//' Draw from a Gaussian with a tridiagonal precision matrix
//'
//' Draws \eqn{x \sim N(P^{-1} b, P^{-1})} where \eqn{P} is the symmetric
//' tridiagonal \eqn{T \times T}{T x T} matrix with diagonal `d` and every
//' off-diagonal entry next to the diagonal equal to `q`. Time and memory are
//' linear in \eqn{T}: the sampler uses the banded Cholesky factor of
//' \eqn{P} and never forms a \eqn{T \times T}{T x T} matrix. It consumes
//' exactly \eqn{T} standard normal draws from R's generator, in order.
//'
//' @param d Numeric vector, the diagonal of \eqn{P}.
//' @param q Single number, the value of the first sub- and super-diagonal.
//' @param b Numeric vector of the same length as `d`.
//' @return A one-column matrix with `length(d)` rows.
//' @examples
//' set.seed(1)
//' # precision of an AR(1) process with coefficient 0.9 and unit innovations
//' n <- 5
//' d <- c(rep(1 + 0.9^2, n - 1), 1)
//' precision_sampler_ar1(d, -0.9, rep(0, n))
//' @export
// [[Rcpp::export]]
arma::vec precision_sampler_ar1(const arma::vec& d, const double& q, const arma::vec& b) {
  const arma::uword T = d.n_elem;
  if (b.n_elem != T) {
    Rcpp::stop("precision_sampler_ar1(): d has length %d but b has length %d",
               static_cast<unsigned long long>(T),
               static_cast<unsigned long long>(b.n_elem));
  }
  if (!std::isfinite(q) || !b.is_finite()) {
    Rcpp::stop("precision_sampler_ar1(): q and b must be finite");
  }
  arma::vec x(T);
  if (T == 0) return x;

  // Cholesky factor: c holds the diagonal of L, L(t, t - 1) = q / c(t - 1).
  arma::vec c(T);
  for (arma::uword t = 0; t < T; ++t) {
    const double e = (t == 0) ? 0.0 : q / c(t - 1);
    const double pivot = d(t) - e * e;
    if (!(pivot > 0.0) || !std::isfinite(pivot)) {
      Rcpp::stop("precision_sampler_ar1(): precision matrix is not positive definite");
    }
    c(t) = std::sqrt(pivot);
  }

  // Forward solve L v = b, kept in x.
  x(0) = b(0) / c(0);
  for (arma::uword t = 1; t < T; ++t) {
    x(t) = (b(t) - (q / c(t - 1)) * x(t - 1)) / c(t);
  }
  // v + z, with z_1, ..., z_T drawn in order.
  for (arma::uword t = 0; t < T; ++t) {
    x(t) += R::norm_rand();
  }
  // Backward solve L' x = v + z.
  x(T - 1) /= c(T - 1);
  for (arma::uword t = T - 1; t-- > 0;) {
    x(t) = (x(t) - (q / c(t)) * x(t + 1)) / c(t);
  }
  return x;
}
