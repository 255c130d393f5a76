#ifndef QUEND_POSTESTIMATION_STRUCTURAL_H
#define QUEND_POSTESTIMATION_STRUCTURAL_H

#include <RcppArmadillo.h>

namespace quend {

// B_s = inverse of the lower Cholesky factor of Sigma_s, so B Sigma B' = I.
arma::cube Sigma2B(arma::cube& posterior_Sigma);

// Forecast error variance decompositions of the recursively identified model,
// computed by the companion package from Sigma2B and the draws of A.
arma::field<arma::cube> compute_variance_decompositions(arma::cube& posterior_Sigma,
                                                        arma::cube& posterior_A,
                                                        const int horizon, const int p);

}  // namespace quend

#endif
