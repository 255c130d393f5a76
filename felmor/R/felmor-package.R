#' felmor: sampling and impulse-response routines for Bayesian VARs
#'
#' Native routines shared by Bayesian vector autoregression samplers, callable
#' from R and, through registered C-callables and the generated header
#' `felmor.h`, from the C++ code of other packages.
#'
#' @useDynLib felmor, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom GIGrvg rgig
#' @keywords internal
"_PACKAGE"
