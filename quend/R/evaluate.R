#' Evaluate forecasts over many forecast origins
#'
#' Re-estimates the model at every forecast origin on the data up to it,
#' forecasts the next `horizon` periods and scores the forecasts against the
#' realised values: the point forecasts by their errors, the predictive
#' distributions by the log predictive score, the continuous ranked
#' probability score (CRPS) and the coverage of their central bands.
#'
#' The origins are independent of one another and run through
#' [future.apply::future_lapply()]: under the default `future::plan()`
#' (sequential) they run one after another; `future::plan(multisession,
#' workers = 2)` spreads them over two cores, and future's cluster backends
#' over several machines.  Each origin draws its random numbers from its own
#' stream, made from the seed of the session (`set.seed()`), so the results
#' are the same under every plan.  Progress is reported through
#' \pkg{progressr}: wrap the call in `progressr::with_progress()` to see it.
#' An interrupt stops the evaluation: the workers of a `multisession` plan
#' are ended, and the next call starts new ones.
#'
#' At origin `t` (the last observation used) the model is estimated on
#' observations `1..t` (`window = "expanding"`) or on the last `w` of them
#' (`"rolling"`, `w` the number of observations up to the first origin), and
#' forecasts periods `t + 1, ..., t + horizon` that have been observed.  At
#' every origin the prior is made anew from that origin's data when `prior`
#' is `NULL` or a list of arguments of [niw_prior()] (so that
#' `prior = list(shrinkage = "auto")` chooses the shrinkage at every origin);
#' a prior made by [niw_prior()] is used as it is at all origins.
#' Exogenous variables take their realised values in the forecast periods.
#'
#' Scores of variable `i` at horizon `h`, averaged over the origins by
#' [summary()]:
#' * `rmsfe`, the root mean squared error of the predictive mean;
#' * `mae`, the mean absolute error of the predictive median;
#' * `lps`, the log predictive score: the log of the predictive density at
#'   the realised value.  With `density = "mixture"` (the default) the
#'   density is the average over the simulated paths of the normal density of
#'   the period given the path before it, `N(A_s x_s, w_s Sigma_s)`: the
#'   exact predictive density of the model up to Monte Carlo error in the
#'   paths, at every horizon.  With `density = "kernel"` it is a Gaussian
#'   kernel density estimate of the draws with the bandwidth of
#'   [stats::bw.nrd0()];
#' * `crps`, the continuous ranked probability score of the empirical
#'   distribution of the draws, `E|X - y| - E|X - X'| / 2` (lower is better);
#' * `coverage_68`, ...: the share of realised values inside the central
#'   predictive bands of the coverages in `probability`.
#'
#' @param data Data as in [estimate_bvar()].
#' @param origins The number of forecast origins, the last ones in the data
#'   (origins `n - origins`, ..., `n - 1` of `n` observations, so that every
#'   origin has at least the next period to score); or a vector of the
#'   positions of the origins (the last observation used at each).
#' @param horizon The number of periods forecast at every origin.
#' @param window `"expanding"` or `"rolling"` estimation samples.
#' @param exogenous Exogenous variables as in [estimate_bvar()], aligned
#'   with `data`.
#' @param probability Coverages of the central bands to score.
#' @param density How the log predictive score gets the predictive density:
#'   `"mixture"` or `"kernel"` (see Details).
#' @param ... Arguments of [estimate_bvar()]: `lags`, the model switches,
#'   `draws`, `burn_in`, `thin`, `prior` and so on.
#' @return An object of class `quend_evaluation`: a list with `scores` (one
#'   row per origin, variable and horizon: `origin`, the position of the
#'   origin; `period`, its name; `variable`, `horizon`, `observed`, `mean`,
#'   `median`, `lps`, `crps` and, per band, `inside_68`, ...), `model` (the
#'   arguments of [estimate_bvar()] used), `label` (a short name of the
#'   model), `horizon`, `origins`, `window`, `window_size`, `probability`,
#'   `density` and `elapsed` (the wall time in seconds).
#' @seealso [summary.quend_evaluation()], [compare_forecasts()]
#' @export
#' @examples
#' y <- us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")]
#' set.seed(1)
#' ev <- evaluate_forecasts(y, origins = 4, horizon = 2, lags = 2,
#'                          stochastic_volatility = FALSE, student_t = FALSE,
#'                          draws = 200, burn_in = 100)
#' ev
#' summary(ev)
#' \donttest{
#' # The origins on two cores, with a progress bar.
#' future::plan(future::multisession, workers = 2)
#' progressr::with_progress(
#'   ev <- evaluate_forecasts(y, origins = 4, horizon = 2, lags = 2,
#'                            draws = 200, burn_in = 100)
#' )
#' future::plan(future::sequential)
#' }
evaluate_forecasts <- function(data, origins = 40, horizon = 4,
                               window = c("expanding", "rolling"), exogenous = NULL,
                               probability = c(0.68, 0.9), density = c("mixture", "kernel"),
                               ...) {
  window <- match.arg(window)
  density <- match.arg(density)
  horizon <- check_whole(horizon, min = 1)
  check_probabilities(probability)
  time_index <- if (stats::is.ts(data)) stats::time(data) else NULL
  inputs <- inputs_in_date_order(data, exogenous)
  given <- data <- inputs$data
  exogenous <- inputs$exogenous
  dates <- data_dates(data)
  data <- as_data_matrix(data)
  exogenous <- align_exogenous(exogenous, given, colnames(data))
  model <- model_arguments(list(...))
  model$lags <- check_whole(model$lags, min = 1, arg = "lags")
  positions <- origin_positions(origins, nrow(data), model$lags)
  size <- positions[1]
  n <- nrow(data)
  # The streams of the origins are drawn from R's generator before the first
  # origin checks the rest of the arguments; a refused call leaves the
  # generator as it was.
  restore_seed <- keep_seed()
  on.exit(restore_seed(), add = TRUE)

  progress <- progressr::progressor(steps = length(positions))
  started <- proc.time()[["elapsed"]]
  scores <- future_lapply_stoppable(positions, function(t) {
    rows <- if (window == "rolling") seq.int(t - size + 1, t) else seq_len(t)
    steps <- min(horizon, n - t)
    future_rows <- t + seq_len(steps)
    fit <- do.call(estimate_bvar, c(
      list(data[rows, , drop = FALSE], exogenous = exogenous[rows, , drop = FALSE]),
      model, show_progress = FALSE))
    paths <- simulate_paths(fit, steps, exogenous[future_rows, , drop = FALSE])
    paths$variance <- step_variances(fit$posterior$Sigma, paths$scale)
    out <- score_paths(paths, data[future_rows, , drop = FALSE], probability, density)
    progress()
    cbind(origin = t, out)
  })
  elapsed <- proc.time()[["elapsed"]] - started
  restore_seed <- function() NULL

  scores <- do.call(rbind, scores)
  names <- if (!is.null(time_index)) {
    period_labels(as.vector(time_index), stats::frequency(time_index))
  } else if (!is.null(dates)) format(dates) else as.character(seq_len(n))
  scores <- cbind(scores[1], period = names[scores$origin], scores[-1])
  rownames(scores) <- NULL
  structure(list(scores = scores, model = model, label = model_label(model),
                 variables = colnames(data), horizon = horizon, origins = positions,
                 window = window, window_size = if (window == "rolling") size,
                 probability = probability, density = density, elapsed = elapsed),
            class = "quend_evaluation")
}

# The arguments of estimate_bvar() given to evaluate_forecasts(), completed
# with the defaults of the lags and the model switches.
model_arguments <- function(arguments) {
  defaults <- formals(estimate_bvar)
  allowed <- setdiff(names(defaults), c("data", "exogenous", "show_progress"))
  check_argument_names(arguments, allowed, "estimate_bvar")
  given <- names(arguments)
  switches <- c("lags", "stochastic_volatility", "student_t")
  missing <- setdiff(switches, given)
  c(arguments, lapply(defaults[missing], eval))
}

# A short name of the model from its switches.
model_label <- function(model) {
  parts <- c(if (model$stochastic_volatility) "stochastic volatility",
             if (model$student_t) "Student-t")
  if (length(parts) == 0) "homoskedastic" else paste(parts, collapse = ", ")
}

# Positions of the forecast origins: the last `origins` before the end, or
# the positions given; each must leave a sample of more than lags + 1
# observations and at least one period to score.
origin_positions <- function(origins, n, lags) {
  first_allowed <- lags + 2
  if (length(origins) == 1) {
    count <- check_whole(origins, min = 1)
    if (count > n - first_allowed) {
      stop(sprintf("`origins` must be at most %d for %d observations and %d lags, not %d.",
                   n - first_allowed, n, lags, count), call. = FALSE)
    }
    return(seq.int(n - count, n - 1))
  }
  if (!(is.numeric(origins) && length(origins) > 0 && all(is.finite(origins)) &&
        all(origins == round(origins)) &&
        !anyDuplicated(origins) && all(origins >= first_allowed & origins < n))) {
    stop(sprintf("`origins` must be one count, or distinct whole positions from %d to %d.",
                 first_allowed, n - 1), call. = FALSE)
  }
  sort(as.integer(origins))
}

# Scores of simulated paths (see simulate_paths()) against the realised values
# `observed` (steps x N): one row per variable and horizon.
score_paths <- function(paths, observed, probability, density) {
  draws <- paths$forecasts
  d <- dim(draws)
  rows <- d[1] * d[2]
  by_row <- matrix(draws, rows, d[3])
  y <- as.vector(t(observed))
  lps <- if (density == "mixture") {
    means <- matrix(paths$forecast_mean, rows, d[3])
    variances <- matrix(paths$variance, rows, d[3])
    vapply(seq_len(rows), function(r) log_score_mixture(y[r], means[r, ], variances[r, ]),
           numeric(1))
  } else {
    vapply(seq_len(rows), function(r) log_score_kernel(y[r], by_row[r, ]), numeric(1))
  }
  out <- data.frame(variable = rep(colnames(observed), times = d[2]),
                    horizon = rep(seq_len(d[2]), each = d[1]),
                    observed = y, mean = rowMeans(by_row),
                    median = apply(by_row, 1, stats::median), lps = lps,
                    crps = vapply(seq_len(rows), function(r) crps_draws(y[r], by_row[r, ]),
                                  numeric(1)))
  for (p in probability) {
    bounds <- apply(by_row, 1, stats::quantile, probs = c((1 - p) / 2, 1 - (1 - p) / 2),
                    names = FALSE)
    out[[paste0("inside_", band_name(p))]] <- y >= bounds[1, ] & y <= bounds[2, ]
  }
  out
}

# Variances of the variables in each forecast period given the path before
# it, N x H x S: the diagonal of Sigma_s times the multiplier w_hs.
step_variances <- function(Sigma, scale) {
  N <- dim(Sigma)[1]
  H <- nrow(scale)
  diagonal <- matrix(apply(Sigma, 3, diag), N)
  array(diagonal[rep(seq_len(N), H), , drop = FALSE] *
          scale[rep(seq_len(H), each = N), , drop = FALSE], c(N, H, ncol(scale)))
}

band_name <- function(p) format(signif(100 * p, 4))

#' @export
print.quend_evaluation <- function(x, digits = 3, ...) {
  window <- if (x$window == "rolling") sprintf("rolling window of %d", x$window_size) else
    "expanding window"
  periods <- unique(x$scores$period)
  cat(sprintf("Forecast evaluation of a %s VAR(%d): %d origins (%s to %s), %s, horizon %d\n",
              x$label, x$model$lags, length(x$origins), periods[1], periods[length(periods)],
              window, x$horizon))
  cat(sprintf("Wall time %.1f s\n", x$elapsed))
  print_table(summary(x), digits)
  invisible(x)
}

# Prints a data frame with its numbers rounded and without row names.
print_table <- function(table, digits) {
  numeric <- vapply(table, is.numeric, logical(1))
  table[numeric] <- lapply(table[numeric], round, digits)
  print(table, row.names = FALSE)
}

# A tidy summary that prints its first rows only: a data frame of class
# `quend_table`, whose every row is still there for the user's own tools.
compact_table <- function(table) {
  class(table) <- c("quend_table", "data.frame")
  table
}

#' @export
print.quend_table <- function(x, n = 10, digits = 3, ...) {
  table <- as.data.frame(x)
  cat(sprintf("A data frame of %d rows%s:\n", nrow(x),
              if (nrow(x) > n) sprintf(", the first %d", n) else ""))
  print_table(utils::head(table, n), digits)
  if (nrow(x) > n) {
    cat(sprintf("... and %d more rows: see them with `print(as.data.frame(x))`, or `subset()`.\n",
                nrow(x) - n))
  }
  invisible(x)
}

#' Summarise a forecast evaluation
#'
#' Averages the scores of every variable and horizon over the forecast
#' origins (see [evaluate_forecasts()] for their definitions).
#'
#' @param object An evaluation from [evaluate_forecasts()].
#' @param ... Not used.
#' @return A data frame with one row per variable and horizon and columns
#'   `variable`, `horizon`, `origins` (the number of origins scored),
#'   `rmsfe`, `mae`, `lps`, `crps` and one `coverage_` column per band (for
#'   example `coverage_68`).
#' @export
#' @examples
#' set.seed(1)
#' ev <- evaluate_forecasts(us_macro[, c("GDPC1", "FEDFUNDS")], origins = 3, horizon = 2,
#'                          lags = 1, stochastic_volatility = FALSE, student_t = FALSE,
#'                          draws = 100, burn_in = 50)
#' summary(ev)
summary.quend_evaluation <- function(object, ...) {
  check_dots_empty(...)
  s <- object$scores
  groups <- split(s, list(factor(s$variable, object$variables), s$horizon), drop = TRUE)
  bands <- grep("^inside_", names(s), value = TRUE)
  rows <- lapply(groups, function(g) {
    out <- data.frame(variable = g$variable[1], horizon = g$horizon[1], origins = nrow(g),
                      rmsfe = sqrt(mean((g$observed - g$mean)^2)),
                      mae = mean(abs(g$observed - g$median)), lps = mean(g$lps),
                      crps = mean(g$crps))
    for (b in bands) out[[sub("^inside_", "coverage_", b)]] <- mean(g[[b]])
    out
  })
  out <- do.call(rbind, rows)
  out <- out[order(match(out$variable, object$variables), out$horizon), ]
  rownames(out) <- NULL
  out
}
