// The hook R calls when it loads the library.  It sits at the top of src/
// (the routines themselves live in the sub-folders) and registers the .Call
// table that interface/routines.cpp defines.
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "interface/routines.h"

extern "C" SEXP _quend_RcppExport_registerCCallable();

using quend::glue::internal_routine_count;
using quend::glue::internal_routine_table;
using quend::glue::routine_count;
using quend::glue::routine_table;

extern "C" void R_init_quend(DllInfo* dll) {
  static std::vector<R_CallMethodDef> calls;
  calls.clear();
  for (int i = 0; i < routine_count; ++i) {
    calls.push_back({routine_table[i].name, routine_table[i].entry, routine_table[i].arity});
  }
  for (int i = 0; i < internal_routine_count; ++i) {
    calls.push_back({internal_routine_table[i].name, internal_routine_table[i].entry,
                     internal_routine_table[i].arity});
  }
  calls.push_back({"_quend_RcppExport_registerCCallable",
                   reinterpret_cast<DL_FUNC>(_quend_RcppExport_registerCCallable), 0});
  calls.push_back({nullptr, nullptr, 0});
  R_registerRoutines(dll, nullptr, calls.data(), nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}

