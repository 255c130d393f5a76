#include "draws/mixture.h"

#include <cmath>
#include <limits>

namespace quend {

namespace {
constexpr int n_components = 10;
}  // namespace

arma::mat sv_aux_mix_n(const int n) {
  (void)n;
  throw std::logic_error("not built yet");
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
