#ifndef QUEND_FORECAST_PREDICTIVE_H
#define QUEND_FORECAST_PREDICTIVE_H

#include <RcppArmadillo.h>

namespace quend {

// One simulated predictive path of `horizon` steps per posterior draw s: at
// step h, y ~ N(A_s x, variance_scale(h, s) Sigma_s), conditioned on the
// finite entries of row h of cond_forecasts when it has any; y then replaces
// the first N entries of x (and, when every value of exogenous_forecasts is
// finite, its row h+1 the last d entries).  Returns ("forecasts",
// "forecast_mean", "forecast_cov").  Updates nothing.
// Random numbers: draws outer, steps inner; an unconditional step takes N
// normals (Armadillo's mvnrnd), a conditional step whatever the companion
// package's mvnrnd_cond takes.
Rcpp::List forecast_bvarGIG(arma::cube& posterior_Sigma, arma::cube& posterior_A,
                            arma::mat& variance_scale, arma::vec& x_T,
                            arma::mat& exogenous_forecasts, arma::mat& cond_forecasts,
                            const int& horizon);

}  // namespace quend

#endif
