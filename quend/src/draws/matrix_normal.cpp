#include "draws/matrix_normal.h"

namespace quend {

arma::mat do_rmatnorm1(const arma::mat& M, const arma::mat& U, const arma::mat& V) {
  // The normals come first so that a failing factorisation still consumes them.
  arma::mat Z(M.n_rows, M.n_cols, arma::fill::randn);
  arma::mat R_U = arma::chol(U);
  arma::mat R_V = arma::chol(V);
  return M + R_U.t() * Z * R_V;
}

}  // namespace quend
