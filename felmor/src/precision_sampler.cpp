// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <cmath>

// precision_sampler_ar1(d, q, b): one draw x ~ N(P^-1 b, P^-1), where P is the
// symmetric tridiagonal T x T precision matrix with diagonal d and every sub-
// and super-diagonal entry equal to q (the shape of the precision of a
// first-order autoregression), T = length(d) = length(b).
//
// Algorithm, O(T) time and memory, never forming a T x T matrix:
//   1. factor P = L D L' with L unit lower bidiagonal, sub-diagonal
//      l_t = q / D_(t-1), and D diagonal, D_t = d_t - q l_t (D_1 = d_1),
//      while solving L v = b forward;
//   2. draw z ~ N(0, I_T) and form w = D^-1 v + D^-1/2 z;
//   3. backward solve L' x = w, so that x = P^-1 b + L'^-1 D^-1/2 z.
// With U = D^1/2 L' the Cholesky factor (P = U'U), L'^-1 D^-1/2 = U^-1: the
// map from z to x is that of the Cholesky form x = P^-1 b + U^-1 z.  The factorisation
// carries one division per period from one period to the next, and the
// solves none: the square roots and the other divisions do not hold up the
// recursions.
//
// Random numbers: exactly T standard normals from R's generator
// (R::norm_rand), drawn in index order z_1, ..., z_T after the
// factorisation succeeded. The caller's RNG scope applies.
//
// Errors: d and b of different lengths, a non-finite q or b, and a P that is not
// positive definite (a pivot D_t that is not positive and finite, including
// NaN). T = 0 gives an empty vector.

//' Draw from a Gaussian with a tridiagonal precision matrix
//'
//' Draws \eqn{x \sim N(P^{-1} b, P^{-1})} where \eqn{P} is the symmetric
//' tridiagonal \eqn{T \times T}{T x T} matrix with diagonal `d` and every
//' off-diagonal entry next to the diagonal equal to `q`. Time and memory are
//' linear in \eqn{T}: the sampler uses the banded LDL' factors of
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
  arma::vec x(T, arma::fill::none);  // every element is written below
  if (T == 0) return x;

  // D[t] = D_t and l[t] = l_t (t >= 1); v, then w, then the draw are written
  // into x.  The loops run over raw pointers: the sizes are checked above.
  arma::vec pivot(T, arma::fill::none), lower(T, arma::fill::none);
  const double* dd = d.memptr();
  const double* bb = b.memptr();
  double* D = pivot.memptr();
  double* l = lower.memptr();
  double* xx = x.memptr();
  const double off_diagonal = q;  // a copy: q might alias the arrays written below
  for (arma::uword t = 0; t < T; ++t) {
    const double l_t = (t == 0) ? 0.0 : off_diagonal / D[t - 1];
    const double D_t = dd[t] - off_diagonal * l_t;
    if (!(D_t > 0.0) || !std::isfinite(D_t)) {
      Rcpp::stop("precision_sampler_ar1(): precision matrix is not positive definite");
    }
    D[t] = D_t;
    l[t] = l_t;
    xx[t] = (t == 0) ? bb[0] : bb[t] - l_t * xx[t - 1];
  }
  // w = D^-1 v + D^-1/2 z, with z_1, ..., z_T drawn in order.
  for (arma::uword t = 0; t < T; ++t) {
    const double z = R::norm_rand();
    xx[t] = (xx[t] + std::sqrt(D[t]) * z) / D[t];
  }
  // Backward solve L' x = w.
  for (arma::uword t = T - 1; t-- > 0;) {
    xx[t] -= l[t + 1] * xx[t + 1];
  }
  return x;
}
