#' Normal mixture approximation of the log of an average of chi-square variables
#'
#' Fits a 10-component normal mixture to the distribution of
#' `log(chi2(n) / n)`, the logarithm of the average of `n` independent
#' chi-square(1) variables: 1,000,000 such values are simulated and the
#' mixture is fitted to them by k-means and EM (50 iterations each), then
#' moved and stretched so that its mean and variance equal the exact ones,
#' `digamma(n / 2) - log(n / 2)` and `trigamma(n / 2)`.  This is the
#' measurement error of the log-volatility observation of a VAR with `n`
#' variables and common stochastic volatility: the average squared
#' standardised residual of a period is its volatility times `chi2(n) / n`.
#'
#' The fit takes 10 to 30 seconds.  The package ships the tables for
#' `n` up to 250.
#'
#' @param n Number of variables averaged, a single positive integer.
#' @return A 3 x 10 matrix with the component weights, means and variances in
#'   its rows, components in the order the fit leaves them.
#' @seealso [mixture_probabilities()]
#' @family low-level routines
#' @export
#' @examples
#' \donttest{
#' set.seed(1)
#' table <- fit_mixture_table(1)
#' sum(table["weight", ] * table["mean", ])  # digamma(1/2) + log(2)
#' }
fit_mixture_table <- function(n) {
  check_whole(n, min = 1)
  table <- .Call(`_quend_sv_aux_mix_n`, n)
  rownames(table) <- c("weight", "mean", "variance")
  table
}

#' Posterior probabilities of the mixture components
#'
#' For each residual `y_t` of the linearised log-volatility equation, the
#' probabilities of the 10 components of a normal mixture table given
#' `y_t`, proportional to `weight_j * dnorm(y_t, mean_j, sqrt(variance_j))`.
#'
#' @param y Residuals, a numeric vector.
#' @param aux_mix Mixture table: a matrix with the component weights, means
#'   and variances in rows 1 to 3 and at least 10 columns; only the first 10
#'   columns are used.
#' @return A 10 x `length(y)` matrix whose column `t` holds the component
#'   probabilities of `y[t]`.
#' @seealso [fit_mixture_table()]
#' @family low-level routines
#' @export
#' @examples
#' aux_mix <- rbind(rep(0.1, 10), seq(-9, 0, by = 1), rep(1, 10))
#' round(mixture_probabilities(c(-8, -1.5), aux_mix), 3)
mixture_probabilities <- function(y, aux_mix) {
  probabilities <- .Call(`_quend_find_mixture_indicator_cdf`, y, aux_mix)
  dim(probabilities) <- c(10L, length(y))
  probabilities
}
