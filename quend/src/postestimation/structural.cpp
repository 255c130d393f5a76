#include "postestimation/structural.h"

#include "bridge/felmor.h"
#include "sampler/progress.h"

namespace quend {

arma::cube Sigma2B(arma::cube& posterior_Sigma) {
  const int N = static_cast<int>(posterior_Sigma.n_rows);
  const int S = static_cast<int>(posterior_Sigma.n_slices);
  arma::cube posterior_B(N, N, S, arma::fill::zeros);

  arma::mat L;
  for (int s = 0; s < S; ++s) {
    poll_user_interrupt();
    L = arma::chol(posterior_Sigma.slice(s), "lower");
    // The triangular view sends the inverse to LAPACK's dtrtri and keeps the
    // upper triangle of the result exactly zero.
    posterior_B.slice(s) = arma::inv(arma::trimatl(L));
  }
  return posterior_B;
}

arma::field<arma::cube> compute_variance_decompositions(arma::cube& posterior_Sigma,
                                                        arma::cube& posterior_A,
                                                        const int horizon, const int p) {
  arma::field<arma::cube> irf;
  {
    // B is only needed for the responses; free it before the decomposition.
    arma::cube posterior_B = Sigma2B(posterior_Sigma);
    irf = felmor::felmor_ir(posterior_B, posterior_A, horizon, p, false);
  }
  return felmor::felmor_fevd_homosk(irf);
}

}  // namespace quend
