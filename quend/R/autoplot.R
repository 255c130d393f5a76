#' Fan charts of forecasts with ggplot2
#'
#' The fan charts of [plot.quend_forecast()] as a `ggplot` object, one facet
#' per variable, which can be themed and extended like any other plot.
#' Needs the \pkg{ggplot2} package.
#'
#' @param object Forecasts from [predict.quend_bvar()].
#' @param variables Names of the variables to plot; by default all, or the
#'   first twelve (with a message) when there are more.
#' @param history The number of observations shown before the forecasts.
#' @param probability Coverage of the bands.
#' @param labels Facet titles, a character vector named by variable.
#' @param ... Not used.
#' @return A `ggplot` object.
#' @exportS3Method ggplot2::autoplot
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                        stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                        show_progress = FALSE)
#'   ggplot2::autoplot(predict(fit, horizon = 8), history = 20)
#' }
autoplot.quend_forecast <- function(object, variables = NULL, history = 40,
                                    probability = object$probability, labels = NULL, ...) {
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    stop("`autoplot()` needs the ggplot2 package; install it or use `plot()`.", call. = FALSE)
  }
  check_dots_empty(...)
  # A ggplot is one page: at most twelve facets unless chosen.
  variables <- plot_selection(variables, dimnames(object$draws)[[1]], 12, "variables",
                              where = "in the forecast", pages = FALSE)
  history <- check_whole(history, min = 1)
  check_probabilities(probability)
  titles <- stats::setNames(panel_titles(variables, labels), variables)

  n_obs <- nrow(object$history)
  shown <- seq.int(max(1, n_obs - history + 1), n_obs)
  axis_time <- forecast_axis(object)
  past <- axis_time$history[shown]
  joined <- c(past[length(past)], axis_time$future)
  facet <- function(v, n) factor(rep(titles[[v]], n), levels = unname(titles))

  observed <- do.call(rbind, lapply(variables, function(v) {
    data.frame(variable = facet(v, length(shown)), time = past,
               value = object$history[shown, v])
  }))
  paths <- lapply(variables, function(v) matrix(object$draws[v, , ], dim(object$draws)[2]))
  names(paths) <- variables
  last <- object$history[n_obs, ]
  median <- do.call(rbind, lapply(variables, function(v) {
    data.frame(variable = facet(v, length(joined)), time = joined,
               value = c(last[[v]], apply(paths[[v]], 1, stats::median)))
  }))
  probability <- sort(unique(probability), decreasing = TRUE)
  # Opaque shades, lightest for the widest band, which is drawn first.
  shades <- grDevices::colorRampPalette(c("white", "steelblue"))(length(probability) + 2)
  shades <- shades[seq_along(probability) + 1]
  bands <- do.call(rbind, lapply(variables, function(v) {
    do.call(rbind, lapply(probability, function(p) {
      q <- apply(paths[[v]], 1, stats::quantile, probs = c((1 - p) / 2, 1 - (1 - p) / 2),
                 names = FALSE)
      data.frame(variable = facet(v, length(joined)), time = joined,
                 lower = c(last[[v]], q[1, ]), upper = c(last[[v]], q[2, ]),
                 band = factor(percent_label(p), levels = percent_label(probability)))
    }))
  }))

  ggplot2::ggplot() +
    ggplot2::geom_ribbon(ggplot2::aes(x = .data$time, ymin = .data$lower, ymax = .data$upper,
                                      fill = .data$band), data = bands) +
    ggplot2::geom_line(ggplot2::aes(x = .data$time, y = .data$value), data = observed) +
    ggplot2::geom_line(ggplot2::aes(x = .data$time, y = .data$value, linetype = "median"),
                       data = median, colour = "navy", linewidth = 0.8) +
    ggplot2::facet_wrap(ggplot2::vars(.data$variable), scales = "free_y") +
    ggplot2::scale_fill_manual(values = shades, name = "Band") +
    ggplot2::scale_linetype_manual(values = c(median = 1), name = NULL) +
    ggplot2::labs(x = NULL, y = NULL)
}
