# A minimal client package's native code, compiled once per test run: it
# fetches quend's C-callables the way another package would.
client_source <- '
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

SEXP client_validate(SEXP sig) {
  int (*validate)(const char*) =
      (int (*)(const char*)) R_GetCCallable("quend", "_quend_RcppExport_validate");
  return ScalarInteger(validate(CHAR(STRING_ELT(sig, 0))));
}

/* Calls a guarded layer inside R\'s random-number scope, as a client must. */
SEXP client_call(SEXP name, SEXP args) {
  DL_FUNC f = R_GetCCallable("quend", CHAR(STRING_ELT(name, 0)));
  SEXP value = R_NilValue;
  GetRNGstate();
  switch (length(args)) {
    case 1: value = ((SEXP (*)(SEXP)) f)(VECTOR_ELT(args, 0)); break;
    case 2: value = ((SEXP (*)(SEXP, SEXP)) f)(VECTOR_ELT(args, 0), VECTOR_ELT(args, 1)); break;
    case 3: value = ((SEXP (*)(SEXP, SEXP, SEXP)) f)(VECTOR_ELT(args, 0), VECTOR_ELT(args, 1),
                                                      VECTOR_ELT(args, 2)); break;
    case 5: value = ((SEXP (*)(SEXP, SEXP, SEXP, SEXP, SEXP)) f)(
                VECTOR_ELT(args, 0), VECTOR_ELT(args, 1), VECTOR_ELT(args, 2),
                VECTOR_ELT(args, 3), VECTOR_ELT(args, 4)); break;
    default: error("client_call: unsupported number of arguments");
  }
  PROTECT(value);
  PutRNGstate();
  UNPROTECT(1);
  return value;
}
'

client_env <- new.env()

# Compiles the client on first use; skips the calling test where no compiler
# is available.
client <- function() {
  if (is.null(client_env$dll)) {
    dir <- tempfile("quend-client")
    dir.create(dir)
    src <- file.path(dir, "client.c")
    writeLines(client_source, src)
    r <- file.path(R.home("bin"), "R")
    out <- suppressWarnings(system2(r, c("CMD", "SHLIB", shQuote(src)), stdout = TRUE,
                                    stderr = TRUE))
    lib <- file.path(dir, paste0("client", .Platform$dynlib.ext))
    if (!file.exists(lib)) testthat::skip(paste("cannot compile a client:", paste(out, collapse = "\n")))
    client_env$dll <- dyn.load(lib)
  }
  client_env
}

client_validate <- function(sig) .Call("client_validate", sig, PACKAGE = "client")
client_call <- function(name, ...) .Call("client_call", name, list(...), PACKAGE = "client")
