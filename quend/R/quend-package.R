#' quend: Forecasting with Large Bayesian Vector Autoregressions
#'
#' Gibbs sampling of large Bayesian VARs with a normal-inverse-Wishart prior,
#' common stochastic volatility and Student-t errors, with forecasting,
#' structural analysis and diagnostics of the posterior draws.
#'
#' The functions users need are listed first, grouped by task; the routines
#' that perform a single step of the sampler, kept for building other
#' samplers and for testing, are listed last.  The help pages of each group
#' link to the others of the group (see "Other ..." at their end).  The same
#' order is that of the package's index (`library(help = "quend")`); in the
#' alphabetical index of the HTML help the titles of the single steps start
#' with "Low-level routine".
#'
#' @section Estimation:
#' - [estimate_bvar()]: estimate a model, with one or several chains.
#' - [niw_prior()]: the normal-inverse-Wishart prior with Minnesota
#'   shrinkage.
#' - [marginal_likelihood()]: the closed-form marginal likelihood, which
#'   can choose the shrinkage.
#' - [select_lags()]: the number of lags by the marginal likelihood and the
#'   information criteria.
#' - [us_macro]: twenty quarterly US macroeconomic series.
#'
#' @section Results of an estimated model:
#' - [summary.quend_bvar()]: posterior summaries with effective sample sizes
#'   and R-hat.
#' - [coef.quend_bvar()], [vcov.quend_bvar()], [nobs.quend_bvar()],
#'   [logLik.quend_bvar()]: the methods of R's modelling functions.
#' - [plot.quend_bvar()]: volatility, latent scales and trace plots.
#' - [fitted.quend_bvar()], [residuals.quend_bvar()]: in-sample values.
#' - [as.data.frame.quend_bvar()]: the draws as a data frame, and for the
#'   'posterior' and 'coda' packages.
#'
#' @section Forecasting:
#' - [predict.quend_bvar()]: unconditional and conditional forecasts.
#' - [summary.quend_forecast()], [plot.quend_forecast()],
#'   [autoplot.quend_forecast()]: their intervals and fan charts.
#' - [evaluate_forecasts()], [compare_forecasts()]: forecasts evaluated over
#'   many origins and compared between models.
#'
#' @section Structural analysis:
#' - [impulse_responses()]: impulse responses with credible bands
#'   ([summary.quend_irf()], [plot.quend_irf()]).
#' - [variance_decomposition()]: forecast error variance decompositions
#'   ([summary.quend_fevd()], [plot.quend_fevd()]).
#' - [historical_decomposition()]: contributions of the shocks to the data
#'   ([summary.quend_hd()], [plot.quend_hd()]).
#'
#' @section Low-level routines (single steps of the sampler):
#' These draw one block of the model given the others, as the sampler of
#' [estimate_bvar()] does in every sweep.  They take and return the sampler's
#' internal state and are not needed to estimate, forecast or analyse a
#' model.
#' - [rmatnorm()], [sample_ASigma()]: coefficients and error covariance.
#' - [svar_nc1()], [svar_ce1()]: the common stochastic volatility.
#' - [fit_mixture_table()], [mixture_probabilities()]: the normal mixture of
#'   the volatility's measurement error.
#' - [sample_lambda()], [log_kernel_df()], [sample_df()]: the latent scales
#'   and degrees of freedom of Student-t errors.
#'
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
