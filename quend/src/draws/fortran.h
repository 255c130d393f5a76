// R's BLAS and LAPACK routines for triangular factors, on column-major
// arrays.  They live in a translation unit of their own because R's headers
// declare the complex BLAS routines (zgemv, zgemm, zherk) with Rcomplex
// arguments and Armadillo declares the same C symbols with void pointers:
// where both headers meet, the compiler rightly warns of conflicting C
// declarations.  This header therefore includes neither.
#ifndef QUEND_DRAWS_FORTRAN_H
#define QUEND_DRAWS_FORTRAN_H

namespace quend {
namespace fortran {

// B <- op(T) B (side 'L') or B op(T) (side 'R'), T (ldt x .) triangular
// with uplo 'U' or 'L', op given by transa 'N' or 'T'; B is m x n.
void trmm(char side, char uplo, char transa, int m, int n, const double* T, int ldt, double* B,
          int ldb);

// B <- op(T)^-1 B (side 'L') or B op(T)^-1 (side 'R'), as trmm().
void trsm(char side, char uplo, char transa, int m, int n, const double* T, int ldt, double* B,
          int ldb);

// The upper triangle of U U' over the upper triangle of U (n x n, in place);
// returns LAPACK's info.
int lauum_upper(int n, double* U, int ldu);

}  // namespace fortran
}  // namespace quend

#endif
