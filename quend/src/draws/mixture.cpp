#include "draws/mixture.h"

#include <cmath>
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

// The mixture's log kernels as quadratics in the residual: component j
// contributes log(weight_j) - log(variance_j) / 2 - (y - mean_j)^2 /
// (2 variance_j), up to the common constant -log(2 pi) / 2, which cancels.
// The logarithms and reciprocals are taken once per table, not once per
// observation and component.
class mixture_kernels {
 public:
  // Reads rows 0 to 2 of the first 10 columns with checked access: a table
  // with fewer rows or columns fails with Armadillo's bounds message.
  explicit mixture_kernels(const arma::mat& aux_mix) {
    for (int j = 0; j < n_components; ++j) {
      const double weight = aux_mix(0, j), mean = aux_mix(1, j), variance = aux_mix(2, j);
      constant_[j] = std::log(weight) - 0.5 * std::log(variance);
      mean_[j] = mean;
      half_precision_[j] = 0.5 / variance;
    }
  }

  // Writes the log kernels of residual y into `log_kernel` and returns the
  // largest of them.  The probabilities are finite exactly when the largest
  // is finite and no log kernel is NaN (the other terms are then exponentials
  // of at most 0, the largest one exactly 1).
  double log_kernels(const double y, double* log_kernel, bool& has_nan) const {
    double largest = -std::numeric_limits<double>::infinity();
    has_nan = false;
    for (int j = 0; j < n_components; ++j) {
      const double deviation = y - mean_[j];
      log_kernel[j] = constant_[j] - half_precision_[j] * (deviation * deviation);
      has_nan |= std::isnan(log_kernel[j]);
      if (log_kernel[j] > largest) largest = log_kernel[j];
    }
    return largest;
  }

  bool probabilities_finite(const double y) const {
    double log_kernel[n_components];
    bool has_nan;
    const double largest = log_kernels(y, log_kernel, has_nan);
    return !has_nan && std::isfinite(largest);
  }

  // The ten normalised probabilities of residual y.  Subtracting the largest
  // log kernel keeps every exponential finite.
  void probabilities(const double y, double* probability) const {
    bool has_nan;
    const double largest = log_kernels(y, probability, has_nan);
    double total = 0.0;
    for (int j = 0; j < n_components; ++j) {
      probability[j] = std::exp(probability[j] - largest);
      total += probability[j];
    }
    const double reciprocal = 1.0 / total;
    for (int j = 0; j < n_components; ++j) probability[j] *= reciprocal;
  }

 private:
  double constant_[n_components];
  double mean_[n_components];
  double half_precision_[n_components];
};

}  // namespace

arma::vec find_mixture_indicator_cdf(const arma::vec& y, const arma::mat& aux_mix) {
  const int T = static_cast<int>(y.n_elem);
  arma::vec probabilities(n_components * T);
  if (T == 0) return probabilities;
  const mixture_kernels kernels(aux_mix);
  for (int t = 0; t < T; ++t) {
    kernels.probabilities(y[t], probabilities.memptr() + n_components * t);
  }
  return probabilities;
}

arma::uvec draw_mixture_components(const arma::vec& y, const arma::mat& aux_mix) {
  const arma::uword T = y.n_elem;
  arma::uvec S(T);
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
  double probability[n_components];
  for (arma::uword t = 0; t < T; ++t) {
    kernels.probabilities(y[t], probability);
    // The first component whose cumulative probability exceeds the uniform;
    // when rounding leaves the uniform at or above the total, the last
    // component with a positive probability.
    const double uniform = R::unif_rand();
    double cumulative = 0.0;
    int chosen = -1;
    for (int j = 0; j < n_components; ++j) {
      cumulative += probability[j];
      if (uniform < cumulative) {
        chosen = j;
        break;
      }
    }
    if (chosen < 0) {
      chosen = n_components - 1;
      while (chosen > 0 && !(probability[chosen] > 0.0)) --chosen;
    }
    S[t] = static_cast<arma::uword>(chosen);
  }
  return S;
}

}  // namespace quend
