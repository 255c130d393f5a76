#include "draws/volatility_collapsed.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "bridge/felmor.h"
#include "draws/ar1_band.h"

namespace quend {

namespace {

constexpr int n_components = 10;
// Initial width of the slice intervals on the atanh(rho) and log(sigma2v)
// scales, and the largest number of steps out on each side.
const double slice_width = 0.5;
const int slice_max_steps = 50;
// Shrinking the interval this many times without an acceptance means the
// log density is not usable (not finite near the current point).
const int slice_max_shrinks = 200;

// One univariate slice-sampling update of x0 for the log density f.
template <typename LogDensity>
double slice_step(double x0, LogDensity f) {
  const double f0 = f(x0);
  if (!std::isfinite(f0)) {
    throw std::runtime_error("volatility parameters: the log density at the current value is not finite");
  }
  const double level = f0 + std::log(R::unif_rand());
  double low = x0 - R::unif_rand() * slice_width;
  double high = low + slice_width;
  int steps_left = static_cast<int>(R::unif_rand() * slice_max_steps);
  int steps_right = slice_max_steps - 1 - steps_left;
  while (steps_left > 0 && f(low) > level) {
    low -= slice_width;
    --steps_left;
  }
  while (steps_right > 0 && f(high) > level) {
    high += slice_width;
    --steps_right;
  }
  for (int i = 0; i < slice_max_shrinks; ++i) {
    const double x1 = low + R::unif_rand() * (high - low);
    if (f(x1) > level) return x1;
    if (x1 < x0) low = x1; else high = x1;
  }
  throw std::runtime_error("volatility parameters: the slice sampler found no point");
}

}  // namespace

double ar1_marginal_log_likelihood(const arma::vec& y, const arma::vec& v, double rho,
                                   double sigma2v) {
  double mean = 0.0, variance = sigma2v, log_likelihood = 0.0;
  // Products of the prediction variances, logged every 32 steps: one
  // logarithm instead of 32 without risk of overflow.
  double variance_product = 1.0;
  for (arma::uword t = 0; t < y.n_elem; ++t) {
    const double total = variance + v[t];
    const double innovation = y[t] - mean;
    log_likelihood -= 0.5 * innovation * innovation / total;
    variance_product *= total;
    if ((t & 31u) == 31u) {
      log_likelihood -= 0.5 * std::log(variance_product);
      variance_product = 1.0;
    }
    const double gain = variance / total;
    mean = rho * (mean + gain * innovation);
    variance = rho * rho * (variance * (1.0 - gain)) + sigma2v;
  }
  return log_likelihood - 0.5 * std::log(variance_product);
}

void draw_indicators_path_integrated(arma::uvec& S, const arma::vec& u, const arma::mat& aux_mix,
                                     double rho, double sigma2v) {
  const arma::uword T = u.n_elem;
  if (S.n_elem != T) throw std::logic_error("Mat::operator(): index out of bounds");
  double log_weight[n_components], mean[n_components], variance[n_components];
  for (int j = 0; j < n_components; ++j) {
    log_weight[j] = std::log(aux_mix(0, j));
    mean[j] = aux_mix(1, j);
    variance[j] = aux_mix(2, j);
  }
  // Backward pass: the later observations y_{t+1}, ... contribute
  // exp(-precision_t x_t^2 / 2 + location_t x_t) to the density of x_t.
  arma::vec precision(T), location(T);
  if (T > 0) {
    precision[T - 1] = 0.0;
    location[T - 1] = 0.0;
  }
  for (arma::uword t = T - 1; t-- > 0;) {
    const arma::uword j = S[t + 1];
    const double J = precision[t + 1] + 1.0 / variance[j];
    const double h = location[t + 1] + (u[t + 1] - mean[j]) / variance[j];
    precision[t] = rho * rho * J / (1.0 + sigma2v * J);
    location[t] = rho * h / (1.0 + sigma2v * J);
  }
  // Forward pass: x_t | y_0..y_{t-1} ~ N(predicted_mean, predicted_variance).
  double predicted_mean = 0.0, predicted_variance = sigma2v;
  double log_probability[n_components], filtered_mean[n_components],
      filtered_variance[n_components];
  for (arma::uword t = 0; t < T; ++t) {
    double largest = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < n_components; ++j) {
      const double total = predicted_variance + variance[j];
      const double innovation = u[t] - mean[j] - predicted_mean;
      const double m = predicted_mean + predicted_variance * innovation / total;
      const double P = predicted_variance * variance[j] / total;
      const double spread = 1.0 + P * precision[t];
      filtered_mean[j] = m;
      filtered_variance[j] = P;
      // weight x N(innovation; 0, total) x integral of N(x; m, P) times the
      // later observations' factor.
      log_probability[j] = log_weight[j] - 0.5 * std::log(total * spread) -
                           0.5 * innovation * innovation / total +
                           (2.0 * m * location[t] + location[t] * location[t] * P -
                            m * m * precision[t]) / (2.0 * spread);
      if (log_probability[j] > largest) largest = log_probability[j];
    }
    double total_probability = 0.0;
    for (int j = 0; j < n_components; ++j) {
      log_probability[j] = std::exp(log_probability[j] - largest);
      total_probability += log_probability[j];
    }
    const double target = R::unif_rand() * total_probability;
    int chosen = n_components - 1;
    double cumulative = 0.0;
    for (int j = 0; j < n_components; ++j) {
      cumulative += log_probability[j];
      if (target < cumulative) {
        chosen = j;
        break;
      }
    }
    S[t] = static_cast<arma::uword>(chosen);
    predicted_mean = rho * filtered_mean[chosen];
    predicted_variance = rho * rho * filtered_variance[chosen] + sigma2v;
  }
}

void refresh_volatility_collapsed(arma::vec& x, arma::uvec& S, double& rho, double& sigma2v,
                                  double sigma2_omega, const arma::vec& u,
                                  const arma::mat& aux_mix) {
  const int T = static_cast<int>(u.n_elem);
  draw_indicators_path_integrated(S, u, aux_mix, rho, sigma2v);
  arma::vec y(T), v(T);
  for (int t = 0; t < T; ++t) {
    y[t] = u[t] - aux_mix(1, S[t]);
    v[t] = aux_mix(2, S[t]);
  }
  // On theta = (atanh(rho), log(sigma2v)): the marginal likelihood, the flat
  // prior of rho with its Jacobian 1 - rho^2, and the prior
  // sigma2v^(-1/2) exp(-sigma2v / (2 sigma2_omega)) with the Jacobian sigma2v.
  auto log_density = [&](double r, double s) {
    if (!(std::abs(r) < 1.0) || !(s > 0.0) || !std::isfinite(s)) {
      return -std::numeric_limits<double>::infinity();
    }
    return ar1_marginal_log_likelihood(y, v, r, s) + std::log1p(-r * r) + 0.5 * std::log(s) -
           s / (2.0 * sigma2_omega);
  };
  const double theta_rho = slice_step(std::atanh(rho), [&](double a) {
    return log_density(std::tanh(a), sigma2v);
  });
  rho = std::tanh(theta_rho);
  const double theta_sigma2v = slice_step(std::log(sigma2v), [&](double b) {
    return log_density(rho, std::exp(b));
  });
  sigma2v = std::exp(theta_sigma2v);
  // x | u, S, rho, sigma2v: precision Q / sigma2v + diag(1 / v), tridiagonal.
  arma::vec precision_diagonal = ar1_precision_diagonal(T, rho) / sigma2v;
  precision_diagonal += 1.0 / v;
  x = felmor::precision_sampler_ar1(precision_diagonal, -rho / sigma2v, y / v);
}

}  // namespace quend
