// The hook R calls when it loads the library.  It sits at the top of src/
// (the routines themselves live in the sub-folders) and registers the .Call
// table that interface/routines.cpp defines.
#include <vector>

#ifdef _OPENMP
#include <dlfcn.h>
#include <omp.h>
#include <pthread.h>
#endif

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "interface/routines.h"

extern "C" SEXP _quend_RcppExport_registerCCallable();

using quend::glue::internal_routine_count;
using quend::glue::internal_routine_table;
using quend::glue::routine_count;
using quend::glue::routine_table;

#ifdef _OPENMP
namespace {
// OpenMP's thread pool does not survive fork(): a forked child (parallel's
// mcparallel, future's multicore plan) that enters a parallel region the
// parent has used before waits for ever on threads it does not have.  The
// child therefore runs single-threaded, which never touches the pool.
void single_thread_after_fork() { omp_set_num_threads(1); }

// A fork handler cannot be removed again, so the library that holds it is
// first pinned in memory (an unloaded library would leave the handler
// pointing nowhere).  Without pinning the handler is not installed.
void run_single_threaded_in_forked_children() {
#ifdef RTLD_NODELETE
  static bool registered = false;
  if (registered) return;
  Dl_info self;
  if (dladdr(reinterpret_cast<void*>(&single_thread_after_fork), &self) == 0 ||
      self.dli_fname == nullptr) {
    return;
  }
  if (dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) return;
  registered = pthread_atfork(nullptr, nullptr, single_thread_after_fork) == 0;
#endif
}
}  // namespace
#endif

extern "C" void R_init_quend(DllInfo* dll) {
#ifdef _OPENMP
  run_single_threaded_in_forked_children();
#endif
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

