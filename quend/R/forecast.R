#' Forecast from an estimated Bayesian VAR
#'
#' Simulates the predictive distribution of the next `horizon` periods: one
#' path per posterior draw, each drawn with that draw's coefficients, error
#' covariance and future variance multipliers.  Under stochastic volatility
#' the log-volatility of each draw continues its autoregression from its value
#' in the last sample period; with Student-t errors each future period gets a
#' fresh latent scale from the draw's degrees of freedom; with both, the
#' covariance is scaled by their product.
#'
#' Conditional forecasts fix chosen variables at chosen values in chosen
#' periods: the other variables of that period are then drawn from their
#' distribution given the fixed ones, and later periods build on the
#' conditioned path.
#'
#' The random numbers are taken in this order: the volatility paths (when the
#' model has stochastic volatility), the latent scales (with Student-t
#' errors), then the paths, draw by draw and period by period.  The same seed
#' therefore gives the same forecasts.
#'
#' @param object A model from [estimate_bvar()].
#' @param horizon The number of periods to forecast.
#' @param exogenous The values of the model's exogenous variables in the
#'   forecast periods: a numeric matrix, data frame or `ts` with `horizon`
#'   rows and a column named after each exogenous variable (or, without
#'   names, one column per exogenous variable in the model's order).  A `ts`
#'   is aligned by time with the forecast periods and may run longer.  `NULL`
#'   for a model without exogenous variables.
#' @param conditions `NULL`, or a numeric matrix or data frame with `horizon`
#'   rows (the forecast periods) and columns named after variables of the
#'   model (any subset of them): a number fixes that variable in that period,
#'   `NA` leaves it free.
#' @param probability Coverage of the central bands reported by [summary()]
#'   and drawn by [plot()] (they can be changed there).
#' @param ... Not used.
#' @return An object of class `quend_forecast`: a list with `draws`, an N x
#'   `horizon` x S array of simulated values (variables, forecast periods,
#'   posterior draws); `conditions`, an `horizon` x N matrix with the fixed
#'   values and `NA` for free entries (`NULL` for unconditional forecasts);
#'   `history`, the data the model was estimated on (observations in rows);
#'   `time` and `history_time`, the time of the forecast periods and of the
#'   history when the data were a `ts` (otherwise `NULL`); `dates` and
#'   `history_dates`, the same as dates when the data frame had dates;
#'   and `probability`.  Forecast periods are named by date for `ts` data and
#'   dated data frames, else `"h1"`, `"h2"`, ....
#' @seealso [summary.quend_forecast()], [plot.quend_forecast()]
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' fc <- predict(fit, horizon = 8)
#' fc
#' head(summary(fc))
#' plot(fc, variables = c("GDPC1", "FEDFUNDS"))
#'
#' # The federal funds rate held at 4 percent for four quarters.
#' path <- data.frame(FEDFUNDS = c(4, 4, 4, 4, NA, NA, NA, NA))
#' fc_held <- predict(fit, horizon = 8, conditions = path)
#' summary(fc_held)[summary(fc_held)$variable == "GDPC1", ]
#'
#' # A dummy for the two pandemic quarters; it is zero in the forecast periods.
#' y <- us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")]
#' covid <- ts(cbind(covid_q2 = time(y) == 2020.25, covid_q3 = time(y) == 2020.5) * 1,
#'             start = start(y), frequency = 4)
#' fit_covid <- estimate_bvar(y, lags = 2, exogenous = covid, stochastic_volatility = FALSE,
#'                            draws = 200, burn_in = 200, show_progress = FALSE)
#' predict(fit_covid, horizon = 4, exogenous = matrix(0, 4, 2))
predict.quend_bvar <- function(object, horizon = 8, exogenous = NULL, conditions = NULL,
                               probability = c(0.68, 0.9), ...) {
  check_model(object)
  check_dots_empty(..., .renamed = c("n.ahead", "ci"), .fun = "predict")
  horizon <- check_whole(horizon, min = 1)
  N <- nrow(object$Y)
  # The paths and their means.
  check_memory(8 * 2 * N * horizon * dim(object$posterior$A)[3],
               "the forecasts of every draw", "Choose a shorter `horizon`")
  check_probabilities(probability)
  paths <- simulate_paths(object, horizon, exogenous, conditions)
  draws <- paths$forecasts
  condition_values <- paths$conditions
  time <- forecast_time(object$time, horizon)
  dates <- forecast_dates(object$dates, horizon)
  dimnames(draws) <- list(variable = rownames(object$Y),
                          period = if (!is.null(time)) {
                            period_labels(time, stats::frequency(object$time))
                          } else if (!is.null(dates)) {
                            format(dates)
                          } else paste0("h", seq_len(horizon)),
                          draw = NULL)

  if (!is.null(conditions)) {
    condition_values[is.nan(condition_values)] <- NA
    dimnames(condition_values) <- dimnames(draws)[2:1]
  }
  history <- object$data
  attr(history, "tsp") <- NULL
  class(history) <- NULL
  structure(list(draws = draws, conditions = if (!is.null(conditions)) condition_values,
                 history = history, time = time,
                 history_time = if (!is.null(object$time)) as.vector(object$time),
                 dates = dates, history_dates = object$dates,
                 probability = probability),
            class = "quend_forecast")
}

# The native predictive paths of `object` (forecasts and forecast_mean),
# with the conditioning values as used (`conditions`, H x N, NaN where free)
# and the variance multipliers (`scale`, H x S).  The constant and the
# exogenous variables enter the native step as exogenous regressors, so that
# the lags are exactly the first N * lags regressors.  The paths are drawn
# draw by draw, so a fit on disk, taken a block of draws at a time, gives the
# same paths from the same seed.  No forecast covariance is formed: it would
# take N x N x H per draw, and step_variances() gives the variances that the
# scores use.
simulate_paths <- function(object, horizon, exogenous = NULL, conditions = NULL) {
  variables <- rownames(object$Y)
  N <- length(variables)
  condition_values <- condition_matrix(conditions, variables, horizon)
  exogenous_values <- future_exogenous(object, exogenous, horizon)
  post <- object$posterior
  scale <- forecast_multipliers(object, horizon)
  data <- object$data
  newest_first <- data[nrow(data) - seq_len(object$lags) + 1, , drop = FALSE]
  x_T <- c(as.vector(t(newest_first)), exogenous_values[1, ])
  if (!stored_on_disk(object)) {
    paths <- forecast_draws_native(post$Sigma, post$A, scale, x_T, exogenous_values,
                                   condition_values, horizon)
  } else {
    paths <- list(forecasts = array(0, c(N, horizon, ncol(scale))),
                  forecast_mean = array(0, c(N, horizon, ncol(scale))))
    blocks <- draw_blocks(object, 8 * (nrow(object$X) * N + 2 * N^2 + 2 * N * horizon))
    for (draws in blocks) {
      block <- posterior_draws_of(object, draws)$posterior
      p <- forecast_draws_native(block$Sigma, block$A, scale[, draws, drop = FALSE], x_T,
                                 exogenous_values, condition_values, horizon)
      paths$forecasts[, , draws] <- p$forecasts
      paths$forecast_mean[, , draws] <- p$forecast_mean
    }
  }
  c(paths, list(conditions = condition_values, scale = scale))
}

# Variance multipliers of the forecast periods, horizon x S, for the model
# that was estimated: ones, volatility paths, latent scales or their product.
# The volatility paths draw first, then the latent scales.
forecast_multipliers <- function(object, horizon) {
  post <- object$posterior
  s <- object$settings
  scale <- matrix(1, horizon, dim(post$A)[3])
  if (s$stochastic_volatility) {
    # Both parameterisations continue the centred log-volatility log(sigma2_T)
    # with innovations of standard deviation sqrt(sigma2v).
    h_T <- as.vector(post$last_h)
    if (s$centred) {
      origin <- h_T
      omega <- sqrt(as.vector(post$sigma2v))
    } else {
      origin <- as.vector(post$omega) * h_T
      omega <- as.vector(post$omega)
    }
    scale <- scale * forecast_sigma2_native(origin, as.vector(post$rho), omega, horizon)
  }
  if (s$student_t) {
    scale <- scale * forecast_lambda_native(as.vector(post$df), horizon)
  }
  scale
}

# The conditioning values as the H x N matrix of the native routine, NaN where
# a variable is free.
condition_matrix <- function(conditions, variables, horizon) {
  values <- matrix(NaN, horizon, length(variables))
  if (is.null(conditions)) return(values)
  if (is.data.frame(conditions)) {
    if (!all(vapply(conditions, function(column) is.numeric(column) || all(is.na(column)),
                    logical(1)))) {
      stop("`conditions` must have numeric columns.", call. = FALSE)
    }
    conditions <- as.matrix(conditions)
  }
  if (!(is.matrix(conditions) && (is.numeric(conditions) || all(is.na(conditions))))) {
    stop(sprintf("`conditions` must be a numeric matrix or data frame, not %s.",
                 describe(conditions)), call. = FALSE)
  }
  columns <- colnames(conditions)
  if (is.null(columns) || anyNA(columns) || any(columns == "")) {
    stop("`conditions` must have column names, each the name of a variable of the model.",
         call. = FALSE)
  }
  unknown <- setdiff(columns, variables)
  if (length(unknown) > 0) {
    stop(sprintf("`conditions` has columns that are not variables of the model: %s.\nThe variables are %s.",
                 quote_names(unknown), quote_names(variables)), call. = FALSE)
  }
  if (anyDuplicated(columns)) {
    stop(sprintf("`conditions` names a variable more than once: %s.",
                 quote_names(unique(columns[duplicated(columns)]))), call. = FALSE)
  }
  if (nrow(conditions) != horizon) {
    stop(sprintf("`conditions` must have one row per forecast period (%d), not %d.",
                 horizon, nrow(conditions)), call. = FALSE)
  }
  if (any(is.infinite(conditions))) {
    stop("`conditions` must hold finite values or NA.", call. = FALSE)
  }
  values[, match(columns, variables)] <- conditions
  values[is.na(values)] <- NaN
  values
}

# Time of the `horizon` periods after the sample of a `ts` time index.
forecast_time <- function(time, horizon) {
  if (is.null(time)) return(NULL)
  end <- stats::tsp(time)[2]
  frequency <- stats::frequency(time)
  as.vector(stats::time(stats::ts(seq_len(horizon), start = end + 1 / frequency,
                                  frequency = frequency)))
}

# Readable names of periods at times `time` of a series with `frequency`
# periods a year: "2023 Q2", "2023-05", "2023", else the time itself.
period_labels <- function(time, frequency) {
  year <- floor(time + 1e-6)
  within_year <- round((time - year) * frequency) + 1
  switch(as.character(frequency),
         "1" = sprintf("%d", year),
         "4" = sprintf("%d Q%d", year, within_year),
         "12" = sprintf("%d-%02d", year, within_year),
         format(time))
}

quote_names <- function(x) paste0('"', x, '"', collapse = ", ")

# Stops when `...` holds arguments.  `.renamed` names arguments of other VAR
# packages (see renamed_arguments) that `.fun` takes under its own name: the
# message then points to that name.
check_dots_empty <- function(..., .renamed = NULL, .fun = NULL) {
  if (...length() > 0) {
    # The names only: the arguments themselves are not evaluated.
    given <- ...names()
    given <- if (is.null(given)) rep("", ...length()) else replace(given, is.na(given), "")
    peer <- match(.renamed, given)
    if (any(!is.na(peer))) {
      first <- min(peer, na.rm = TRUE)
      stop_renamed(given[first], tryCatch(...elt(first), error = function(e) list()), .fun)
    }
    given[given == ""] <- "an unnamed argument"
    stop(sprintf("Unused argument%s: %s.", if (...length() > 1) "s" else "",
                 paste(given, collapse = ", ")), call. = FALSE)
  }
  invisible()
}

# Arguments that other VAR packages (vars, BVAR) name differently: quend's
# name and what it sets.  quend takes no aliases; it points to its own name.
renamed_arguments <- list(
  p = c("lags", "the lag order is"),
  n.ahead = c("horizon", "the horizon is"),
  impulse = c("shock", "the shocks are chosen by"),
  ci = c("probability", "the coverage of the bands is"),
  lag.max = c("max_lags", "the largest lag order is"))

stop_renamed <- function(name, value, fun) {
  ours <- renamed_arguments[[name]]
  example <- if (is.atomic(value) && length(value) <= 4) {
    paste(deparse(value), collapse = "")
  } else "..."
  stop(sprintf("`%s` is not an argument of `%s()`: %s `%s`, as in `%s = %s`.", name, fun,
               ours[2], ours[1], ours[1], example), call. = FALSE)
}
