// Library load hook, C-callable registration, signature validation and the
// handling of failure markers by the .Call entry points.
#include <set>
#include <string>
#include <vector>

#include "interface/glue.h"
#include "interface/routines.h"

namespace quend {
namespace glue {

SEXP finish_call(SEXP value) {
  if (Rf_inherits(value, "interrupted-error")) {
    UNPROTECT(1);
    Rf_onintr();
    PROTECT(value);  // only reached when R defers the interrupt
  }
  if (Rcpp::internal::isLongjumpSentinel(value)) {
    Rcpp::internal::resumeJump(value);
  }
  if (Rf_inherits(value, "try-error")) {
    SEXP message = Rf_asChar(value);
    UNPROTECT(1);
    Rf_error("%s", CHAR(message));
  }
  UNPROTECT(1);
  return value;
}

}  // namespace glue
}  // namespace quend

using quend::glue::routine_count;
using quend::glue::routine_table;

extern "C" {

int _quend_RcppExport_validate(const char* sig) {
  // Built once, on the first call, and kept for the life of the process.
  static const std::set<std::string> signatures = [] {
    std::set<std::string> s;
    for (int i = 0; i < routine_count; ++i) s.insert(routine_table[i].signature);
    return s;
  }();
  return signatures.count(sig) > 0 ? 1 : 0;
}

SEXP _quend_RcppExport_registerCCallable() {
  for (int i = 0; i < routine_count; ++i) {
    R_RegisterCCallable("quend", routine_table[i].name, routine_table[i].guarded);
  }
  R_RegisterCCallable("quend", "_quend_RcppExport_validate",
                      reinterpret_cast<DL_FUNC>(_quend_RcppExport_validate));
  return R_NilValue;
}

}  // extern "C"
