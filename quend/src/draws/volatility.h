#ifndef QUEND_DRAWS_VOLATILITY_H
#define QUEND_DRAWS_VOLATILITY_H

#include <RcppArmadillo.h>

namespace quend {

// One sweep of the non-centred common stochastic volatility block: indicators
// S, s_, sigma2_omega, rho, omega, the standardised path h, then the
// interweaving step (sigma2v, the sign of omega) and a second draw of rho.
// Updates h, rho, omega, sigma2v, sigma2_omega, s_ and S in place and returns
// them as the list ("aux_h", "aux_rho", "aux_omega", "aux_sigma2v",
// "aux_sigma2_omega", "aux_s_", "aux_S").
Rcpp::List svar_nc1(arma::vec& h, double& rho, double& omega, double& sigma2v,
                    double& sigma2_omega, double& s_, arma::uvec& S, const arma::vec& u,
                    const Rcpp::List& prior, const arma::mat& aux_mix, bool sample_s_,
                    bool trace);

// One sweep of the centred common stochastic volatility block: indicators S,
// s_, sigma2_omega, rho, sigma2v (omega = sqrt(sigma2v)) and the path h.
// Updates the same seven state variables as svar_nc1 and returns the same list.
Rcpp::List svar_ce1(arma::vec& h, double& rho, double& omega, double& sigma2v,
                    double& sigma2_omega, double& s_, arma::uvec& S, const arma::vec& u,
                    const Rcpp::List& prior, const arma::mat& aux_mix, bool sample_s_);

}  // namespace quend

#endif
