#ifndef QUEND_POSTESTIMATION_RESPONSES_H
#define QUEND_POSTESTIMATION_RESPONSES_H

#include <RcppArmadillo.h>

namespace quend {

// Impulse responses of every draw to a few shocks: an N x k x (horizon + 1)
// x S array (responses, shocks, horizons 0.., draws) for the k shocks at the
// 0-based positions `shocks` of the ordering.  Theta_0 holds the impact
// columns, Theta_h = A_1 Theta_{h-1} + ... + A_lags Theta_{h-lags} (Theta
// before impact being zero): one pass over the lag matrices per horizon, the
// first N * lags columns of each draw of posterior_A.
//
// With `recursive`, the shocks are identified by the lower Cholesky factor of
// Sigma_s with the variables in `ordering` (0-based positions in the data):
// with D the error standard deviations sqrt(diag(Sigma_s)) and C the factor
// of the reordered correlation matrix, the impact response of variable
// ordering[i] to shock j is D[ordering[i]] C[i, j], times `level`[s] (the
// standard deviation of the shock; one per draw) or, with `unit`, over its
// own impact D[ordering[j]] C[j, j].  Only the leading columns of C up to
// the last chosen shock are computed (a factor of the leading block and a
// triangular solve for the rows below it).  Without `recursive`, shock j
// raises variable ordering[j] by one on impact and nothing else.
//
// Updates nothing and draws nothing.
Rcpp::NumericVector shock_responses(const arma::cube& posterior_Sigma,
                                    const arma::cube& posterior_A, const arma::uvec& ordering,
                                    const arma::uvec& shocks, const arma::vec& level,
                                    const int horizon, const int lags, const bool recursive,
                                    const bool unit);

}  // namespace quend

#endif
