#' Fitted values and residuals of an estimated Bayesian VAR
#'
#' `fitted()` simulates the data of the sample periods from the in-sample
#' posterior predictive distribution: for draw s and period t, `A_s x_t` plus
#' a normal error with covariance `w_ts Sigma_s`, where `w_ts` is the
#' variance multiplier of the period in that draw (the latent scale times the
#' volatility; one for homoskedastic normal errors).  `residuals()` gives the
#' reduced-form residuals `y_t - A_s x_t` of every draw.
#'
#' @param object A model from [estimate_bvar()].
#' @param type `"draws"` for one value per posterior draw, `"mean"` for the
#'   posterior mean.  The posterior mean of the fitted values is the mean of
#'   `A_s x_t` over the draws: it is computed directly and uses no random
#'   numbers.
#' @param ... Not used.
#' @return With `type = "draws"`, an N x T x S array (variables, sample
#'   periods, posterior draws).  With `type = "mean"`, a T x N matrix of
#'   posterior means in the orientation of the data (periods in rows), a
#'   `ts` when the data were one.  Sample periods are the observations after
#'   the first `lags`; they are named by date for `ts` data, else by the row
#'   names or row numbers of the data.
#' @name fitted.quend_bvar
#' @family methods of fits
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      stochastic_volatility = FALSE, draws = 100, burn_in = 100,
#'                      show_progress = FALSE)
#' simulated <- fitted(fit)
#' dim(simulated)
#' # Share of the observed values below their simulated ones.
#' rowMeans(sweep(simulated, 1:2, fit$Y, ">"))
#' window(residuals(fit, type = "mean"), end = c(1960, 4))
fitted.quend_bvar <- function(object, type = c("draws", "mean"), ...) {
  check_dots_empty(...)
  type <- match.arg(type)
  post <- object$posterior
  if (type == "mean") {
    return(as_data_orientation(object, posterior_mean_A(post) %*% object$X))
  }
  multipliers <- in_sample_multipliers(object)
  name_sample_draws(object, fitted_values_native(post$A, post$Sigma, multipliers, object$X))
}

#' @rdname fitted.quend_bvar
#' @export
residuals.quend_bvar <- function(object, type = c("draws", "mean"), ...) {
  check_dots_empty(...)
  type <- match.arg(type)
  post <- object$posterior
  if (type == "mean") {
    return(as_data_orientation(object, object$Y - posterior_mean_A(post) %*% object$X))
  }
  name_sample_draws(object, shocks_native(post$A, object$Y, object$X))
}

check_model <- function(object, arg = deparse(substitute(object))) {
  if (!inherits(object, "quend_bvar")) {
    stop(sprintf("`%s` must be a model from `estimate_bvar()`, not %s.", arg, describe(object)),
         call. = FALSE)
  }
  invisible(object)
}

posterior_mean_A <- function(post) rowMeans(post$A, dims = 2)

# Variance multipliers of the sample periods, T x S: latent scale times
# volatility, each one when the model does not have it.
in_sample_multipliers <- function(object) {
  post <- object$posterior
  s <- object$settings
  multipliers <- matrix(1, ncol(object$Y), dim(post$A)[3])
  if (s$stochastic_volatility || s$student_t) {
    check_paths_kept(object, "the fitted values of every draw", ' or use `type = "mean"`')
  }
  if (s$stochastic_volatility) multipliers <- multipliers * post$sigma2
  if (s$student_t) multipliers <- multipliers * post$lambda
  multipliers
}

# Names of the sample periods: the dates of a `ts` or of dated data, else the
# row names or row numbers of the data.
sample_period_names <- function(object) {
  rows <- seq.int(object$lags + 1, nrow(object$data))
  if (!is.null(object$time)) {
    return(period_labels(as.vector(object$time)[rows], stats::frequency(object$time)))
  }
  if (!is.null(object$dates)) return(format(object$dates[rows]))
  if (!is.null(rownames(object$data))) rownames(object$data)[rows] else as.character(rows)
}

# Times of the sample periods of `ts` data, else NULL.
sample_times <- function(object) {
  if (is.null(object$time)) return(NULL)
  utils::tail(as.vector(object$time), ncol(object$Y))
}

name_sample_draws <- function(object, draws) {
  dimnames(draws) <- list(variable = rownames(object$Y), period = sample_period_names(object),
                          draw = NULL)
  draws
}

# An N x T matrix turned into a T x N one like the data, a `ts` for `ts` data.
as_data_orientation <- function(object, values) {
  values <- t(values)
  if (is.null(object$time)) {
    dimnames(values) <- list(sample_period_names(object), rownames(object$Y))
    return(values)
  }
  dimnames(values) <- list(NULL, rownames(object$Y))
  stats::ts(values, end = stats::tsp(object$time)[2], frequency = stats::frequency(object$time))
}
