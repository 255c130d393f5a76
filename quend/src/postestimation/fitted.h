#ifndef QUEND_POSTESTIMATION_FITTED_H
#define QUEND_POSTESTIMATION_FITTED_H

#include <RcppArmadillo.h>

namespace quend {

// One simulated in-sample data set per draw: A_s x_t + sqrt(w_ts) L_s e_ts.
// Random numbers: all N*T*S normals first, in storage order.
arma::cube compute_fitted_values(arma::cube& posterior_A, arma::cube& posterior_Sigma,
                                 arma::mat& variance_scale, arma::mat& X);

// Residuals Y - A_s X of every draw.  Draws nothing.
arma::cube compute_shocks(arma::cube& posterior_A, arma::mat& Y, arma::mat& X);

}  // namespace quend

#endif
