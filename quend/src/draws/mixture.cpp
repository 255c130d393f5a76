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

arma::vec find_mixture_indicator_cdf(const arma::vec& y, const arma::mat& aux_mix) {
  const int T = static_cast<int>(y.n_elem);
  arma::vec probabilities(n_components * T, arma::fill::zeros);
  double log_kernel[n_components];
  for (int t = 0; t < T; ++t) {
    // Log densities up to the common constant -log(2 pi) / 2, which cancels.
    double largest = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < n_components; ++j) {
      const double weight = aux_mix(0, j), mean = aux_mix(1, j), variance = aux_mix(2, j);
      const double deviation = y[t] - mean;
      log_kernel[j] =
          std::log(weight) - 0.5 * std::log(variance) - 0.5 * deviation * deviation / variance;
      if (log_kernel[j] > largest) largest = log_kernel[j];
    }
    // Subtracting the largest term keeps every exponential finite.
    double total = 0.0;
    for (int j = 0; j < n_components; ++j) {
      log_kernel[j] = std::exp(log_kernel[j] - largest);
      total += log_kernel[j];
    }
    for (int j = 0; j < n_components; ++j) {
      probabilities[n_components * t + j] = log_kernel[j] / total;
    }
  }
  return probabilities;
}

}  // namespace quend
