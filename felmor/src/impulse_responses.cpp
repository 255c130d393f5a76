// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <chrono>
#include <cmath>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Loops over posterior draws run in parallel only when there are enough of
// them to pay for starting the threads.
const arma::uword parallel_threshold = 64;

void check_interrupt_at_top_level(void*) { R_CheckUserInterrupt(); }

// User interrupts in the loops over draws, which may run on OpenMP threads:
// only the thread that entered the loop (R's main thread) asks R, at most
// every tenth of a second, so that a long loop stops within a fraction of a
// second; the other threads see the answer through the flag and skip their
// remaining draws.  After the loop, finish() hands the interrupt to R.  The
// loops hand out draws dynamically, so that the main thread keeps taking
// draws, and checking, until the last ones are handed out.
class interrupt_watch {
 public:
  // True when the loop should stop.
  bool poll() {
    bool stop;
#pragma omp atomic read
    stop = interrupted_;
    if (stop) return true;
#ifdef _OPENMP
    if (omp_get_thread_num() != 0) return false;
#endif
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now < next_check_) return false;
    next_check_ = now + std::chrono::milliseconds(100);
    // R_CheckUserInterrupt jumps when an interrupt is pending; at top level
    // that jump becomes a return value.
    if (R_ToplevelExec(check_interrupt_at_top_level, nullptr) == FALSE) {
#pragma omp atomic write
      interrupted_ = true;
      return true;
    }
    return false;
  }
  void finish() const {
    if (interrupted_) throw Rcpp::internal::InterruptedException();
  }

 private:
  bool interrupted_ = false;
  std::chrono::steady_clock::time_point next_check_ = std::chrono::steady_clock::now();
};

// Responses of one draw: cube (i, j, h) = Psi_h B^-1 with Psi_0 = I and
// Psi_h = sum_(l = 1..min(h, p)) A_l Psi_(h - l). Pure Armadillo arithmetic:
// safe inside a parallel region.
arma::cube responses_of_draw(const arma::mat& impact, const arma::mat& A,
                             arma::uword horizon, arma::uword p) {
  const arma::uword N = impact.n_rows;
  arma::cube psi(N, N, horizon + 1);
  arma::cube theta(N, N, horizon + 1);
  psi.slice(0).eye();
  theta.slice(0) = impact;
  for (arma::uword h = 1; h <= horizon; ++h) {
    psi.slice(h).zeros();
    const arma::uword lags = std::min(h, p);
    for (arma::uword l = 1; l <= lags; ++l) {
      psi.slice(h) += A.cols((l - 1) * N, l * N - 1) * psi.slice(h - l);
    }
    theta.slice(h) = psi.slice(h) * impact;
  }
  return theta;
}

// Variance shares of one draw: (i, j, h) = 100 * cumulative squared response
// of variable i to shock j up to h / the sum over shocks of the same.
arma::cube variance_shares(const arma::cube& theta) {
  arma::cube share(arma::size(theta));
  arma::mat cumulative(theta.n_rows, theta.n_cols, arma::fill::zeros);
  for (arma::uword h = 0; h < theta.n_slices; ++h) {
    cumulative += arma::square(theta.slice(h));
    const arma::vec total = arma::sum(cumulative, 1);
    share.slice(h) = 100.0 * cumulative;
    share.slice(h).each_col() /= total;
  }
  return share;
}

}  // namespace

// felmor_ir(posterior_B, posterior_A, horizon, p, standardise): impulse
// responses of a structural VAR for every posterior draw.
//
// Inputs, for draws s = 1..S:
//   posterior_B  N x N x S, structural matrices with B_s Sigma_s B_s' = I, so
//                the impact responses are B_s^-1 (column j: responses of all
//                variables to structural shock j of one standard deviation);
//   posterior_A  N x K x S autoregressive coefficients, K >= N p, columns by
//                lag: columns 1..N hold A_1, columns N+1..2N hold A_2, ...,
//                up to A_p; further columns (deterministic terms) are ignored;
//   horizon      number of periods after impact: responses at horizons
//                0, 1, ..., horizon (horizon + 1 of them), horizon >= 0;
//   p            number of lags of the VAR, p >= 0;
//   standardise  false: responses to one-standard-deviation shocks; true:
//                every column j is divided by its impact response (j, j), so
//                shock j raises variable j by exactly one unit on impact.
//
// Result: an S x 1 field of cubes, one per draw, each N x N x (horizon + 1)
// with element (i, j, h) the response of variable i to shock j h periods
// after impact, Theta_h = Psi_h B^-1, Psi_0 = I and
// Psi_h = sum_(l = 1..min(h, p)) A_l Psi_(h - l). S = 0 gives a 0 x 1 field.
// Draws no random numbers. Draws are processed in parallel with OpenMP.
//
// Errors: B slices that are not square, A with a different number of rows or
// slices than B or fewer than N p columns, negative horizon or p, non-finite
// entries, a singular B_s, and, when standardising, a zero impact response
// (j, j).

//' Impulse responses of a structural vector autoregression
//'
//' For each posterior draw \eqn{s}, computes the responses
//' \eqn{\Theta_h = \Psi_h B_s^{-1}}, \eqn{h = 0, \dots, horizon}, where
//' \eqn{\Psi_0 = I} and \eqn{\Psi_h = \sum_{l=1}^{\min(h, p)} A_l \Psi_{h-l}}.
//'
//' @param posterior_B Array `N x N x S` of structural matrices with
//'   \eqn{B \Sigma B' = I}; the impact responses are \eqn{B^{-1}}.
//' @param posterior_A Array `N x K x S` of autoregressive coefficients,
//'   \eqn{K \ge N p}: columns `1:N` hold the lag-1 matrix \eqn{A_1}, columns
//'   `(N + 1):(2 * N)` hold \eqn{A_2}, and so on; columns after the first
//'   `N * p` (deterministic terms) are ignored.
//' @param horizon Number of periods after impact; responses are computed for
//'   horizons `0:horizon`.
//' @param p Number of lags.
//' @param standardise If `FALSE`, responses to one-standard-deviation shocks.
//'   If `TRUE`, each shock's responses are divided by the impact response of
//'   its own variable, so that shock `j` moves variable `j` by one unit on
//'   impact.
//' @return A list of `S` arrays with dim attribute `c(S, 1)`; array `s` is
//'   `N x N x (horizon + 1)` and its element `[i, j, h + 1]` is the response
//'   of variable `i` to shock `j` at horizon `h`.
//' @examples
//' A <- array(c(0.5, 0.1, 0, 0.4), c(2, 2, 1))  # VAR(1), one draw
//' B <- array(diag(2), c(2, 2, 1))
//' irf <- felmor_ir(B, A, horizon = 3, p = 1, standardise = FALSE)
//' irf[[1]][, , 2]  # equals A_1
//' @export
// [[Rcpp::export]]
arma::field<arma::cube> felmor_ir(arma::cube& posterior_B, arma::cube& posterior_A,
                                  const int horizon, const int p, const bool standardise) {
  const arma::uword N = posterior_B.n_rows;
  const arma::uword S = posterior_B.n_slices;
  if (posterior_B.n_cols != N) {
    Rcpp::stop("felmor_ir(): posterior_B must be N x N x S, got %d x %d x %d",
               static_cast<unsigned long long>(N),
               static_cast<unsigned long long>(posterior_B.n_cols),
               static_cast<unsigned long long>(S));
  }
  if (horizon < 0 || p < 0) {
    Rcpp::stop("felmor_ir(): horizon and p must be non-negative (got horizon = %d, p = %d)",
               horizon, p);
  }
  const arma::uword H = static_cast<arma::uword>(horizon);
  const arma::uword P = static_cast<arma::uword>(p);
  if (posterior_A.n_rows != N || posterior_A.n_slices != S || posterior_A.n_cols < N * P) {
    Rcpp::stop("felmor_ir(): posterior_A must be N x K x S with K >= N p = %d and N = %d, S = %d as in posterior_B (got %d x %d x %d)",
               static_cast<unsigned long long>(N * P), static_cast<unsigned long long>(N),
               static_cast<unsigned long long>(S),
               static_cast<unsigned long long>(posterior_A.n_rows),
               static_cast<unsigned long long>(posterior_A.n_cols),
               static_cast<unsigned long long>(posterior_A.n_slices));
  }
  arma::field<arma::cube> irf(S, 1);
  if (S == 0) return irf;
  if (!posterior_B.is_finite() || !posterior_A.is_finite()) {
    Rcpp::stop("felmor_ir(): posterior_B and posterior_A must be finite");
  }

  // Impact responses, inverted serially so that a failure is reported at once.
  arma::cube impact(N, N, S);
  interrupt_watch watch;
  for (arma::uword s = 0; s < S; ++s) {
    if (watch.poll()) break;
    arma::mat inverse;
    if (!arma::solve(inverse, posterior_B.slice(s), arma::eye(N, N), arma::solve_opts::no_approx) ||
        !inverse.is_finite()) {
      Rcpp::stop("felmor_ir(): posterior_B[, , %d] is singular", static_cast<unsigned long long>(s + 1));
    }
    if (standardise) {
      const arma::vec own = inverse.diag();
      if (arma::any(own == 0.0)) {
        Rcpp::stop("felmor_ir(): cannot standardise draw %d: an impact response of a variable to its own shock is zero",
                   static_cast<unsigned long long>(s + 1));
      }
      inverse.each_row() /= own.t();
    }
    impact.slice(s) = inverse;
  }

  watch.finish();

  bool failed = false;
#pragma omp parallel for schedule(dynamic) if (S >= parallel_threshold)
  for (arma::uword s = 0; s < S; ++s) {
    if (watch.poll()) continue;
    try {
      irf(s) = responses_of_draw(impact.slice(s), posterior_A.slice(s), H, P);
    } catch (...) {
#pragma omp atomic write
      failed = true;
    }
  }
  watch.finish();
  if (failed) Rcpp::stop("felmor_ir(): out of memory");
  return irf;
}

// felmor_fevd_homosk(posterior_irf): forecast error variance decompositions
// of homoskedastic structural shocks, from the responses that felmor_ir
// returns.
//
// Result: a field of the same shape as posterior_irf (one cube per draw);
// each cube has the shape of the corresponding input cube, N x N x (H + 1),
// and element (i, j, h) is the percentage (0 to 100) of the variance of the
// forecast error of variable i over horizons 0..h that is due to shock j:
//   100 * sum_(k <= h) Theta_k(i, j)^2 / sum_(k <= h) sum_m Theta_k(i, m)^2.
// For each variable and horizon the shares sum to 100. A variable whose
// cumulative forecast error variance is zero at horizon h has NaN shares
// there (0 / 0). Draws no random numbers. Cubes are processed in parallel
// with OpenMP.
//
// Errors: the argument is not a list of 3-d numeric arrays (with, optionally,
// a dim attribute c(rows, cols)).

//' Forecast error variance decompositions
//'
//' Turns impulse responses, as returned by [felmor_ir()], into forecast error
//' variance decompositions: element `[i, j, h + 1]` of each array is the
//' percentage (0 to 100) of the variance of the forecast error of variable
//' `i` over horizons `0` to `h` (the cumulative sum of squared responses)
//' that is due to shock `j`. For each variable and horizon the shares sum to
//' 100; a variable whose cumulative forecast error variance is zero gets
//' `NaN` shares.
//'
//' @param posterior_irf A list of `N x N x (horizon + 1)` arrays, optionally
//'   with a dim attribute `c(rows, cols)`.
//' @return A list of arrays of the same shapes, with the same dim attribute
//'   (`c(length, 1)` when the input had none).
//' @examples
//' A <- array(c(0.5, 0.1, 0, 0.4), c(2, 2, 1))
//' B <- array(matrix(c(1, -0.5, 0, 2), 2), c(2, 2, 1))
//' fevd <- felmor_fevd_homosk(felmor_ir(B, A, 4, 1, FALSE))
//' fevd[[1]][, , 5]  # rows sum to 100
//' @export
// [[Rcpp::export]]
arma::field<arma::cube> felmor_fevd_homosk(arma::field<arma::cube>& posterior_irf) {
  arma::field<arma::cube> fevd(posterior_irf.n_rows, posterior_irf.n_cols);
  const arma::uword S = posterior_irf.n_elem;
  bool failed = false;
  interrupt_watch watch;
#pragma omp parallel for schedule(dynamic) if (S >= parallel_threshold)
  for (arma::uword s = 0; s < S; ++s) {
    if (watch.poll()) continue;
    try {
      fevd(s) = variance_shares(posterior_irf(s));
    } catch (...) {
#pragma omp atomic write
      failed = true;
    }
  }
  watch.finish();
  if (failed) Rcpp::stop("felmor_fevd_homosk(): out of memory");
  return fevd;
}
