#include "postestimation/responses.h"

#include <algorithm>
#include <stdexcept>

#include "sampler/progress.h"

// On x86-64 Linux the loop of next_responses() is also compiled for AVX2,
// chosen at load time where the processor has it: four doubles per
// instruction instead of two.  Without FMA each element takes the same
// multiplications and additions in the same order, so the responses are the
// same on every processor.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define QUEND_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUEND_VECTOR_CLONES
#endif

namespace quend {

namespace {

// The impact columns of the chosen shocks for one draw, N x k, as described
// in responses.h.  `leading` is the number of columns of the Cholesky factor
// that the chosen shocks need.
void impact_columns(const arma::mat& Sigma, const arma::uvec& ordering, const arma::uvec& shocks,
                    arma::uword leading, double level, bool recursive, bool unit,
                    arma::mat& impact) {
  const arma::uword N = Sigma.n_rows;
  impact.zeros(N, shocks.n_elem);
  if (!recursive) {
    for (arma::uword j = 0; j < shocks.n_elem; ++j) impact(ordering[shocks[j]], j) = 1.0;
    return;
  }
  const arma::vec scale = arma::sqrt(Sigma.diag());
  // The leading columns of the reordered correlation matrix.
  arma::mat columns(N, leading);
  for (arma::uword j = 0; j < leading; ++j) {
    const arma::uword c = ordering[j];
    for (arma::uword i = 0; i < N; ++i) {
      const arma::uword r = ordering[i];
      columns(i, j) = Sigma(r, c) / (scale[r] * scale[c]);
    }
  }
  // C = [C11; C21] with C11 the factor of the leading block and C21 =
  // R21 C11^-T.
  arma::mat factor(N, leading);
  arma::mat C11;
  if (!arma::chol(C11, columns.rows(0, leading - 1), "lower")) {
    throw std::runtime_error("chol(): decomposition failed");
  }
  factor.rows(0, leading - 1) = C11;
  if (leading < N) {
    factor.rows(leading, N - 1) =
        arma::solve(arma::trimatl(C11), columns.rows(leading, N - 1).t()).t();
  }
  for (arma::uword j = 0; j < shocks.n_elem; ++j) {
    const arma::uword k = shocks[j];
    const double size = unit ? 1.0 / (scale[ordering[k]] * factor(k, k)) : level;
    for (arma::uword i = 0; i < N; ++i) {
      impact(ordering[i], j) = scale[ordering[i]] * factor(i, k) * size;
    }
  }
}

// Theta_h = sum_l A_l Theta_{h-l} over the lags l = 1..min(h, lags), written
// to `theta + h N k`, where `theta` holds Theta_0, Theta_1, ... (N x k each,
// column-major) and `lag_matrices` the N x (N lags) matrix [A_1 ... A_lags].
// The lag matrices are streamed once per horizon, four of their columns at a
// time against every shock: with two shocks a product through the BLAS would
// copy (pack) the whole of them first, which costs as much again.
QUEND_VECTOR_CLONES
void next_responses(const double* lag_matrices, arma::uword N, arma::uword lags,
                    arma::uword k, arma::uword h, double* theta) {
  double* current = theta + h * N * k;
  std::fill(current, current + N * k, 0.0);
  const arma::uword columns = N * std::min(h, lags);
  // The factor of column j of [A_1 ... A_lags] for shock c: the response of
  // variable j mod N at horizon h - 1 - j / N.
  auto factor = [&](arma::uword j, arma::uword c) {
    return theta[(h - 1 - j / N) * N * k + c * N + j % N];
  };
  arma::uword j = 0;
  for (; j + 4 <= columns; j += 4) {
    const double* a0 = lag_matrices + j * N;
    const double* a1 = a0 + N;
    const double* a2 = a1 + N;
    const double* a3 = a2 + N;
    for (arma::uword c = 0; c < k; ++c) {
      const double p0 = factor(j, c), p1 = factor(j + 1, c), p2 = factor(j + 2, c),
                   p3 = factor(j + 3, c);
      double* y = current + c * N;
#pragma omp simd
      for (arma::uword i = 0; i < N; ++i) {
        y[i] += a0[i] * p0 + a1[i] * p1 + a2[i] * p2 + a3[i] * p3;
      }
    }
  }
  for (; j < columns; ++j) {
    const double* a = lag_matrices + j * N;
    for (arma::uword c = 0; c < k; ++c) {
      const double p = factor(j, c);
      double* y = current + c * N;
#pragma omp simd
      for (arma::uword i = 0; i < N; ++i) y[i] += a[i] * p;
    }
  }
}

}  // namespace

Rcpp::NumericVector shock_responses(const arma::cube& posterior_Sigma,
                                    const arma::cube& posterior_A, const arma::uvec& ordering,
                                    const arma::uvec& shocks, const arma::vec& level,
                                    const int horizon, const int lags, const bool recursive,
                                    const bool unit) {
  const arma::uword N = posterior_Sigma.n_rows;
  const arma::uword S = posterior_Sigma.n_slices;
  const arma::uword k = shocks.n_elem;
  if (horizon < 0 || lags < 1) throw std::invalid_argument("`horizon` and `lags` out of range");
  const arma::uword p = static_cast<arma::uword>(lags);
  if (posterior_Sigma.n_cols != N || posterior_A.n_rows != N || posterior_A.n_cols < N * p ||
      posterior_A.n_slices != S || ordering.n_elem != N || level.n_elem != S ||
      (k > 0 && shocks.max() >= N)) {
    throw std::invalid_argument("the draws, the ordering and the shocks do not match");
  }
  const arma::uword leading = k > 0 ? shocks.max() + 1 : 0;
  const arma::uword H = static_cast<arma::uword>(horizon);

  Rcpp::NumericVector out(static_cast<R_xlen_t>(N * k * (H + 1) * S));
  out.attr("dim") = Rcpp::IntegerVector::create(static_cast<int>(N), static_cast<int>(k),
                                                horizon + 1, static_cast<int>(S));
  if (N * k == 0) return out;

  arma::mat impact;
  for (arma::uword s = 0; s < S; ++s) {
    poll_user_interrupt();
    impact_columns(posterior_Sigma.slice(s), ordering, shocks, leading, level[s], recursive,
                   unit, impact);
    double* theta = out.begin() + s * N * k * (H + 1);
    std::copy(impact.begin(), impact.end(), theta);
    // The lag matrices are the first N * lags columns of the draw's A.
    for (arma::uword h = 1; h <= H; ++h) {
      next_responses(posterior_A.slice_memptr(s), N, p, k, h, theta);
    }
  }
  return out;
}

}  // namespace quend
