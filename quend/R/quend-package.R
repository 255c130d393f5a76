#' quend: Forecasting with Large Bayesian Vector Autoregressions
#'
#' Gibbs sampling of large Bayesian VARs with a normal-inverse-Wishart prior,
#' common stochastic volatility and Student-t errors, with forecasting and
#' post-estimation tools.  The draws of every block are also available as
#' single conditional draws, for example [rmatnorm()] and [sample_ASigma()].
#'
#' @keywords internal
#' @useDynLib quend, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom felmor ordinal
"_PACKAGE"

# The data pronoun of ggplot2's aesthetics in autoplot().
utils::globalVariables(".data")

.onLoad <- function(libname, pkgname) {
  .Call(`_quend_RcppExport_registerCCallable`)
  invisible()
}
