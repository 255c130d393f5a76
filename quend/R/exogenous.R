# Exogenous variables: dummies, trends or observed foreign variables that
# enter every equation with the lags and the constant.  In the regressors
# x_t they come after the constant, with the values of period t.

# `exogenous` as a numeric matrix with one row per row of `data` and named
# columns, or NULL.  Two `ts` are aligned by their time; otherwise the rows
# must match one for one (and their dates, when both have them).
align_exogenous <- function(exogenous, data, variables) {
  if (is.null(exogenous)) return(NULL)
  if (stats::is.ts(exogenous) && stats::is.ts(data)) {
    exogenous <- window_covering(exogenous, stats::tsp(data), "the periods of `data`")
  }
  dates <- data_dates(exogenous)
  data_dates <- data_dates(data)
  values <- exogenous_values(exogenous)
  if (nrow(values) != NROW(data)) {
    stop(sprintf("`exogenous` must have one row per row of `data` (%d), not %d.",
                 NROW(data), nrow(values)), call. = FALSE)
  }
  if (!is.null(dates) && !is.null(data_dates) && !identical(dates, data_dates)) {
    stop("`exogenous` must have the dates of `data`; they differ.", call. = FALSE)
  }
  clash <- intersect(colnames(values), variables)
  if (length(clash) > 0) {
    stop(sprintf("`exogenous` must not have the names of variables of `data`: %s.",
                 quote_names(clash)), call. = FALSE)
  }
  values
}

# The values of exogenous variables as a named numeric matrix; columns without
# names are called "exogenous1", "exogenous2", ....
exogenous_values <- function(exogenous) {
  named <- !is.null(colnames(exogenous)) || is.data.frame(exogenous)
  values <- as_data_matrix(exogenous, "exogenous")
  if (!named) colnames(values) <- paste0("exogenous", seq_len(ncol(values)))
  values
}

# The part of the `ts` `x` over the periods of `target` (start, end,
# frequency); an error names both spans when `x` does not cover them.
window_covering <- function(x, target, what) {
  span <- stats::tsp(x)
  eps <- 1e-6 / target[3]
  if (span[3] != target[3] || span[1] > target[1] + eps || span[2] < target[2] - eps) {
    label <- function(tsp) {
      paste(period_labels(c(tsp[1], tsp[2]), tsp[3]), collapse = " to ")
    }
    stop(sprintf("`exogenous` must cover %s (%s), with frequency %s; it runs from %s with frequency %s.",
                 what, label(target), format(target[3]), label(span), format(span[3])),
         call. = FALSE)
  }
  stats::window(x, start = target[1], end = target[2])
}

# The future values of the model's exogenous variables as the H x (1 + m)
# matrix of the native routine, the constant first.
future_exogenous <- function(object, exogenous, horizon) {
  names <- colnames(object$exogenous)
  if (length(names) == 0) {
    if (!is.null(exogenous)) {
      stop("`exogenous` must be NULL: the model has no exogenous variables, only lags and a constant.",
           call. = FALSE)
    }
    return(matrix(1, horizon, 1))
  }
  if (is.null(exogenous)) {
    stop(sprintf("`exogenous` must give the values of %s in the %d forecast periods: the model was estimated with them.",
                 quote_names(names), horizon), call. = FALSE)
  }
  if (stats::is.ts(exogenous) && !is.null(object$time)) {
    f <- stats::frequency(object$time)
    first <- stats::tsp(object$time)[2] + 1 / f
    exogenous <- window_covering(exogenous, c(first, first + (horizon - 1) / f, f),
                                 "the forecast periods")
  }
  values <- exogenous_values(exogenous)
  if (nrow(values) != horizon) {
    stop(sprintf("`exogenous` must have one row per forecast period (%d), not %d.",
                 horizon, nrow(values)), call. = FALSE)
  }
  if (is.null(colnames(exogenous)) && !is.data.frame(exogenous) && ncol(values) == length(names)) {
    colnames(values) <- names
  }
  missing <- setdiff(names, colnames(values))
  if (length(missing) > 0) {
    stop(sprintf("`exogenous` lacks the future values of %s.\nThe model's exogenous variables are %s.",
                 quote_names(missing), quote_names(names)), call. = FALSE)
  }
  cbind(1, values[, names, drop = FALSE])
}
