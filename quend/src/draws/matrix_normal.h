#ifndef QUEND_DRAWS_MATRIX_NORMAL_H
#define QUEND_DRAWS_MATRIX_NORMAL_H

#include <RcppArmadillo.h>

namespace quend {

// One draw from the matrix-normal MN(M, U, V): vec of the draw is normal with
// mean vec(M) and covariance V (x) U.  Returns M + R_U' Z R_V with R_U, R_V the
// upper Cholesky factors of U and V.
// Random numbers: the n x k standard normals of Z, column by column, are
// drawn first, before either factorisation (so they stay consumed on failure).
// Updates nothing.
arma::mat do_rmatnorm1(const arma::mat& M, const arma::mat& U, const arma::mat& V);

// M + R_U' Z R_V for given upper-triangular square roots R_U of U and R_V of
// V and standard normals Z, which it overwrites.  Draws nothing.
arma::mat matrix_normal_from_factors(const arma::mat& M, const arma::mat& R_U,
                                     const arma::mat& R_V, arma::mat& Z);

}  // namespace quend

#endif
