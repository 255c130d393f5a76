#ifndef QUEND_DRAWS_VOLATILITY_H
#define QUEND_DRAWS_VOLATILITY_H

#include <RcppArmadillo.h>

namespace quend {

// One non-centred sweep of the common volatility block, with interweaving;
// updates h, rho, omega, sigma2v, sigma2_omega, s_, S in place and returns them
// as ("aux_h", "aux_rho", "aux_omega", "aux_sigma2v", "aux_sigma2_omega",
// "aux_s_", "aux_S").  rho is flat on (-1, 1).  Markers go to Rcout with
// `trace`.  Random order: S, s_ seed (with sample_s_), GIG sigma2_omega, rho,
// normal omega, h, GIG sigma2v, sign uniform, rho again.
Rcpp::List svar_nc1(arma::vec& h, double& rho, double& omega, double& sigma2v,
                    double& sigma2_omega, double& s_, arma::uvec& S, const arma::vec& u,
                    const Rcpp::List& prior, const arma::mat& aux_mix, bool sample_s_,
                    bool trace);

// One centred sweep of the same model: the log-volatility path h is the
// state, with innovation variance sigma2v = omega^2; rho lies in (-1, 1) and
// omega = sqrt(sigma2v).  Updates the same seven variables in place and
// returns the same list as svar_nc1; prints nothing.  Random order: S, h, s_
// seed (with sample_s_), GIG sigma2_omega, rho, GIG sigma2v.
Rcpp::List svar_ce1(arma::vec& h, double& rho, double& omega, double& sigma2v,
                    double& sigma2_omega, double& s_, arma::uvec& S, const arma::vec& u,
                    const Rcpp::List& prior, const arma::mat& aux_mix, bool sample_s_);

}  // namespace quend

#endif
