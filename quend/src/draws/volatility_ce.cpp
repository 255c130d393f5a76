#include <cmath>

#include "bridge/felmor.h"
#include "bridge/rcpptn.h"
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

  if (sample_s_) s_ = draw_prior_scale_s_(sigma2_omega, sv_a, sv_s);

  sigma2_omega =
      arma::randg(arma::distr_param(0.5 * sv_a + 1.0, 1.0 / (1.0 / s_ + 1.0 / (2.0 * sigma2v))));

  // rho | h, sigma2v: the AR(1) regression of h_t on h_{t-1}, truncated to
  // the stationary region.
  double sum_lag_squares, sum_lag_products;
  ar1_lag_sums(h, sum_lag_squares, sum_lag_products);
  const double rho_variance = 1.0 / (sum_lag_squares / sigma2v);
  const double rho_mean = (sum_lag_products / sigma2v) * rho_variance;
  rho = RcppTN::rtn1(rho_mean, std::pow(rho_variance, 0.5), -1.0, 1.0);

  // sigma2v | h, rho ~ IG2(sigma2_omega + h'Qh, T + 3).
  sigma2v = (sigma2_omega + ar1_precision_quadratic_form(h, rho)) /
            chi_square_draw(static_cast<double>(T) + 3.0);
  omega = std::pow(sigma2v, 0.5);

  // h | rho, sigma2v, S: precision Q / sigma2v + diag(pi), tridiagonal with
  // off-diagonal -rho / sigma2v, and location pi (u - m).
  arma::vec precision_diagonal = ar1_precision_diagonal(T, rho);
  precision_diagonal /= sigma2v;
  precision_diagonal += component_precision;
  const double precision_off_diagonal = -rho / sigma2v;
  h = felmor::precision_sampler_ar1(precision_diagonal, precision_off_diagonal,
                                    weighted_residual);

  return volatility_state_list(h, rho, omega, sigma2v, sigma2_omega, s_, S);
}

}  // namespace quend
