#include "draws/mixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace quend {

namespace {

constexpr int n_components = 10;

// Moves and stretches the fitted mixture (the same affine map of the
// variable for every component) so that its mean and variance are exactly
// those of log(chi2(n) / n): digamma(n / 2) - log(n / 2) and trigamma(n / 2).
// The fit to a million draws leaves errors of a few thousandths in the mean,
// which would shift the level of the log-volatility by as much.
void match_log_chi2_moments(arma::mat& table, const int n) {
  const double half = 0.5 * static_cast<double>(n);
  const double target_mean = R::digamma(half) - std::log(half);
  const double target_variance = R::trigamma(half);
  double mean = 0.0, second_moment = 0.0;
  for (int j = 0; j < n_components; ++j) {
    mean += table(0, j) * table(1, j);
    second_moment += table(0, j) * (table(2, j) + table(1, j) * table(1, j));
  }
  const double scale = std::sqrt(target_variance / (second_moment - mean * mean));
  for (int j = 0; j < n_components; ++j) {
    table(1, j) = target_mean + scale * (table(1, j) - mean);
    table(2, j) *= scale * scale;
  }
}

}  // namespace

arma::mat sv_aux_mix_n(const int n) {
  // With n < 1 there is no distribution to fit; the table would be degenerate.
  if (n < 1) {
    throw std::invalid_argument("sv_aux_mix_n(): `n` must be a positive number of variables, not " +
                                std::to_string(n));
  }
  constexpr arma::uword n_points = 1000000;
  // One data point per column: the layout gmm_diag learns from.
  arma::mat x(1, n_points, arma::fill::zeros);
  if (n > 0) {
    // log(chi2(n) / n) drawn directly: one chi-square fill instead of n
    // normals per point.
    x = arma::log(arma::chi2rnd<arma::rowvec>(static_cast<double>(n), n_points) /
                  static_cast<double>(n));
  }
  arma::gmm_diag model;
  model.learn(x, n_components, arma::maha_dist, arma::random_subset, 50, 50, 1e-10, false);
  // A failed fit leaves the model empty, and the copies below then fail
  // with Armadillo's size check.
  arma::mat table(3, n_components, arma::fill::zeros);
  table.row(0) = model.hefts;
  table.row(1) = model.means;
  table.row(2) = model.dcovs;
  if (n > 0) match_log_chi2_moments(table, n);
  return table;
}

namespace {

// exp(x) for x <= 0, the scaled log kernels: within one unit in the last
// place of the library's exp (equal to it for about three arguments in four),
// exp(0) = 1 exactly, and the library's exp itself below -708 (where 2^k
// leaves the normal range), for -inf and NaN.  It is inlined into the kernel
// loop, where the ten exponentials of a residual are independent and overlap,
// while the library's exp is a call with its own checks: the exponentials
// were most of the time of a volatility sweep.
//
// Method: x = (256 k + i) ln2 / 256 + r with |r| <= ln2 / 512, so that
// exp(x) = 2^k 2^(i / 256) exp(r); 2^(i / 256) comes from a table, exp(r) - 1
// from its Taylor polynomial of degree 4 (truncation error below 4e-17), and
// 2^k is added to the exponent bits.  ln2 / 256 is split into a part with 32
// significant bits, whose products with n = 256 k + i (|n| < 2^19) are
// exact, and the rest.
class exp_nonpositive {
 public:
  exp_nonpositive() {
    for (int i = 0; i < 256; ++i) two_to_i_over_256_[i] = std::exp2(i / 256.0);
  }

  double operator()(const double x) const {
    if (!(x > -708.0)) return std::exp(x);
    constexpr double n_over_ln2 = 0x1.71547652b82fep+8;       // 256 / ln2
    constexpr double ln2_over_n_high = 0x1.62e42fee00000p-9;  // ln2 / 256, leading
    constexpr double ln2_over_n_low = 0x1.a39ef35793c76p-41;  // ln2 / 256, rest
    constexpr double round_shift = 0x1.8p52;  // adding it rounds to an integer
    const double n_real = (x * n_over_ln2 + round_shift) - round_shift;
    const long long n = static_cast<long long>(n_real);
    const double r = (x - n_real * ln2_over_n_high) - n_real * ln2_over_n_low;
    const double exp_r_minus_1 = r + r * r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24)));
    std::uint64_t bits;
    std::memcpy(&bits, &two_to_i_over_256_[n & 255], sizeof bits);
    bits += static_cast<std::uint64_t>(n >> 8) << 52;  // times 2^k, k = floor(n / 256)
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return scale + scale * exp_r_minus_1;
  }

 private:
  double two_to_i_over_256_[256];
};

const exp_nonpositive exp_of_scaled_log_kernel;

// The mixture's log kernels as quadratics in the residual: component j
// contributes log(weight_j) - log(variance_j) / 2 - (y - mean_j)^2 /
// (2 variance_j), up to the common constant -log(2 pi) / 2, which cancels.
// The logarithms and reciprocals are taken once per table, not once per
// observation and component.
class mixture_kernels {
 public:
  // Reads rows 0 to 2 of the first 10 columns with checked access: a table
  // with fewer rows or columns fails with Armadillo's bounds message.
  explicit mixture_kernels(const arma::mat& aux_mix) : bounded_(true) {
    for (int j = 0; j < n_components; ++j) {
      const double weight = aux_mix(0, j), mean = aux_mix(1, j), variance = aux_mix(2, j);
      constant_[j] = std::log(weight) - 0.5 * std::log(variance);
      mean_[j] = mean;
      half_precision_[j] = 0.5 / variance;
      bounded_ = bounded_ && std::abs(constant_[j]) <= moderate && std::abs(mean) <= moderate &&
                 half_precision_[j] > 0.0 && half_precision_[j] <= moderate;
    }
  }

  // Whether the probabilities of residual y are finite: exactly when the
  // largest log kernel is finite and none is NaN (the kernels are then
  // exponentials of at most 0, the largest one exactly 1).  With every
  // constant of the table and y at most 1e100 in magnitude, every log kernel
  // is finite (at least -5e300), which settles it without computing them.
  bool probabilities_finite(const double y) const {
    if (bounded_ && std::abs(y) <= moderate) return true;
    double largest = -std::numeric_limits<double>::infinity();
    bool has_nan = false;
    for (int j = 0; j < n_components; ++j) {
      const double log_kernel = log_kernel_of(y, j);
      has_nan = has_nan || std::isnan(log_kernel);
      if (log_kernel > largest) largest = log_kernel;
    }
    return !has_nan && std::isfinite(largest);
  }

  // Writes the kernels of residual y, scaled so that the largest is 1, into
  // `kernel` and returns the reciprocal of their sum: the probability of
  // component j is kernel[j] times it.  Subtracting the largest log kernel
  // keeps every exponential finite.
  double scaled_kernels(const double y, double* kernel) const {
    double largest = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < n_components; ++j) {
      kernel[j] = log_kernel_of(y, j);
      if (kernel[j] > largest) largest = kernel[j];
    }
    double total = 0.0;
    for (int j = 0; j < n_components; ++j) {
      kernel[j] = exp_of_scaled_log_kernel(kernel[j] - largest);
      total += kernel[j];
    }
    return 1.0 / total;
  }

 private:
  static constexpr double moderate = 1e100;

  double log_kernel_of(const double y, const int j) const {
    const double deviation = y - mean_[j];
    return constant_[j] - half_precision_[j] * (deviation * deviation);
  }

  double constant_[n_components];
  double mean_[n_components];
  double half_precision_[n_components];
  bool bounded_;
};

}  // namespace

arma::vec find_mixture_indicator_cdf(const arma::vec& y, const arma::mat& aux_mix) {
  const int T = static_cast<int>(y.n_elem);
  arma::vec probabilities(n_components * T);
  if (T == 0) return probabilities;
  const mixture_kernels kernels(aux_mix);
  for (int t = 0; t < T; ++t) {
    double* probability = probabilities.memptr() + n_components * t;
    const double reciprocal = kernels.scaled_kernels(y[t], probability);
    for (int j = 0; j < n_components; ++j) probability[j] *= reciprocal;
  }
  return probabilities;
}

arma::uvec draw_mixture_components(const arma::vec& y, const arma::mat& aux_mix) {
  const arma::uword T = y.n_elem;
  arma::uvec S(T, arma::fill::none);
  if (T == 0) return S;
  const mixture_kernels kernels(aux_mix);
  // Every observation is checked before the first uniform is drawn, so that a
  // failure leaves R's generator where it was.
  for (arma::uword t = 0; t < T; ++t) {
    if (!kernels.probabilities_finite(y[t])) {
      throw std::invalid_argument(
          "inverse_transform_sampling(): probabilities of observation " +
          std::to_string(t + 1) + " must be finite and non-negative");
    }
  }
  double kernel[n_components];
  for (arma::uword t = 0; t < T; ++t) {
    const double reciprocal = kernels.scaled_kernels(y[t], kernel);
    // The first component whose cumulative probability exceeds the uniform:
    // as the cumulative probabilities never decrease, the number of them at
    // or below the uniform, counted without a branch that would be
    // mispredicted for every other observation.  When rounding leaves the
    // uniform at or above the total, the last component with a positive
    // probability.  The probabilities are formed as
    // find_mixture_indicator_cdf() forms them.
    const double uniform = R::unif_rand();
    double cumulative = 0.0;
    int chosen = 0;
    for (int j = 0; j < n_components; ++j) {
      cumulative += kernel[j] * reciprocal;
      chosen += (cumulative <= uniform);
    }
    if (chosen == n_components) {
      chosen = n_components - 1;
      while (chosen > 0 && !(kernel[chosen] * reciprocal > 0.0)) --chosen;
    }
    S[t] = static_cast<arma::uword>(chosen);
  }
  return S;
}

}  // namespace quend
