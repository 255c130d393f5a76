#include "draws/matrix_normal.h"

#include "draws/normals.h"
#include "draws/triangular.h"

namespace quend {

arma::mat matrix_normal_from_factors(const arma::mat& M, const arma::mat& R_U,
                                     const arma::mat& R_V, arma::mat& Z) {
  // R_U' Z R_V, first R_U' Z as Armadillo would evaluate the product.
  multiply_left_by_upper_transposed(R_U, Z);
  multiply_right_by_upper(Z, R_V);
  Z += M;
  return Z;
}

arma::mat do_rmatnorm1(const arma::mat& M, const arma::mat& U, const arma::mat& V) {
  // The normals come first so that a failing factorisation still consumes them.
  arma::mat Z(M.n_rows, M.n_cols);
  fill_standard_normals(Z);
  const arma::mat R_U = arma::chol(U);
  const arma::mat R_V = arma::chol(V);
  return matrix_normal_from_factors(M, R_U, R_V, Z);
}

}  // namespace quend
