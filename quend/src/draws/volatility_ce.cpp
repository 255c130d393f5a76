#include <cmath>

#include "bridge/felmor.h"
#include "draws/ar1_band.h"
#include "draws/volatility.h"
#include "draws/volatility_steps.h"

namespace quend {

Rcpp::List svar_ce1(arma::vec& h, double& rho, double& omega, double& sigma2v,
                    double& sigma2_omega, double& s_, arma::uvec& S, const arma::vec& u,
                    const Rcpp::List& prior, const arma::mat& aux_mix, bool sample_s_) {
  double sv_a, sv_s;
  read_volatility_prior(prior, sv_a, sv_s);
  const int T = static_cast<int>(u.n_elem);
  require_ar1_length(T);

  arma::vec component_precision, weighted_residual;
  draw_mixture_indicators(u - h, u, aux_mix, T, S, component_precision, weighted_residual);

  // h | rho, sigma2v, S first: the parameters below are then drawn given a
  // path that the data have just shaped, never given an incoming flat path
  // (a path of zeros has h'Qh = 0, for which sigma2v's conditional is
  // improper).  Precision Q / sigma2v + diag(pi), tridiagonal with
  // off-diagonal -rho / sigma2v, and location pi (u - m).
  const arma::vec precision_diagonal =
      ar1_precision_diagonal_plus(rho, sigma2v, 1.0, component_precision);
  const double precision_off_diagonal = -rho / sigma2v;
  h = felmor::precision_sampler_ar1(precision_diagonal, precision_off_diagonal,
                                    weighted_residual);

  if (sample_s_) s_ = draw_prior_scale_s_(sigma2_omega, sv_a, sv_s);

  // The same prior as the non-centred form, in which sigma2v is omega^2.
  sigma2_omega = draw_sigma2_omega(sigma2v, s_, sv_a);

  // rho | h, sigma2v: the AR(1) regression of h_t on h_{t-1}, truncated to
  // the stationary region.
  rho = draw_ar1_coefficient(h, sigma2v);

  sigma2v = draw_innovation_variance(ar1_precision_quadratic_form(h, rho), T, sigma2_omega);
  omega = std::sqrt(sigma2v);

  return volatility_state_list(h, rho, omega, sigma2v, sigma2_omega, s_, S);
}

}  // namespace quend
