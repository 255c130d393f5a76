// Steps that the non-centred and the centred volatility sweeps share: the
// prior, the mixture indicators, the hyper-parameter s_ and the result list.
#ifndef QUEND_DRAWS_VOLATILITY_STEPS_H
#define QUEND_DRAWS_VOLATILITY_STEPS_H

#include <RcppArmadillo.h>

#include <limits>

#include "bridge/felmor.h"
#include "draws/mixture.h"

namespace quend {

// Reads the prior shape "sv_a" and then the prior scale "sv_s" of the
// volatility block.  Draws nothing.
inline void read_volatility_prior(const Rcpp::List& prior, double& sv_a, double& sv_s) {
  sv_a = Rcpp::as<double>(prior["sv_a"]);
  sv_s = Rcpp::as<double>(prior["sv_s"]);
}

// Draws the mixture indicator S_t of every observation from its posterior
// given the residual of the linearised measurement equation (S is replaced),
// then writes the precision pi_t = 1 / v_{S_t} and the precision-weighted
// residual pi_t (u_t - m_{S_t}) of the chosen components into
// `component_precision` and `weighted_residual` (length T each).
// Random numbers: those of felmor's inverse-transform sampler.
inline void draw_mixture_indicators(const arma::vec& residual, const arma::vec& u,
                                    const arma::mat& aux_mix, const int T, arma::uvec& S,
                                    arma::vec& component_precision,
                                    arma::vec& weighted_residual) {
  S = felmor::inverse_transform_sampling(find_mixture_indicator_cdf(residual, aux_mix), T);
  component_precision.set_size(T);
  weighted_residual.set_size(T);
  for (int t = 0; t < T; ++t) {
    // Checked access: a short indicator vector, a table with fewer than three
    // rows or an indicator beyond the table fail here.
    const arma::uword component = S(t);
    const double precision = 1.0 / aux_mix(2, component);
    component_precision[t] = precision;
    weighted_residual[t] = precision * (u[t] - aux_mix(1, component));
  }
}

// One chi-square draw as Armadillo's chi-square fill makes it: one seeding
// uniform for a fresh engine when df > 0; NaN without any draw otherwise.
inline double chi_square_draw(const double df) {
  if (!(df > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  return arma::chi2rnd(df);
}

// s_ | sigma2_omega ~ IG2(sv_s + 2 sigma2_omega, 2 sv_a + 3), drawn as
// (sv_s + 2 sigma2_omega) / chi2(2 sv_a + 3).  Returns the draw.
// Random numbers: one seeding uniform (none when 2 sv_a + 3 <= 0).
inline double draw_prior_scale_s_(const double sigma2_omega, const double sv_a,
                                  const double sv_s) {
  return (sv_s + 2.0 * sigma2_omega) / chi_square_draw(2.0 * sv_a + 3.0);
}

// The state of the volatility block as the named list that both sweeps
// return; h and the indicators become T x 1 numeric matrices.  Draws nothing.
inline Rcpp::List volatility_state_list(const arma::vec& h, const double rho,
                                        const double omega, const double sigma2v,
                                        const double sigma2_omega, const double s_,
                                        const arma::uvec& S) {
  return Rcpp::List::create(
      Rcpp::Named("aux_h") = h, Rcpp::Named("aux_rho") = rho, Rcpp::Named("aux_omega") = omega,
      Rcpp::Named("aux_sigma2v") = sigma2v, Rcpp::Named("aux_sigma2_omega") = sigma2_omega,
      Rcpp::Named("aux_s_") = s_, Rcpp::Named("aux_S") = arma::conv_to<arma::vec>::from(S));
}

}  // namespace quend

#endif
