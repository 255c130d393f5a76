# print, summary and plot methods of forecasts.

#' @export
print.quend_forecast <- function(x, digits = 3, ...) {
  d <- dim(x$draws)
  periods <- dimnames(x$draws)[[2]]
  cat(sprintf("Forecasts of %s for %s%s from %s\n",
              count_of(d[1], "variable"), count_of(d[2], "period"),
              if (is.null(x$time) && is.null(x$dates)) "" else
                sprintf(" (%s to %s)", periods[1], periods[d[2]]),
              count_of(d[3], "posterior draw")))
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
#'   `time` (for `ts` data only), `date` (for data frames with dates only),
#'   `mean`, `median` and one column per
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
  probs <- interval_bounds(probability)
  by_row <- matrix(draws, d[1] * d[2], d[3])
  bounds <- apply(by_row, 1, stats::quantile, probs = c(0.5, probs), names = FALSE)
  bounds <- matrix(bounds, ncol = d[1] * d[2])

  names <- dimnames(draws)
  out <- data.frame(variable = rep(names[[1]], times = d[2]),
                    period = rep(names[[2]], each = d[1]),
                    horizon = rep(seq_len(d[2]), each = d[1]))
  if (!is.null(object$time)) out$time <- rep(object$time, each = d[1])
  if (!is.null(object$dates)) out$date <- rep(object$dates, each = d[1])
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
#' median and shaded central bands, darker for narrower bands, with a legend
#' below the panels.  Conditioning values are marked by points.  The x-axis
#' shows dates for a `ts` or a data frame with dates (readable as months or
#' years at any frequency), else observation numbers.
#'
#' @param x Forecasts from [predict.quend_bvar()].
#' @param variables Names of the variables to plot.  By default all that fit
#'   on one page of the current device, with a message when some are left
#'   out; more than fit are drawn on several pages.
#' @param history The number of observations shown before the forecasts.
#' @param probability Coverage of the bands; by default the one given when
#'   forecasting.
#' @param labels Panel titles: a character vector named by variable, for
#'   example `c(GDPC1 = "Real GDP growth")`; variables without one are
#'   titled by their name.
#' @param units Units of the variables for the y-axis labels, named by
#'   variable (or one for all), for example `c(FEDFUNDS = "percent")`.
#' @param main Panel titles in the order of `variables` (overriding
#'   `labels`), or one overall title above several panels.
#' @param xlab,ylab Axis labels; `ylab` overrides `units`.
#' @param col Colour of the bands.
#' @param median_col,history_col Colours of the median and of the observed
#'   data.
#' @param legend Whether to draw the legend.
#' @param ... Further graphical parameters passed to [graphics::plot()] for
#'   every panel, for example `cex.main` or `las`.
#' @return `x`, invisibly.  The graphical parameters are restored on exit.
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' fc <- predict(fit, horizon = 8)
#' plot(fc, history = 20)
#' plot(fc, labels = c(GDPC1 = "Real GDP growth", FEDFUNDS = "Federal funds rate"),
#'      units = c(GDPC1 = "percent, quarter on quarter", FEDFUNDS = "percent"),
#'      col = "darkorange", main = "US outlook", las = 1)
plot.quend_forecast <- function(x, variables = NULL, history = 40,
                                probability = x$probability, labels = NULL, units = NULL,
                                main = NULL, xlab = "", ylab = NULL, col = "steelblue",
                                median_col = "navy", history_col = "black", legend = TRUE,
                                ...) {
  size <- c(2.4, 1.6)
  variables <- plot_selection(variables, dimnames(x$draws)[[1]],
                              page_capacity(size)[["panels"]], "variables",
                              where = "in the forecast")
  history <- check_whole(history, min = 1)
  check_probabilities(probability)
  check_flag(legend)
  titles <- panel_titles(variables, labels)
  title <- NULL
  if (!is.null(main)) {
    if (length(main) == length(variables)) {
      titles <- main
    } else if (length(main) == 1) {
      title <- main
    } else {
      stop(sprintf("`main` must be one title or one per variable (%d), not %d.",
                   length(variables), length(main)), call. = FALSE)
    }
  }
  y_labels <- if (!is.null(ylab)) rep_len(ylab, length(variables)) else
    per_variable(units, variables, rep("", length(variables)), arg = "units")

  n_obs <- nrow(x$history)
  shown <- seq.int(max(1, n_obs - history + 1), n_obs)
  axis_time <- forecast_axis(x)
  past <- axis_time$history[shown]
  future <- axis_time$future
  # Each band starts at the last observation so that the fan joins the data.
  joined <- c(past[length(past)], future)
  probability <- sort(unique(probability), decreasing = TRUE)
  alpha <- 0.3
  fill <- grDevices::adjustcolor(col, alpha.f = alpha)
  conditioned <- !is.null(x$conditions) && any(!is.na(x$conditions[, variables]))

  key <- if (legend) {
    join_keys(list(legend = "observed", col = history_col, lty = 1, lwd = 1, pch = NA,
                   pt.cex = NA),
              band_key(probability, col, median_col, alpha),
              if (conditioned) {
                list(legend = "conditioning value", col = "firebrick", lty = NA, lwd = NA,
                     pch = 19, pt.cex = 1)
              })
  }
  layout <- simple_pages(length(variables), page_capacity(size))
  draw_panels(length(variables), ncol = layout$ncol, legend = key, title = title,
              pages = layout$pages, draw = function(i) {
    v <- variables[i]
    observed <- x$history[shown, v]
    last <- observed[length(observed)]
    paths <- matrix(x$draws[v, , ], dim(x$draws)[2])
    bands <- lapply(probability, function(p) {
      q <- apply(paths, 1, stats::quantile, probs = c((1 - p) / 2, 1 - (1 - p) / 2),
                 names = FALSE)
      rbind(c(last, q[1, ]), c(last, q[2, ]))
    })
    median <- c(last, apply(paths, 1, stats::median))
    span <- range(past, future)
    short_dates <- inherits(span, "Date") && diff(as.numeric(span)) < 4 * 365
    graphics::plot(span, range(observed, median, unlist(bands)), type = "n",
                   xlab = xlab, ylab = y_labels[i], main = titles[i],
                   xaxt = if (short_dates) "n" else "s", ...)
    if (short_dates) month_axis(span)
    for (band in bands) {
      graphics::polygon(c(joined, rev(joined)), c(band[1, ], rev(band[2, ])), col = fill,
                        border = NA)
    }
    graphics::lines(past, observed, col = history_col)
    graphics::lines(joined, median, col = median_col, lwd = 2)
    if (conditioned) {
      fixed <- !is.na(x$conditions[, v])
      graphics::points(future[fixed], x$conditions[fixed, v], pch = 19, col = "firebrick")
    }
  })
  invisible(x)
}

# A date axis over less than four years, where the default would mark only
# the years: ticks every 3 or 6 months, labelled by month and year.
month_axis <- function(span) {
  step <- if (diff(as.numeric(span)) < 2 * 365) 3 else 6
  first <- as.POSIXlt(span[1])
  first <- as.Date(sprintf("%d-%02d-01", first$year + 1900,
                           (first$mon %/% step) * step + 1))
  ticks <- seq(first, span[2], by = paste(step, "months"))
  ticks <- ticks[ticks >= span[1]]
  graphics::axis(1, at = ticks, labels = format(ticks, "%b %Y"))
}

# The x-axis values of the history and of the forecast periods: dates when
# the data had a time (a `ts` on a monthly, quarterly or annual calendar, or
# dates of a data frame), else observation numbers.
forecast_axis <- function(x) {
  if (!is.null(x$history_dates)) {
    return(list(history = x$history_dates, future = x$dates))
  }
  if (!is.null(x$history_time)) {
    frequency <- if (length(x$history_time) > 1) {
      round(1 / (x$history_time[2] - x$history_time[1]))
    } else 1
    if (12 %% frequency == 0) {
      return(list(history = time_to_dates(x$history_time, frequency),
                  future = time_to_dates(x$time, frequency)))
    }
    return(list(history = x$history_time, future = x$time))
  }
  n_obs <- nrow(x$history)
  list(history = seq_len(n_obs), future = n_obs + seq_len(dim(x$draws)[2]))
}

percent_label <- function(p) paste0(signif(100 * p, 4), "%")
