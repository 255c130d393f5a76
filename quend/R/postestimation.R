#' Fitted values and residuals of an estimated Bayesian VAR
#'
#' `fitted()` gives the conditional mean `A x_t` of every sample period and
#' `residuals()` the reduced-form residuals `y_t - A x_t`, both by default as
#' their posterior mean over the draws of `A`: a T x N matrix named and dated
#' like the data, as [stats::fitted()] is for `lm` and in the VAR packages.
#' Their posterior quantiles and the values of every draw are there on
#' request, in the same orientation, with the draws in a third dimension.
#'
#' `type = "predictive"` of `fitted()` simulates the data of the sample
#' periods from the in-sample posterior predictive distribution instead: for
#' draw s and period t, `A_s x_t` plus a normal error with covariance
#' `w_ts Sigma_s`, where `w_ts` is the variance multiplier of the period in
#' that draw (the latent scale times the volatility; one for homoskedastic
#' normal errors), for posterior predictive checks.  It uses random numbers
#' and, under stochastic volatility or with Student-t errors, a fit that
#' keeps the paths (`keep_paths = TRUE`); the other types use neither.
#'
#' @param object A model from [estimate_bvar()].
#' @param type `"mean"` for the posterior mean, `"quantiles"` for the
#'   posterior median and the bounds of central credible intervals,
#'   `"draws"` for the value of every posterior draw, and, for `fitted()`,
#'   `"predictive"` for simulated data (see Details).
#' @param probability Coverage of the central intervals of
#'   `type = "quantiles"`, one or more.
#' @param ... Not used.
#' @return Sample periods, the observations after the first `lags`, are in
#'   rows and variables in columns throughout.  With `type = "mean"`, a T x N
#'   matrix, a `ts` when the data were one, else with the periods as row
#'   names.  With `type = "quantiles"`, a T x N x Q array whose third
#'   dimension holds `"median"` and the interval bounds named by their
#'   probability level in percent (`"16%"` and `"84%"` for a 68 percent
#'   interval), in increasing order, as in [summary.quend_forecast()].  With
#'   `type = "draws"` or `"predictive"`, a T x N x S array, one slice per
#'   posterior draw.  Periods are named by date for `ts` data (`"1960 Q1"`)
#'   and data frames with dates, else by the row names or row numbers of the
#'   data.
#' @name fitted.quend_bvar
#' @family methods of fits
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      stochastic_volatility = FALSE, draws = 100,
#'                      show_progress = FALSE)
#' window(fitted(fit), start = c(2020, 1), end = c(2020, 4))
#' window(residuals(fit), end = c(1960, 4))
#' bands <- fitted(fit, type = "quantiles", probability = 0.9)
#' bands["2020 Q2", , ]
#' dim(residuals(fit, type = "draws"))
#'
#' # Share of the observed values below their simulated ones.
#' simulated <- fitted(fit, type = "predictive")
#' observed <- t(fit$Y)
#' mean(observed[, "GDPC1"] > simulated[, "GDPC1", ])
fitted.quend_bvar <- function(object, type = c("mean", "quantiles", "draws", "predictive"),
                              probability = 0.68, ...) {
  check_dots_empty(...)
  type <- match.arg(type)
  check_probabilities(probability)
  post <- object$posterior
  if (type == "mean") {
    return(as_data_orientation(object, posterior_mean_A(post) %*% object$X))
  }
  if (type == "predictive") {
    multipliers <- in_sample_multipliers(object)
    # The native routine fills all normals first, in pairs: blocks of an
    # even number of draws take the same pairs, so the values from a seed
    # are the same whether the draws are in memory or read a block at a time.
    return(period_draws(object, by_draw_blocks(object, function(block, draws) {
      fitted_values_native(block$A, block$Sigma, multipliers[, draws, drop = FALSE], object$X)
    }, even = TRUE), "draws"))
  }
  # A_s X of every draw, as the data less its residuals.
  period_draws(object, as.vector(object$Y) - residual_draws(object), type, probability)
}

#' @rdname fitted.quend_bvar
#' @export
residuals.quend_bvar <- function(object, type = c("mean", "quantiles", "draws"),
                                 probability = 0.68, ...) {
  check_dots_empty(...)
  type <- match.arg(type)
  check_probabilities(probability)
  post <- object$posterior
  if (type == "mean") {
    return(as_data_orientation(object, object$Y - posterior_mean_A(post) %*% object$X))
  }
  period_draws(object, residual_draws(object), type, probability)
}

# The residuals Y - A_s X of every draw, N x T x S.
residual_draws <- function(object) {
  by_draw_blocks(object, function(block, draws) shocks_native(block$A, object$Y, object$X))
}

# The N x T x S values that `f(posterior, draws)` gives for blocks of draws
# (all draws at once for a fit in memory; see draw_blocks() for `even`), one
# slice per draw.
by_draw_blocks <- function(object, f, even = FALSE) {
  N <- nrow(object$Y)
  T <- ncol(object$Y)
  S <- dim(object$posterior$A)[3]
  check_memory(8 * N * T * as.double(S), "the values of every draw",
               "Keep fewer draws or thin more when estimating the model")
  blocks <- draw_blocks(object, 8 * (dim(object$posterior$A)[2] * N + N^2 + N * T), even)
  if (length(blocks) == 1) return(f(posterior_draws_of(object, blocks[[1]])$posterior, blocks[[1]]))
  out <- array(0, c(N, T, S))
  for (draws in blocks) out[, , draws] <- f(posterior_draws_of(object, draws)$posterior, draws)
  out
}

check_model <- function(object, arg = deparse(substitute(object))) {
  if (!inherits(object, "quend_bvar")) {
    stop(sprintf("`%s` must be a model from `estimate_bvar()`, not %s.", arg, describe(object)),
         call. = FALSE)
  }
  invisible(object)
}

posterior_mean_A <- function(post) posterior_slice_mean(post$A)

# Variance multipliers of the sample periods, T x S: latent scale times
# volatility, each one when the model does not have it.
in_sample_multipliers <- function(object) {
  post <- object$posterior
  s <- object$settings
  multipliers <- matrix(1, ncol(object$Y), dim(post$A)[3])
  if (s$stochastic_volatility || s$student_t) {
    check_paths_kept(object, "the simulated fitted values",
                     ' or use `type = "draws"` for the conditional means')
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

# Values of every draw for the sample periods, N x T x S as the native
# routines give them, in the orientation of the data (T x N x S) and named;
# or, with `type = "quantiles"`, their median and the bounds of central
# intervals of coverage `probability` (T x N x Q).
period_draws <- function(object, draws, type, probability = NULL) {
  draws <- aperm(draws, c(2, 1, 3))
  labels <- list(period = sample_period_names(object), variable = rownames(object$Y))
  if (type == "draws") {
    dimnames(draws) <- c(labels, list(draw = NULL))
    return(draws)
  }
  probs <- c(0.5, interval_bounds(probability))
  q <- row_quantiles(matrix(draws, ncol = dim(draws)[3]), probs)
  array(q, c(dim(draws)[1:2], length(probs)),
        dimnames = c(labels, list(statistic = c("median", percent_label(probs[-1])))))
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
