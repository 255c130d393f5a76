// Lookup of outside packages' C-callables and the client side of the call
// protocol shared with quend's own entry points.
#ifndef QUEND_BRIDGE_CALLABLE_H
#define QUEND_BRIDGE_CALLABLE_H

#include <utility>

#include "interface/glue.h"

namespace quend {
namespace bridge {

// R_GetCCallable(package, name), with R's error for a missing package or
// name raised as an exception rather than a jump through C++ frames.
DL_FUNC lookup_callable(const char* package, const char* name);

// felmor's `_felmor_<name>` after its signature has been validated (the
// package is attached first).  Throws Rcpp's not-exported error otherwise.
DL_FUNC companion_callable(const char* name, const char* signature);

// felmor's C-callable `name` on plain arrays (no signature to validate; the
// package is attached first).  Fails with R's error, as an exception, when
// felmor does not register it.
DL_FUNC companion_array_callable(const char* name);

// Turns a failure marker returned by a guarded callable into the matching
// exception; returns normally for any other value.
void throw_if_failed(SEXP value);

// Makes sure that R's random-number scope is open around a call into another
// package.  Inside a scope of quend's own (an entry point's, an enclosing
// bridge call's) it does nothing: the generator state stays in R's C
// variables, where the callee draws from it.  Otherwise (a routine called
// through its C-callable) it saves R's generator state and opens a scope,
// closed again on destruction.  Saving first matters: entering the scope may
// reload the seed R saved last, which would replay uniforms the outer call
// has already used.
class nested_rng_scope {
 public:
  nested_rng_scope();
  ~nested_rng_scope();
  nested_rng_scope(const nested_rng_scope&) = delete;
  nested_rng_scope& operator=(const nested_rng_scope&) = delete;

 private:
  bool opened_;
};

// Protects R objects on R's protection stack and unprotects all of them when
// it goes out of scope, also when an exception leaves the scope.  Cheaper
// than an Rcpp object per value, which links each into a list of preserved
// objects and unlinks it again: the bridge calls are made several times per
// sweep with few and small arguments.
class protect_scope {
 public:
  protect_scope() = default;
  ~protect_scope() { UNPROTECT(count_); }
  protect_scope(const protect_scope&) = delete;
  protect_scope& operator=(const protect_scope&) = delete;
  SEXP operator()(SEXP x) {
    PROTECT(x);
    ++count_;
    return x;
  }

 private:
  int count_ = 0;
};

template <typename F, std::size_t... I>
SEXP call_with(F fn, SEXP* converted, std::index_sequence<I...>) {
  return fn(converted[I]...);
}

// Calls a guarded callable with the arguments converted to R objects and
// converts its result from R.
template <typename R, typename... A>
R call_companion(DL_FUNC fn, const A&... args) {
  using callable_t = SEXP (*)(glue::sexp_for<A>...);
  protect_scope protect;
  SEXP result;
  {
    nested_rng_scope scope;
    // Converted first to last, each protected until the result is converted.
    SEXP converted[] = {protect(Rcpp::wrap(args))...};
    result = protect(call_with(reinterpret_cast<callable_t>(fn), converted,
                               std::index_sequence_for<A...>{}));
  }
  throw_if_failed(result);
  return glue::from_r<R>(result);
}

}  // namespace bridge
}  // namespace quend

#endif
