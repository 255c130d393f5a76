#ifndef QUEND_FORECAST_PREDICTIVE_H
#define QUEND_FORECAST_PREDICTIVE_H

#include <RcppArmadillo.h>

namespace quend {

// Per draw s one path: step h draws y ~ N(A_s x, w_hs Sigma_s) given row h's
// finite cond_forecasts, then y overwrites x's first N entries (and finite
// exogenous_forecasts row h+1 its last d).  Returns ("forecasts",
// "forecast_mean", "forecast_cov"); updates nothing.  Random numbers: draws
// outer, steps inner; N normals (mvnrnd) if no variable is fixed, else felmor's.
Rcpp::List forecast_bvarGIG(arma::cube& posterior_Sigma, arma::cube& posterior_A,
                            arma::mat& variance_scale, arma::vec& x_T,
                            arma::mat& exogenous_forecasts, arma::mat& cond_forecasts,
                            const int& horizon);

}  // namespace quend

#endif
