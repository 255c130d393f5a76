/*
 * Resolves native routines through R's registry, turns failure values into C++ exceptions and
 * keeps one random-number scope open across nested calls. Both companion lookups attach felmor
 * first and then share one lookup path, where an R error unwinds as a C++ exception. The scope
 * class relies on a counter in glue.
 */
#include "bridge/callable.h"

#include <R_ext/Random.h>

#include <string>

namespace quend {
namespace bridge {

namespace {

struct lookup_request {
  const char* package;
  const char* name;
  DL_FUNC result;
};

// The pointer travels back through the request because the callback can only return an R object.
SEXP do_lookup(void* data) {
  lookup_request* request = static_cast<lookup_request*>(data);
  request->result = R_GetCCallable(request->package, request->name);
  return R_NilValue;
}

}  // namespace

DL_FUNC lookup_callable(const char* package, const char* name) {
  lookup_request request = {package, name, nullptr};
  Rcpp::unwindProtect(&do_lookup, &request);
  return request.result;
}

namespace {

// Attaches felmor once per process, so that its callables are registered.
void attach_companion() {
  static const bool attached = [] {
    // require() returns FALSE for a package it cannot load, so its absence surfaces at the lookup
    // that follows.
    Rcpp::Function require = Rcpp::Environment::base_env()["require"];
    require("felmor", Rcpp::Named("quietly") = true);
    return true;
  }();
  (void)attached;
}

}  // namespace

DL_FUNC companion_callable(const char* name, const char* signature) {
  typedef int (*validate_t)(const char*);
  static const validate_t validate = [] {
    attach_companion();
    return reinterpret_cast<validate_t>(lookup_callable("felmor", "_felmor_RcppExport_validate"));
  }();
  if (validate(signature) == 0) {
    throw Rcpp::function_not_exported("C++ function with signature '" + std::string(signature) +
                                      "' not found in felmor");
  }
  // For "ordinal" this asks for "_felmor_ordinal"; the temporary string lives until the lookup
  // returns.
  return lookup_callable("felmor", (std::string("_felmor_") + name).c_str());
}

DL_FUNC companion_array_callable(const char* name) {
  attach_companion();
  return lookup_callable("felmor", name);
}

void throw_if_failed(SEXP value) {
  if (Rf_inherits(value, "interrupted-error")) {
    throw Rcpp::internal::InterruptedException();
  }
  if (Rcpp::internal::isLongjumpSentinel(value)) {
    throw Rcpp::LongjumpException(value);
  }
  if (Rf_inherits(value, "try-error")) {
    throw Rcpp::exception(CHAR(Rf_asChar(value)), false);
  }
}

// At counter 0 this object opens the scope and counts to 1; one nested inside sees 1, counts to 2
// and closes nothing.
nested_rng_scope::nested_rng_scope() : opened_(glue::open_rng_scopes == 0) {
  if (opened_) {
    PutRNGstate();
    Rcpp::internal::enterRNGScope();
  }
  ++glue::open_rng_scopes;
}

nested_rng_scope::~nested_rng_scope() {
  --glue::open_rng_scopes;
  if (opened_) Rcpp::internal::exitRNGScope();
}

}  // namespace bridge
}  // namespace quend
