#ifndef QUEND_POSTESTIMATION_STRUCTURAL_H
#define QUEND_POSTESTIMATION_STRUCTURAL_H

#include <RcppArmadillo.h>

namespace quend {

// Recursive identification: B_s = L_s^-1 with L_s the lower Cholesky factor
// of Sigma_s, so B_s is lower triangular and B_s Sigma_s B_s' = I.
// N x N x S.  Updates nothing and draws nothing.
arma::cube Sigma2B(arma::cube& posterior_Sigma);

// Forecast error variance decompositions of the recursively identified model:
// the companion package's impulse responses of (Sigma2B(posterior_Sigma),
// posterior_A) with `horizon` and `p` passed on unchanged, then its
// homoskedastic decomposition, returned as it comes.  Updates nothing; draws
// nothing itself.
arma::field<arma::cube> compute_variance_decompositions(arma::cube& posterior_Sigma,
                                                        arma::cube& posterior_A,
                                                        const int horizon, const int p);

}  // namespace quend

#endif
