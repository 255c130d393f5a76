#ifndef QUEND_FORECAST_PREDICTIVE_H
#define QUEND_FORECAST_PREDICTIVE_H

#include <RcppArmadillo.h>

namespace quend {

// One simulated predictive path of `horizon` steps per posterior draw, with
// optional future exogenous values and conditioning values.  Returns
// ("forecasts", "forecast_mean", "forecast_cov").  Updates nothing.
Rcpp::List forecast_bvarGIG(arma::cube& posterior_Sigma, arma::cube& posterior_A,
                            arma::mat& variance_scale, arma::vec& x_T,
                            arma::mat& exogenous_forecasts, arma::mat& cond_forecasts,
                            const int& horizon);

}  // namespace quend

#endif
