#' Compare forecast evaluations of several models
#'
#' Puts evaluations of model variants made at the same origins side by side,
#' each relative to a benchmark model: the ratio of its RMSFE, MAE and CRPS
#' to the benchmark's (below 1 is better) and the difference of its log
#' predictive score from the benchmark's (above 0 is better).
#'
#' @param ... Evaluations from [evaluate_forecasts()], named by model (or one
#'   list of them).  Unnamed ones are named by their model.
#' @param benchmark The name of the benchmark model; by default the first
#'   homoskedastic model with normal errors, else the first model.
#' @return An object of class `quend_comparison`: a list with `table`, a data
#'   frame with one row per model, variable and horizon, the columns of
#'   [summary.quend_evaluation()] and `relative_rmsfe`, `relative_mae`,
#'   `lps_difference` and `relative_crps`; `benchmark`; and `models`.  Its
#'   [summary()] is the table.
#' @export
#' @examples
#' y <- us_macro[, c("GDPC1", "FEDFUNDS")]
#' set.seed(1)
#' evaluate <- function(...) {
#'   evaluate_forecasts(y, origins = 3, horizon = 2, lags = 1, draws = 100, burn_in = 50,
#'                      ...)
#' }
#' cmp <- compare_forecasts(
#'   homoskedastic = evaluate(stochastic_volatility = FALSE, student_t = FALSE),
#'   volatility = evaluate(stochastic_volatility = TRUE, student_t = FALSE))
#' cmp
#' plot(cmp)
compare_forecasts <- function(..., benchmark = NULL) {
  evaluations <- list(...)
  if (length(evaluations) == 1 && is.list(evaluations[[1]]) &&
      !inherits(evaluations[[1]], "quend_evaluation")) {
    evaluations <- evaluations[[1]]
  }
  if (length(evaluations) == 0 ||
      !all(vapply(evaluations, inherits, logical(1), "quend_evaluation"))) {
    stop("`...` must be evaluations from `evaluate_forecasts()`.", call. = FALSE)
  }
  names <- names(evaluations)
  if (is.null(names)) names <- rep("", length(evaluations))
  labels <- vapply(evaluations, function(e) e$label, character(1))
  names[names == ""] <- labels[names == ""]
  names <- make.unique(names, sep = " ")
  first <- evaluations[[1]]
  for (i in seq_along(evaluations)[-1]) {
    e <- evaluations[[i]]
    if (!identical(e$origins, first$origins) || e$horizon != first$horizon ||
        !identical(e$variables, first$variables)) {
      stop(sprintf("`%s` must be evaluated at the same origins, horizon and variables as `%s`.",
                   names[i], names[1]), call. = FALSE)
    }
  }
  if (is.null(benchmark)) {
    homoskedastic <- which(labels == "homoskedastic")
    benchmark <- names[if (length(homoskedastic) > 0) homoskedastic[1] else 1]
  }
  if (!(is.character(benchmark) && length(benchmark) == 1 && benchmark %in% names)) {
    stop(sprintf("`benchmark` must be one of %s, not %s.", quote_names(names),
                 describe(benchmark)), call. = FALSE)
  }

  tables <- lapply(evaluations, summary)
  base <- tables[[match(benchmark, names)]]
  table <- do.call(rbind, Map(function(name, t) {
    cbind(model = name, t, relative_rmsfe = t$rmsfe / base$rmsfe,
          relative_mae = t$mae / base$mae, lps_difference = t$lps - base$lps,
          relative_crps = t$crps / base$crps)
  }, names, tables))
  rownames(table) <- NULL
  structure(list(table = table, benchmark = benchmark, models = names),
            class = "quend_comparison")
}

# The relative scores that print() and plot() show: column, title, value of
# the benchmark.
relative_scores <- data.frame(
  metric = c("rmsfe", "mae", "lps", "crps"),
  column = c("relative_rmsfe", "relative_mae", "lps_difference", "relative_crps"),
  title = c("RMSFE relative to %s", "MAE relative to %s",
            "Log score minus that of %s", "CRPS relative to %s"),
  axis = c("relative RMSFE", "relative MAE", "log score difference", "relative CRPS"),
  reference = c(1, 1, 0, 1),
  name = c("RMSFE", "MAE", "Log predictive score", "CRPS"),
  higher_is_better = c(FALSE, FALSE, TRUE, FALSE))

#' @export
print.quend_comparison <- function(x, digits = 3, ...) {
  cat(sprintf("Forecast comparison of %d models; benchmark: %s\n", length(x$models),
              x$benchmark))
  others <- x$table[x$table$model != x$benchmark, ]
  for (i in seq_len(nrow(relative_scores))) {
    metric <- relative_scores[i, ]
    cat("\n", sprintf(metric$title, x$benchmark), ", by horizon:\n", sep = "")
    wide <- stats::reshape(others[c("model", "variable", "horizon", metric$column)],
                           idvar = c("model", "variable"), timevar = "horizon",
                           direction = "wide")
    names(wide) <- sub(paste0("^", metric$column, "\\."), "h", names(wide))
    print_table(wide, digits)
  }
  invisible(x)
}

#' @export
summary.quend_comparison <- function(object, ...) {
  check_dots_empty(...)
  object$table
}

#' Plot relative forecast scores by horizon
#'
#' One panel per score and variable: the score of each model relative to the
#' benchmark at every horizon, with the benchmark as a dashed reference line
#' and, above the panels, which side of it is better.
#'
#' @param x A comparison from [compare_forecasts()] (or see below).
#' @param metric The scores to show: any of `"rmsfe"`, `"mae"`, `"lps"` and
#'   `"crps"`.
#' @param variables The variables to show.  By default all that fit on one
#'   page of the current device, with a message when some are left out;
#'   more than fit are drawn on several pages.
#' @param col Colours of the models other than the benchmark (of the one
#'   model for an evaluation).
#' @param labels Optional panel titles for the variables: a named character
#'   vector, for example `c(GDPC1 = "Real GDP growth")`.
#' @param legend Whether to draw the legend of the models.
#' @param ... Graphical parameters passed to [graphics::plot()] for every
#'   panel, for example `cex.main`.
#' @return `x`, invisibly.  The graphical parameters are restored on exit.
#' @export
#' @examples
#' y <- us_macro[, c("GDPC1", "FEDFUNDS")]
#' set.seed(1)
#' cmp <- compare_forecasts(
#'   evaluate_forecasts(y, origins = 3, horizon = 2, lags = 1, draws = 100, burn_in = 50,
#'                      stochastic_volatility = FALSE, student_t = FALSE),
#'   evaluate_forecasts(y, origins = 3, horizon = 2, lags = 1, draws = 100, burn_in = 50,
#'                      stochastic_volatility = FALSE, student_t = TRUE))
#' plot(cmp, metric = "lps")
plot.quend_comparison <- function(x, metric = c("rmsfe", "lps"), variables = NULL,
                                  col = NULL, labels = NULL, legend = TRUE, ...) {
  check_metric(metric)
  metrics <- relative_scores[match(unique(metric), relative_scores$metric), ]
  models <- setdiff(x$models, x$benchmark)
  if (length(models) == 0) {
    stop(paste0("`x` must compare at least two models to be plotted; it holds only the ",
                "benchmark.  Plot the evaluation itself with `plot()`."), call. = FALSE)
  }
  if (is.null(col)) col <- model_colours(length(models))
  better <- ifelse(metrics$higher_is_better, "above", "below")
  title <- sprintf("Better than %s: %s", x$benchmark,
                   paste(sprintf("%s %s %s", metrics$axis, better, metrics$reference),
                         collapse = "; "))
  key <- if (legend) {
    list(legend = c(models, x$benchmark), col = c(col, "grey40"),
         lty = c(rep(1, length(models)), 2), lwd = c(rep(2, length(models)), 1),
         pch = c(rep(19, length(models)), NA))
  }
  draw_score_panels(x$table, unique(x$table$variable), variables, metrics, metrics$column,
                    metrics$axis, models, col, metrics$reference, labels, key, title, ...)
  invisible(x)
}

#' @param x For `plot.quend_evaluation()`, an evaluation from
#'   [evaluate_forecasts()], whose scores are drawn as they are.
#' @rdname plot.quend_comparison
#' @export
plot.quend_evaluation <- function(x, metric = c("rmsfe", "lps"), variables = NULL,
                                  col = "navy", labels = NULL, ...) {
  check_metric(metric)
  metrics <- relative_scores[match(unique(metric), relative_scores$metric), ]
  title <- sprintf("Better: %s", paste(ifelse(metrics$higher_is_better, "higher", "lower"),
                                       sub("^Log", "log", metrics$name), collapse = ", "))
  draw_score_panels(cbind(model = x$label, summary(x)), x$variables, variables, metrics,
                    metrics$metric, metrics$name, x$label, col, NULL, labels, NULL, title,
                    ...)
  invisible(x)
}

# Panels of scores by horizon: a row per score (`columns` of `table`, axis
# titles `axes`) under each variable, as many variables side by side as fit,
# and further variables in further blocks of rows and pages.
draw_score_panels <- function(table, available, variables, metrics, columns, axes, models, col,
                              reference, labels, key, title, ...) {
  n_metrics <- nrow(metrics)
  shown <- plot_selection(variables, available, score_layout(n_metrics)[["variables"]],
                          "variables", where = "evaluated")
  layout <- score_layout(n_metrics)
  blocks_per_page <- layout[["blocks"]]
  ncol <- min(layout[["cols"]], length(shown))
  # Blocks of `ncol` variables, a row per score in each, padded with empty
  # panels so that every row starts at the left.
  blocks <- split(shown, ceiling(seq_along(shown) / ncol))
  panels <- do.call(rbind, lapply(blocks, function(block) {
    data.frame(variable = rep(c(block, rep(NA, ncol - length(block))), times = n_metrics),
               metric = rep(seq_len(n_metrics), each = ncol), stringsAsFactors = FALSE)
  }))
  per_page <- ncol * n_metrics * blocks_per_page
  pages <- split(seq_len(nrow(panels)), ceiling(seq_len(nrow(panels)) / per_page))
  titles <- panel_titles(panels$variable, labels)
  draw_panels(nrow(panels), ncol = ncol, legend = key, title = title, pages = pages,
              draw = function(i) {
    if (is.na(panels$variable[i])) return(graphics::plot.new())
    m <- panels$metric[i]
    rows <- table[table$variable == panels$variable[i] & table$model %in% models, ]
    plot_by_horizon(rows, columns[m], models, col, reference = reference[m],
                    main = titles[i], ylab = axes[m], ...)
  })
}

# How the panels of `n_metrics` scores fit on the current device: variables
# side by side (`cols`), blocks of a row per score (`blocks`) and so the
# number of `variables` on a page.
score_layout <- function(n_metrics) {
  capacity <- page_capacity(size = c(1.7, 1.5), most = 16)
  cols <- max(1, min(capacity[["cols"]], capacity[["panels"]] %/% n_metrics))
  blocks <- max(1, capacity[["rows"]] %/% n_metrics)
  c(cols = cols, blocks = blocks,
    variables = max(1, min(cols * blocks, capacity[["panels"]] %/% n_metrics)))
}

# One panel: `column` of `rows` against the horizon, one line per model.
plot_by_horizon <- function(rows, column, models, col, reference, main, ylab, ...) {
  values <- c(rows[[column]], reference)
  graphics::plot(range(rows$horizon), range(values, finite = TRUE), type = "n",
                 xlab = "Horizon", ylab = ylab, main = main, xaxt = "n", ...)
  graphics::axis(1, at = sort(unique(rows$horizon)))
  if (!is.null(reference)) graphics::abline(h = reference, lty = 2, col = "grey40")
  for (j in seq_along(models)) {
    r <- rows[rows$model == models[j], ]
    graphics::lines(r$horizon, r[[column]], type = "b", pch = 19, lwd = 2, col = col[j])
  }
}

check_metric <- function(metric) {
  if (!(is.character(metric) && length(metric) > 0 &&
        all(metric %in% relative_scores$metric))) {
    stop(sprintf("`metric` must name scores among %s, not %s.",
                 quote_names(relative_scores$metric), describe(metric)), call. = FALSE)
  }
  invisible(metric)
}

model_colours <- function(n) {
  grDevices::hcl.colors(max(n, 2), "Dark 3")[seq_len(n)]
}
