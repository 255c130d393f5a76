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

#' Forecast error variance decompositions
#'
#' The share of the forecast error variance of each variable that is due to
#' each structural shock, with the shocks identified recursively in the order
#' of the variables (the lower Cholesky factor of the error covariance): the
#' first variable responds on impact to the first shock only, the second to
#' the first two, and so on.  The shares are computed for every posterior draw
#' and averaged.
#'
#' @param object A model from [estimate_bvar()].
#' @param horizon The last horizon.  Horizon h is the forecast error h + 1
#'   periods ahead, so horizon 0 gives the shares on impact.
#' @return An object of class `quend_fevd`: a list with `shares`, an N x N x
#'   (`horizon` + 1) array of posterior mean shares in percent (element
#'   `[i, j, h + 1]` is the share of variable i's error at horizon h due to
#'   the shock of variable j; the shares of a variable sum to 100 at every
#'   horizon), and `draws`, the number of posterior draws.
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 100, burn_in = 100,
#'                      show_progress = FALSE)
#' fevd <- variance_decomposition(fit, horizon = 8)
#' fevd
#' fevd$shares["GDPC1", , "8"]
variance_decomposition <- function(object, horizon = 12) {
  check_model(object)
  horizon <- check_whole(horizon, min = 0)
  post <- object$posterior
  by_draw <- variance_decompositions_native(post$Sigma, post$A, horizon, object$lags)
  variables <- rownames(object$Y)
  N <- length(variables)
  shares <- array(Reduce(`+`, by_draw, numeric(N * N * (horizon + 1))) / length(by_draw),
                  c(N, N, horizon + 1),
                  dimnames = list(variable = variables, shock = variables,
                                  horizon = as.character(0:horizon)))
  structure(list(shares = shares, draws = length(by_draw)), class = "quend_fevd")
}

#' @param x A `quend_fevd` object.
#' @param horizons The horizons to print; by default 0, 4 and the last one.
#' @param digits The number of decimals of the printed shares.
#' @param ... Not used.
#' @rdname variance_decomposition
#' @export
print.quend_fevd <- function(x, horizons = NULL, digits = 1, ...) {
  last <- dim(x$shares)[3] - 1
  if (is.null(horizons)) horizons <- unique(c(0, 4, last)[c(0, 4, last) <= last])
  if (!(is.numeric(horizons) && all(horizons %in% 0:last))) {
    stop(sprintf("`horizons` must be whole numbers from 0 to %d.", last), call. = FALSE)
  }
  cat(sprintf("Forecast error variance decompositions (percent, posterior mean of %d draws)\n",
              x$draws))
  cat("Rows: variables; columns: shocks, identified recursively\n")
  for (h in horizons) {
    cat(sprintf("\nHorizon %d%s:\n", h, if (h == 0) " (impact)" else ""))
    print(round(x$shares[, , h + 1], digits))
  }
  invisible(x)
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
  if (s$stochastic_volatility) multipliers <- multipliers * post$sigma2
  if (s$student_t) multipliers <- multipliers * post$lambda
  multipliers
}

# Names of the sample periods: the dates of a `ts`, else the row names or
# row numbers of the data.
sample_period_names <- function(object) {
  rows <- seq.int(object$lags + 1, nrow(object$data))
  if (!is.null(object$time)) {
    return(period_labels(as.vector(object$time)[rows], stats::frequency(object$time)))
  }
  if (!is.null(rownames(object$data))) rownames(object$data)[rows] else as.character(rows)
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
