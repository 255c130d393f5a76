// R's BLAS with the hidden lengths of its character arguments declared.
#define USE_FC_LEN_T
#include <R_ext/BLAS.h>
#ifndef FCONE
#define FCONE
#endif

#include "draws/triangular.h"

#include <string>

namespace quend {

namespace {

void trmm(const char* side, const char* transa, const arma::mat& R, arma::mat& B) {
  const int m = static_cast<int>(B.n_rows), n = static_cast<int>(B.n_cols);
  if (m == 0 || n == 0) return;
  const double one = 1.0;
  const int ldr = static_cast<int>(R.n_rows), ldb = m;
  F77_CALL(dtrmm)(side, "U", transa, "N", &m, &n, &one, R.memptr(), &ldr, B.memptr(), &ldb
                  FCONE FCONE FCONE FCONE);
}

}  // namespace

void check_product_size(arma::uword a_rows, arma::uword a_cols, arma::uword b_rows,
                        arma::uword b_cols) {
  if (a_cols != b_rows) {
    throw std::logic_error("matrix multiplication: incompatible matrix dimensions: " +
                           std::to_string(a_rows) + "x" + std::to_string(a_cols) + " and " +
                           std::to_string(b_rows) + "x" + std::to_string(b_cols));
  }
}

void multiply_left_by_upper_transposed(const arma::mat& R, arma::mat& B) {
  check_product_size(R.n_cols, R.n_rows, B.n_rows, B.n_cols);
  trmm("L", "T", R, B);
}

void multiply_right_by_upper(arma::mat& B, const arma::mat& R) {
  check_product_size(B.n_rows, B.n_cols, R.n_rows, R.n_cols);
  trmm("R", "N", R, B);
}

void solve_right_lower(arma::mat& B, const arma::mat& L, bool transposed) {
  check_product_size(B.n_rows, B.n_cols, L.n_rows, L.n_cols);
  const int m = static_cast<int>(B.n_rows), n = static_cast<int>(B.n_cols);
  if (m == 0 || n == 0) return;
  const double one = 1.0;
  const int ldl = static_cast<int>(L.n_rows), ldb = m;
  F77_CALL(dtrsm)("R", "L", transposed ? "T" : "N", "N", &m, &n, &one, L.memptr(), &ldl,
                  B.memptr(), &ldb FCONE FCONE FCONE FCONE);
}

arma::mat reversed_cholesky(const arma::mat& W) {
  if (!W.is_square()) throw std::logic_error("inv_sympd(): given matrix must be square sized");
  arma::mat L;
  if (!arma::chol(L, arma::flipud(arma::fliplr(W)), "lower")) {
    throw std::runtime_error("inv_sympd(): matrix is singular or not positive definite");
  }
  return L;
}

}  // namespace quend
