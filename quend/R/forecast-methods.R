# print, summary and plot methods of forecasts.

#' @export
print.quend_forecast <- function(x, digits = 3, ...) {
  d <- dim(x$draws)
  periods <- dimnames(x$draws)[[2]]
  cat(sprintf("Forecasts of %d variables for %d periods%s from %d posterior draws\n",
              d[1], d[2],
              if (is.null(x$time)) "" else
                sprintf(" (%s to %s)", periods[1], periods[d[2]]),
              d[3]))
  if (!is.null(x$conditions)) {
    fixed <- colSums(!is.na(x$conditions))
    fixed <- fixed[fixed > 0]
    cat(sprintf("Conditional on %s\n",
                paste(sprintf("%d values of %s", fixed, names(fixed)), collapse = ", ")))
  }
  cat("Posterior mean:\n")
  print(round(t(rowMeans(x$draws, dims = 2)), digits))
  invisible(x)
}

#' Summarise simulated forecasts
#'
#' Posterior predictive mean, median and the bounds of central intervals of
#' every variable in every forecast period.
#'
#' @param object Forecasts from [predict.quend_bvar()].
#' @param probability Coverage of the central intervals; by default the one
#'   given when forecasting.
#' @param ... Not used.
#' @return A data frame with one row per variable and forecast period (in
#'   this order) and columns `variable`, `period`, `horizon` (1, 2, ...),
#'   `time` (for `ts` data only), `mean`, `median` and one column per
#'   interval bound, named by its probability level in percent (for example
#'   `"5%"` and `"95%"` for a 90 percent interval), in increasing order.
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' summary(predict(fit, horizon = 4), probability = 0.5)
summary.quend_forecast <- function(object, probability = object$probability, ...) {
  check_dots_empty(...)
  check_probabilities(probability)
  draws <- object$draws
  d <- dim(draws)
  probs <- sort(unique(c((1 - probability) / 2, 1 - (1 - probability) / 2)))
  by_row <- matrix(draws, d[1] * d[2], d[3])
  bounds <- apply(by_row, 1, stats::quantile, probs = c(0.5, probs), names = FALSE)
  bounds <- matrix(bounds, ncol = d[1] * d[2])

  names <- dimnames(draws)
  out <- data.frame(variable = rep(names[[1]], times = d[2]),
                    period = rep(names[[2]], each = d[1]),
                    horizon = rep(seq_len(d[2]), each = d[1]))
  if (!is.null(object$time)) out$time <- rep(object$time, each = d[1])
  out$mean <- rowMeans(by_row)
  out$median <- bounds[1, ]
  for (i in seq_along(probs)) out[[percent_label(probs[i])]] <- bounds[i + 1, ]
  out <- out[order(match(out$variable, names[[1]]), out$horizon), ]
  rownames(out) <- NULL
  out
}

#' Plot forecasts as fan charts
#'
#' One panel per variable: the last observations, the posterior predictive
#' median and shaded central bands, darker for narrower bands.  Conditioning
#' values are marked by points.
#'
#' @param x Forecasts from [predict.quend_bvar()].
#' @param variables Names of the variables to plot; all by default.
#' @param history The number of observations shown before the forecasts.
#' @param probability Coverage of the bands; by default the one given when
#'   forecasting.
#' @param ... Graphical parameters for the panels, passed to [plot()].
#' @return `x`, invisibly.  The graphical parameters are restored on exit.
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' plot(predict(fit, horizon = 8), history = 20)
plot.quend_forecast <- function(x, variables = NULL, history = 40,
                                probability = x$probability, ...) {
  variables <- check_names(variables, dimnames(x$draws)[[1]], where = "forecast")
  history <- check_whole(history, min = 1)
  check_probabilities(probability)

  n_obs <- nrow(x$history)
  shown <- seq.int(max(1, n_obs - history + 1), n_obs)
  past <- if (is.null(x$history_time)) shown else x$history_time[shown]
  future <- if (is.null(x$time)) n_obs + seq_len(dim(x$draws)[2]) else x$time
  # Each band starts at the last observation so that the fan joins the data.
  joined <- c(past[length(past)], future)

  old <- panel_grid(grid_shape(length(variables)))
  on.exit(graphics::par(old))
  for (v in variables) {
    observed <- x$history[shown, v]
    q <- band_quantiles(matrix(x$draws[v, , ], dim(x$draws)[2]), probability)
    empty_panel(c(past, future), c(observed, q), list(xlab = "", ylab = "", main = v), list(...))
    draw_bands(joined, q, prefix = observed[length(observed)])
    graphics::lines(past, observed)
    if (!is.null(x$conditions)) {
      fixed <- !is.na(x$conditions[, v])
      graphics::points(future[fixed], x$conditions[fixed, v], pch = 19, col = "firebrick")
    }
    if (v == variables[1]) band_legend(probability, position = "topleft")
  }
  invisible(x)
}

percent_label <- function(p) paste0(signif(100 * p, 4), "%")
