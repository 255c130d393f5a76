// Products with and solves against triangular factors through BLAS (dtrmm,
// dtrsm cost half a general product), and the factor that gives the
// Cholesky factor of an inverse without forming the inverse.
#ifndef QUEND_DRAWS_TRIANGULAR_H
#define QUEND_DRAWS_TRIANGULAR_H

#include <RcppArmadillo.h>

namespace quend {

// B <- R' B, R upper triangular.
void multiply_left_by_upper_transposed(const arma::mat& R, arma::mat& B);

// B <- B R, R upper triangular.
void multiply_right_by_upper(arma::mat& B, const arma::mat& R);

// B <- B L^-1, or B L^-T when `transposed`; L lower triangular.
void solve_right_lower(arma::mat& B, const arma::mat& L, bool transposed);

// B <- B U^-1, U upper triangular.
void solve_right_upper(arma::mat& B, const arma::mat& U);

// B <- L^-1 B, L lower triangular.
void solve_left_lower(const arma::mat& L, arma::mat& B);

// U U' for the upper triangle of U (LAPACK's dlauum, a sixth of a general
// product), as a full symmetric matrix.
arma::mat upper_times_transpose(const arma::mat& U);

// The lower Cholesky factor L of J W J, J the reversal permutation, for a
// symmetric positive definite W.  It gives the upper Cholesky factor of the
// inverse: inv(W) = R' R with R = J L^-1 J (since W = J L L' J).  Fails with
// Armadillo's inv_sympd() messages when W is not square or not positive
// definite.
arma::mat reversed_cholesky(const arma::mat& W);

// The economical QR decomposition G = Q R with a positive diagonal of R.
// Fails with inv_sympd()'s message when G has fewer rows than columns, is
// not finite, or R is singular.
void positive_qr(const arma::mat& G, arma::mat& Q, arma::mat& R);

// The lower triangular L with L L' = G'G, from the QR decomposition of G: a
// factor of a cross-product that stays accurate where forming G'G would lose
// it to rounding (rows of very different sizes).  Fails with inv_sympd()'s
// message when G'G is singular or G not finite.
arma::mat cholesky_of_cross_product(const arma::mat& G);

// An upper triangular root R of a positive semi-definite P (R'R = P): the
// square roots of a diagonal P, else its Cholesky factor.  False when there
// is none.
bool upper_square_root(const arma::mat& P, arma::mat& root);

// Throws Armadillo's size-mismatch message for a product a * b of the given
// sizes when the inner dimensions differ.
void check_product_size(arma::uword a_rows, arma::uword a_cols, arma::uword b_rows,
                        arma::uword b_cols);

}  // namespace quend

#endif
