/*
 * Wraps BLAS and LAPACK triangular kernels behind size-checked functions, and builds Cholesky-type
 * factors on top of Armadillo. The product and solve functions overwrite B: each checks the inner
 * dimensions first, then passes side, triangle and transpose flags to one of two local helpers.
 * The factor functions return or fill new matrices and report failure by exception, except the
 * square root, which returns false. No state is kept between calls.
 */
#include "draws/triangular.h"

#include <string>

#include "draws/fortran.h"

namespace quend {

namespace {

// B <- op(R) B (side "L") or B op(R) (side "R"), reading only the upper triangle of R.
void trmm(char side, char transa, const arma::mat& R, arma::mat& B) {
  const int m = static_cast<int>(B.n_rows), n = static_cast<int>(B.n_cols);
  // An empty B would give a leading dimension of 0, which BLAS rejects as an illegal argument.
  if (m == 0 || n == 0) return;
  fortran::trmm(side, 'U', transa, m, n, R.memptr(), static_cast<int>(R.n_rows), B.memptr(), m);
}

// B <- op(T)^-1 B (side "L") or B op(T)^-1 (side "R"), T triangular.
void trsm(char side, char uplo, char transa, const arma::mat& T, arma::mat& B) {
  const int m = static_cast<int>(B.n_rows), n = static_cast<int>(B.n_cols);
  if (m == 0 || n == 0) return;
  fortran::trsm(side, uplo, transa, m, n, T.memptr(), static_cast<int>(T.n_rows), B.memptr(), m);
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
  // R's sizes are passed swapped because the product is R' B.
  check_product_size(R.n_cols, R.n_rows, B.n_rows, B.n_cols);
  trmm('L', 'T', R, B);
}

void multiply_right_by_upper(arma::mat& B, const arma::mat& R) {
  check_product_size(B.n_rows, B.n_cols, R.n_rows, R.n_cols);
  trmm('R', 'N', R, B);
}

void solve_right_lower(arma::mat& B, const arma::mat& L, bool transposed) {
  check_product_size(B.n_rows, B.n_cols, L.n_rows, L.n_cols);
  trsm('R', 'L', transposed ? 'T' : 'N', L, B);
}

void solve_right_upper(arma::mat& B, const arma::mat& U) {
  check_product_size(B.n_rows, B.n_cols, U.n_rows, U.n_cols);
  trsm('R', 'U', 'N', U, B);
}

void solve_left_lower(const arma::mat& L, arma::mat& B) {
  check_product_size(L.n_rows, L.n_cols, B.n_rows, B.n_cols);
  trsm('L', 'L', 'N', L, B);
}

arma::mat upper_times_transpose(const arma::mat& U) {
  // dlauum overwrites its input, so it works on a copy; symmatu then mirrors the upper triangle
  // into the lower.
  arma::mat product = arma::trimatu(U);
  const int n = static_cast<int>(product.n_rows);
  if (n > 0) fortran::lauum_upper(n, product.memptr(), n);
  return arma::symmatu(product);
}

arma::mat reversed_cholesky(const arma::mat& W) {
  if (!W.is_square()) throw std::logic_error("inv_sympd(): given matrix must be square sized");
  // J W J in one pass: column j is column n - 1 - j of W read backwards.
  const arma::uword n = W.n_rows;
  arma::mat reversed(n, n);
  for (arma::uword j = 0; j < n; ++j) {
    // Starts one past the column's end, so the pre-decrement reads the last element first: with n
    // = 3, reversed(0, 1) is W(2, 1).
    const double* from = W.colptr(n - 1 - j) + n;
    double* to = reversed.colptr(j);
    for (arma::uword i = 0; i < n; ++i) to[i] = *--from;
  }
  arma::mat L;
  if (!arma::chol(L, reversed, "lower")) {
    throw std::runtime_error("inv_sympd(): matrix is singular or not positive definite");
  }
  return L;
}

void positive_qr(const arma::mat& G, arma::mat& Q, arma::mat& R) {
  if (G.n_rows < G.n_cols || !G.is_finite() || !arma::qr_econ(Q, R, G)) {
    throw std::runtime_error("inv_sympd(): matrix is singular or not positive definite");
  }
  // Columns of Q and rows of R change sign together where R's diagonal is
  // negative, which leaves Q R unchanged.
  for (arma::uword i = 0; i < R.n_rows; ++i) {
    if (R.at(i, i) < 0.0) {
      R.row(i) *= -1.0;
      Q.col(i) *= -1.0;
    }
    // Written as a negated comparison so that a NaN diagonal fails as well as a zero one.
    if (!(R.at(i, i) > 0.0)) {
      throw std::runtime_error("inv_sympd(): matrix is singular or not positive definite");
    }
  }
}

arma::mat cholesky_of_cross_product(const arma::mat& G) {
  // G = Q R, so G'G = R'R.
  arma::mat Q, R;
  positive_qr(G, Q, R);
  // The positive diagonal makes R' the unique Cholesky factor: G = (3, 4)' gives R = 5 and L L' =
  // 25 = G'G.
  return arma::trimatl(R.t());
}

bool upper_square_root(const arma::mat& P, arma::mat& root) {
  if (!P.is_square()) return false;
  // Handled apart because Cholesky fails on a zero pivot, while diag(4, 0) has the valid root
  // diag(2, 0).
  if (P.is_diagmat()) {
    if (arma::any(P.diag() < 0.0)) return false;
    root = arma::diagmat(arma::sqrt(P.diag()));
    return true;
  }
  return arma::chol(root, P);
}

}  // namespace quend
