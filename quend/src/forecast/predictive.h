#ifndef QUEND_FORECAST_PREDICTIVE_H
#define QUEND_FORECAST_PREDICTIVE_H

#include <RcppArmadillo.h>

namespace quend {

// Per draw s one path: step h draws y ~ N(A_s x, w_hs Sigma_s) given row h's
// finite cond_forecasts.  x_T = (y_T, y_T-1, ..., y_T-p+1, deterministic
// terms, exogenous values): for the next step the lags move down one block of
// N and y becomes the newest, the p = floor((K - d) / N) lag blocks being
// the whole blocks of N before the exogenous values (so fewer than N
// deterministic terms stay put; pass more as exogenous values), and finite
// exogenous_forecasts row h+1 fills the last d entries.  Returns ("forecasts",
// "forecast_mean", "forecast_cov"); updates nothing.  Random numbers: draws
// outer, steps inner; N normals (as mvnrnd, through the factor of Sigma_s
// taken once per draw) if no variable is fixed, else felmor's.
Rcpp::List forecast_bvarGIG(arma::cube& posterior_Sigma, arma::cube& posterior_A,
                            arma::mat& variance_scale, arma::vec& x_T,
                            arma::mat& exogenous_forecasts, arma::mat& cond_forecasts,
                            const int& horizon);

// The paths and means of forecast_bvarGIG() from the same random numbers,
// without the covariances: ("forecasts", "forecast_mean").  No N x N matrix
// is formed for an unconditional step (the factor of Sigma_s, taken once per
// draw, serves all of them); a conditioned step forms its own w_hs Sigma_s.
// Updates nothing.
Rcpp::List forecast_paths(const arma::cube& posterior_Sigma, const arma::cube& posterior_A,
                          const arma::mat& variance_scale, const arma::vec& x_T,
                          const arma::mat& exogenous_forecasts,
                          const arma::mat& cond_forecasts, const int horizon);

}  // namespace quend

#endif
