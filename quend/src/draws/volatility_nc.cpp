#include <cmath>
#include <stdexcept>

#include "bridge/felmor.h"
#include "draws/ar1_band.h"
#include "draws/volatility.h"
#include "draws/volatility_steps.h"

namespace quend {

namespace {

void trace_marker(const bool trace, const char* marker) {
  if (trace) Rcpp::Rcout << marker << std::endl;
}

}  // namespace

Rcpp::List svar_nc1(arma::vec& h, double& rho, double& omega, double& sigma2v,
                    double& sigma2_omega, double& s_, arma::uvec& S, const arma::vec& u,
                    const Rcpp::List& prior, const arma::mat& aux_mix, bool sample_s_,
                    bool trace) {
  trace_marker(trace, " sv init");
  trace_marker(trace, " sample h and omega");
  double sv_a, sv_s;
  read_volatility_prior(prior, sv_a, sv_s);
  const int T = static_cast<int>(u.n_elem);
  require_ar1_length(T);

  trace_marker(trace, " sample S");
  arma::vec component_precision, weighted_residual;
  draw_mixture_indicators(u - h * omega, u, aux_mix, T, S, component_precision,
                          weighted_residual);

  trace_marker(trace, " sample s_");
  if (sample_s_) s_ = draw_prior_scale_s_(sigma2_omega, sv_a, sv_s);

  trace_marker(trace, " sample sigma2_omega");
  sigma2_omega = draw_sigma2_omega(omega * omega, s_, sv_a);

  // The standardised path has unit innovations.
  trace_marker(trace, " sample rho");
  rho = draw_ar1_coefficient(h, 1.0);

  // omega | h, S, sigma2_omega is normal: the path enters the measurement
  // equation linearly, as a regressor of u - m with weights pi.
  trace_marker(trace, " sample omega");
  double precision_sum = 0.0, weighted_sum = 0.0;
  for (int t = 0; t < T; ++t) {
    precision_sum += component_precision[t] * h[t] * h[t];
    weighted_sum += h[t] * weighted_residual[t];
  }
  const double omega_variance = 1.0 / (precision_sum + 1.0 / sigma2_omega);
  if (!(omega_variance > 0.0)) {
    throw std::logic_error(
        "randn(): incorrect distribution parameters; standard deviation must be > 0");
  }
  const double omega_tilde =
      arma::randn<double>() * std::sqrt(omega_variance) + weighted_sum * omega_variance;

  // h | omega_tilde, rho, S: precision Q + omega_tilde^2 diag(pi), still
  // tridiagonal with off-diagonal -rho.
  trace_marker(trace, " sample h");
  const arma::vec precision_diagonal =
      ar1_precision_diagonal_plus(rho, 1.0, omega_tilde * omega_tilde, component_precision);
  const double precision_off_diagonal = -rho;
  weighted_residual *= omega_tilde;
  arma::vec h_centred =
      felmor::precision_sampler_ar1(precision_diagonal, precision_off_diagonal, weighted_residual);

  // Interweaving: redraw the scale through the centred path omega_tilde h,
  // whose innovation variance is omega^2, then standardise again.
  trace_marker(trace, " ASIS");
  h_centred *= omega_tilde;
  sigma2v = draw_innovation_variance(ar1_precision_quadratic_form(h_centred, rho), T,
                                     sigma2_omega);
  const double omega_magnitude = std::sqrt(sigma2v);
  omega = (R::runif(0.0, 1.0) < 0.5) ? -omega_magnitude : omega_magnitude;
  h = h_centred / omega;

  rho = draw_ar1_coefficient(h, 1.0);

  return volatility_state_list(h, rho, omega, sigma2v, sigma2_omega, s_, S);
}

}  // namespace quend
