#ifndef QUEND_DRAWS_NIW_H
#define QUEND_DRAWS_NIW_H

#include <RcppArmadillo.h>

namespace quend {

// One Gibbs step for (A, Sigma) of y_t = A x_t + e_t, e_t ~ N(0, Sigma / w_t),
// under the normal-inverse-Wishart prior of `prior` ("A": mean of A, "S": scale
// and "nu": degrees of freedom of Sigma) with column precision P.  Draws Sigma
// from its inverse-Wishart posterior, then A given Sigma (matrix normal).
// Returns the 2 x 1 field (A, Sigma).  Updates nothing.
// Random numbers: the inverse-Wishart draw (one engine seed and N(N-1)/2
// normals, or floor(nu_bar) * N normals when nu_bar < N), then N*K normals.
arma::field<arma::mat> sample_ASigma(const arma::mat& Y, const arma::mat& X, arma::mat& P,
                                     arma::vec& w, const Rcpp::List& prior);

}  // namespace quend

#endif
