// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <algorithm>
#include <cmath>

namespace {

// Relative size below which an eigenvalue of a covariance matrix counts as
// zero (when it is negative: as rounding, not as indefiniteness).
const double eigen_tolerance = 1e-10;

// Eigen-decomposition S = V diag(l) V' of a symmetric matrix that has to be
// positive semi-definite, with the threshold at or below which an eigenvalue
// counts as zero. Errors when an eigenvalue is clearly below zero.
struct psd_eigen {
  arma::vec values;
  arma::mat vectors;
  double zero;
};

psd_eigen decompose_psd(const arma::mat& S) {
  psd_eigen e;
  if (!arma::eig_sym(e.values, e.vectors, S)) {
    Rcpp::stop("mvnrnd_cond(): eigen-decomposition of a covariance matrix failed");
  }
  e.zero = eigen_tolerance * std::max(1.0, arma::abs(e.values).max());
  if (e.values.min() < -e.zero) {
    Rcpp::stop("mvnrnd_cond(): covariance matrix is not positive semi-definite");
  }
  return e;
}

// A matrix R with R R' = S for a symmetric positive semi-definite S: the
// Cholesky factor when S is positive definite, otherwise
// V diag(sqrt(max(l, 0))) from the eigen-decomposition.
arma::mat psd_square_root(const arma::mat& S) {
  arma::mat R;
  if (arma::chol(R, S, "lower")) return R;
  psd_eigen e = decompose_psd(S);
  e.values.transform([](double v) { return v > 0.0 ? std::sqrt(v) : 0.0; });
  return e.vectors * arma::diagmat(e.values);
}

// Solves S X = B for a symmetric positive semi-definite S: by Cholesky when S
// is positive definite, otherwise with the pseudo-inverse from the
// eigen-decomposition (eigenvalues counted as zero dropped), which gives the
// conditional moments of a degenerate normal.
arma::mat psd_solve(const arma::mat& S, const arma::mat& B) {
  arma::mat R;
  if (arma::chol(R, S, "lower")) {
    const arma::mat Y = arma::solve(arma::trimatl(R), B);
    return arma::solve(arma::trimatu(R.t()), Y);
  }
  const psd_eigen e = decompose_psd(S);
  const arma::uvec kept = arma::find(e.values > e.zero);
  const arma::mat V = e.vectors.cols(kept);
  return V * arma::diagmat(1.0 / e.values(kept)) * (V.t() * B);
}

}  // namespace

// mvnrnd_cond(x, mu, Omega): one draw y from N(mu, Omega) conditional on the
// entries of y at the finite positions of x being equal to x.
//
// Fixed entries (finite x) are returned exactly as given. The free entries
// (NaN, NA, +-Inf in x) are drawn from the conditional normal with mean
//   mu_f + Omega_fc Omega_cc^-1 (x_c - mu_c)
// and covariance
//   Omega_ff - Omega_fc Omega_cc^-1 Omega_cf,
// computed with Cholesky solves (or, for a singular Omega_cc, its
// eigen-decomposition pseudo-inverse), never an explicit inverse. The draw is
// mean + R z with R R' = the conditional covariance (its Cholesky factor, or
// an eigen-decomposition square root when it is only positive semi-definite,
// e.g. with zero rows). Omega is used through its symmetric part
// (Omega + Omega') / 2. With no fixed entries this is an unconditional draw
// from N(mu, Omega); with no free entries x is returned unchanged.
//
// Random numbers: one standard normal from R's generator (R::norm_rand) per
// free entry, in the order of the free entries in x; none when every entry is
// fixed. The caller's RNG scope applies.
//
// Errors: mu or Omega of a size that does not match x, non-finite mu or
// Omega, and a covariance that is not positive semi-definite.

//' Conditional multivariate normal draw
//'
//' Draws \eqn{y \sim N(\mu, \Omega)} conditional on the entries of \eqn{y}
//' at the finite positions of `x` equalling `x`. Entries of `x` that are
//' `NA`, `NaN` or infinite are free and drawn from the conditional normal
//' distribution given the fixed ones; fixed entries are returned unchanged.
//' With no fixed entries this is an unconditional draw; a positive
//' semi-definite (singular) covariance is allowed.
//'
//' @param x Numeric vector; finite entries are fixed, non-finite ones free.
//' @param mu Mean vector, same length as `x`.
//' @param Omega Covariance matrix, `length(x)` by `length(x)`.
//' @return A one-column matrix with `length(x)` rows.
//' @examples
//' set.seed(1)
//' Omega <- matrix(c(1, 0.8, 0.8, 1), 2)
//' # second entry given as 2: the first is drawn from N(0.8 * 2, 1 - 0.8^2)
//' mvnrnd_cond(c(NA, 2), c(0, 0), Omega)
//' @export
// [[Rcpp::export]]
arma::vec mvnrnd_cond(arma::vec x, arma::vec mu, arma::mat Omega) {
  const arma::uword n = x.n_elem;
  if (mu.n_elem != n || Omega.n_rows != n || Omega.n_cols != n) {
    Rcpp::stop("mvnrnd_cond(): x has length %d, so mu must have that length and Omega must be %d x %d (got length %d and %d x %d)",
               static_cast<unsigned long long>(n), static_cast<unsigned long long>(n),
               static_cast<unsigned long long>(n), static_cast<unsigned long long>(mu.n_elem),
               static_cast<unsigned long long>(Omega.n_rows),
               static_cast<unsigned long long>(Omega.n_cols));
  }
  if (!mu.is_finite() || !Omega.is_finite()) {
    Rcpp::stop("mvnrnd_cond(): mu and Omega must be finite");
  }
  const arma::uvec fixed = arma::find_finite(x);
  const arma::uvec free = arma::find_nonfinite(x);
  if (free.n_elem == 0) return x;

  const arma::mat S = 0.5 * (Omega + Omega.t());
  arma::vec mean = mu(free);
  arma::mat cov = S(free, free);
  if (fixed.n_elem > 0) {
    const arma::mat S_cf = S(fixed, free);
    const arma::mat W = psd_solve(S(fixed, fixed),
                                  arma::join_rows(x(fixed) - mu(fixed), S_cf));
    mean += S_cf.t() * W.col(0);
    cov -= S_cf.t() * W.cols(1, W.n_cols - 1);
    cov = 0.5 * (cov + cov.t());
  }
  const arma::mat R = psd_square_root(cov);
  arma::vec z(free.n_elem);
  for (arma::uword k = 0; k < z.n_elem; ++k) z(k) = R::norm_rand();
  x(free) = mean + R * z;
  return x;
}
