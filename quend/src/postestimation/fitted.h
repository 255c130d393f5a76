#ifndef QUEND_POSTESTIMATION_FITTED_H
#define QUEND_POSTESTIMATION_FITTED_H

#include <RcppArmadillo.h>

namespace quend {

// One simulated in-sample data set per draw, N x T x S: column t of slice s
// is A_s x_t + sqrt(w_ts) L_s e_ts (L_s L_s' = Sigma_s, w = variance_scale),
// a draw from N(A_s x_t, w_ts Sigma_s).  Updates nothing.
// Random numbers: all N*T*S normals first, one randn fill of the result in
// storage order, so they are consumed even when a later step fails.
arma::cube compute_fitted_values(arma::cube& posterior_A, arma::cube& posterior_Sigma,
                                 arma::mat& variance_scale, arma::mat& X);

// Residuals Y - A_s X of every draw, N x T x S.  Updates nothing and draws
// nothing.
arma::cube compute_shocks(arma::cube& posterior_A, arma::mat& Y, arma::mat& X);

}  // namespace quend

#endif
