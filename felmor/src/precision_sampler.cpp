// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <R_ext/Rdynload.h>

#include <cmath>
#include <cstddef>
#include <vector>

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
//
// The same sampler is registered as the C-callable
// "felmor_precision_sampler_ar1_into" on plain arrays (see below), for
// clients that draw a long vector many times: through the R-object protocol
// of the other callables, d, b and the draw would each be copied into a new
// R vector on every call, garbage for R's collector.

namespace {

enum class sampler_status { ok, not_finite, not_positive_definite };

const char* failure_message(const sampler_status status) {
  return status == sampler_status::not_finite
             ? "precision_sampler_ar1(): q and b must be finite"
             : "precision_sampler_ar1(): precision matrix is not positive definite";
}

// The sampler on arrays of T doubles: writes the draw into x; pivot and lower
// are workspace (D and l).  A failure returns before any normal is drawn.
sampler_status sample_ar1_precision(const double* d, const double q, const double* b,
                                    const std::size_t T, double* x, double* pivot,
                                    double* lower) {
  if (!std::isfinite(q)) return sampler_status::not_finite;
  for (std::size_t t = 0; t < T; ++t) {
    if (!std::isfinite(b[t])) return sampler_status::not_finite;
  }
  // pivot[t] = D_t and lower[t] = l_t; v, then w, then the draw are written
  // into x.
  for (std::size_t t = 0; t < T; ++t) {
    const double l_t = (t == 0) ? 0.0 : q / pivot[t - 1];
    const double D_t = d[t] - q * l_t;
    if (!(D_t > 0.0) || !std::isfinite(D_t)) return sampler_status::not_positive_definite;
    pivot[t] = D_t;
    lower[t] = l_t;
    x[t] = (t == 0) ? b[0] : b[t] - l_t * x[t - 1];
  }
  // w = D^-1 v + D^-1/2 z, with z_1, ..., z_T drawn in order.
  for (std::size_t t = 0; t < T; ++t) {
    const double z = R::norm_rand();
    x[t] = (x[t] + std::sqrt(pivot[t]) * z) / pivot[t];
  }
  // Backward solve L' x = w.
  for (std::size_t t = T; t-- > 1;) {
    x[t - 1] -= lower[t] * x[t];
  }
  return sampler_status::ok;
}

}  // namespace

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
  arma::vec x(T, arma::fill::none), pivot(T, arma::fill::none), lower(T, arma::fill::none);
  const sampler_status status =
      sample_ar1_precision(d.memptr(), q, b.memptr(), T, x.memptr(), pivot.memptr(),
                           lower.memptr());
  if (status != sampler_status::ok) Rcpp::stop(failure_message(status));
  return x;
}

// felmor_precision_sampler_ar1_into(d, q, b, T, x, message): the draw of
// precision_sampler_ar1(d, q, b) for arrays d and b of T doubles, written into
// x (T doubles, not overlapping d or b), with the same random numbers: T
// standard normals from R's generator, in the caller's RNG scope.  Returns 0,
// or 1 with *message set to the error precision_sampler_ar1() would raise
// (then nothing is drawn and x is unspecified).  Never raises an R error or
// throws.
extern "C" int felmor_precision_sampler_ar1_into(const double* d, double q, const double* b,
                                                 R_xlen_t T, double* x,
                                                 const char** message) {
  std::vector<double> workspace;
  try {
    workspace.resize(2 * static_cast<std::size_t>(T));
  } catch (...) {
    *message = "precision_sampler_ar1(): not enough memory";
    return 1;
  }
  const sampler_status status = sample_ar1_precision(
      d, q, b, static_cast<std::size_t>(T), x, workspace.data(), workspace.data() + T);
  if (status != sampler_status::ok) {
    *message = failure_message(status);
    return 1;
  }
  return 0;
}

// [[Rcpp::init]]
void felmor_register_array_callables(DllInfo* dll) {
  R_RegisterCCallable("felmor", "felmor_precision_sampler_ar1_into",
                      reinterpret_cast<DL_FUNC>(&felmor_precision_sampler_ar1_into));
}
