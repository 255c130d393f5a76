#include "draws/mixture.h"

#include <cmath>
#include <limits>

namespace quend {

namespace {
constexpr int n_components = 10;
}  // namespace

arma::mat sv_aux_mix_n(const int n) {
  constexpr arma::uword n_points = 1000000;
  // One data point per column: the layout gmm_diag learns from.
  arma::mat x(1, n_points, arma::fill::zeros);
  if (n > 0) {
    const double n_double = static_cast<double>(n);
    // One buffer refilled every pass; the update is a single fused
    // expression, so a pass allocates nothing and reads z once.
    arma::rowvec z(n_points);
    for (int pass = 0; pass < n; ++pass) {
      z.randn();
      x += arma::log(arma::square(z)) / n_double;
    }
  }
  arma::gmm_diag model;
  model.learn(x, n_components, arma::maha_dist, arma::random_subset, 50, 50, 1e-10, false);
  // A failed fit leaves the model empty, and the copies below then fail
  // with Armadillo's size check.
  arma::mat table(3, n_components, arma::fill::zeros);
  table.row(0) = model.hefts;
  table.row(1) = model.means;
  table.row(2) = model.dcovs;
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
