#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

/* Asks felmor's registered C-callable _felmor_RcppExport_validate, looked up
   the way a client package looks it up, whether it accepts a function
   signature string. Reachable from R through .Call only (registered with the
   package's native routines, not as a C-callable), so that the set of
   signatures that felmor validates remains that of its seven routines. */
SEXP felmor_signature_is_valid(SEXP signature) {
  if (!isString(signature) || LENGTH(signature) != 1 ||
      STRING_ELT(signature, 0) == NA_STRING) {
    error("signature must be a single non-missing string");
  }
  int (*validate)(const char *) =
      (int (*)(const char *)) R_GetCCallable("felmor", "_felmor_RcppExport_validate");
  return ScalarLogical(validate(CHAR(STRING_ELT(signature, 0))));
}
