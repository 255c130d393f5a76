// Declared with the hidden lengths of the character arguments, as gfortran
// passes them.
#define USE_FC_LEN_T
#include <R_ext/BLAS.h>
#include <R_ext/Lapack.h>
#ifndef FCONE
#define FCONE
#endif

#include "draws/fortran.h"

namespace quend {
namespace fortran {

// The fixed "N" means T's stored diagonal is used rather than taken as ones.
void trmm(char side, char uplo, char transa, int m, int n, const double* T, int ldt, double* B,
          int ldb) {
  const double one = 1.0;
  F77_CALL(dtrmm)(&side, &uplo, &transa, "N", &m, &n, &one, T, &ldt, B, &ldb
                  FCONE FCONE FCONE FCONE);
}

// T needs a diagonal free of zeros: dtrsm does not test for singularity.
void trsm(char side, char uplo, char transa, int m, int n, const double* T, int ldt, double* B,
          int ldb) {
  const double one = 1.0;
  F77_CALL(dtrsm)(&side, &uplo, &transa, "N", &m, &n, &one, T, &ldt, B, &ldb
                  FCONE FCONE FCONE FCONE);
}

// Entries below the diagonal stay untouched; info is 0 on success and -i when argument i is
// illegal.
int lauum_upper(int n, double* U, int ldu) {
  int info = 0;
  F77_CALL(dlauum)("U", &n, U, &ldu, &info FCONE);
  return info;
}

}  // namespace fortran
}  // namespace quend
