# Dates of the observations and of the forecast periods.  A `ts` carries its
# time; otherwise a data frame may carry dates in a Date column or in row
# names such as "2023-04-01".  Plots put every dated axis on calendar dates so
# that the ticks read as months or years whatever the frequency.

is_date <- function(x) inherits(x, c("Date", "POSIXt"))

# The dates of the rows of `data`, or NULL when it has none.  Only a data
# frame or matrix that is not a `ts` can carry them.
data_dates <- function(data, arg = "data") {
  if (stats::is.ts(data)) return(NULL)
  if (is.data.frame(data)) {
    date_columns <- which(vapply(data, is_date, logical(1)))
    if (length(date_columns) > 1) {
      stop(sprintf("`%s` must have at most one date column, not %d.", arg, length(date_columns)),
           call. = FALSE)
    }
    if (length(date_columns) == 1) return(as.Date(data[[date_columns]]))
  }
  rows <- rownames(data)
  if (is.null(rows) || identical(rows, as.character(seq_len(nrow(data))))) return(NULL)
  dates <- as.Date(rows, optional = TRUE, tryFormats = c("%Y-%m-%d", "%Y/%m/%d"))
  if (anyNA(dates)) NULL else dates
}

# `data` (or `exogenous`, as `arg` says) with its rows in date order.  An
# `xts` or `zoo` object becomes a data frame whose Date (or POSIXct) column
# is its index.  Rows out of date order are sorted, with a message; two rows
# of one date, or dates that are not equally spaced (a gap, a change of
# frequency), are refused naming the first offending pair.  Returns the data
# and `order`, the rows of the input in their new order (NULL when it is
# unchanged), for the inputs aligned with it row by row.
in_date_order <- function(data, arg = "data") {
  if (inherits(data, "zoo")) data <- index_as_column(data)
  dates <- data_dates(data, arg)
  if (is.null(dates)) return(list(data = data, order = NULL))
  order <- NULL
  if (is.unsorted(dates)) {
    order <- order(dates)
    message(sprintf("The rows of `%s` are not in date order; they are sorted by date.", arg))
    data <- data[order, , drop = FALSE]
    if (is.data.frame(data) && any(vapply(data, is_date, logical(1)))) rownames(data) <- NULL
    dates <- dates[order]
  }
  check_regular_dates(dates, arg)
  list(data = data, order = order)
}

# `data` and `exogenous` in the date order of each: an exogenous series
# without dates of its own is matched to the rows of `data` as given, so it
# follows the rows of `data` when they are sorted.
inputs_in_date_order <- function(data, exogenous = NULL) {
  data <- in_date_order(data)
  if (is.null(exogenous)) return(list(data = data$data, exogenous = NULL))
  rows <- data$order
  exogenous <- in_date_order(exogenous, "exogenous")$data
  if (!is.null(rows) && is.null(data_dates(exogenous)) && NROW(exogenous) == length(rows)) {
    exogenous <- if (is.null(dim(exogenous))) exogenous[rows] else exogenous[rows, , drop = FALSE]
  }
  list(data = data$data, exogenous = exogenous)
}

# An `xts` or `zoo` series as a data frame: its index as a date column
# (calendar indices such as `yearmon` become Dates) and its values.  A
# numeric index carries no dates and is dropped.
index_as_column <- function(x) {
  values <- as.matrix(zoo::coredata(x))
  if (is.null(colnames(values))) colnames(values) <- paste0("y", seq_len(ncol(values)))
  index <- zoo::index(x)
  # Without the index attributes of xts (tclass, tzone).
  if (inherits(index, "Date")) index <- structure(as.numeric(index), class = "Date")
  if (!is_date(index)) {
    index <- tryCatch(as.Date(index), error = function(e) NULL)
    if (is.numeric(index) || is.null(index)) return(values)
  }
  data.frame(.date = index, values, check.names = FALSE)
}

# Stops unless `dates` (sorted) are distinct and equally spaced.  The step is
# counted in months for dates on the same day of every month or on the last
# day of every month, and in days otherwise; business days (weekdays, with
# the weekends skipped) count as equally spaced.
check_regular_dates <- function(dates, arg) {
  repeated <- which(diff(as.numeric(dates)) == 0)
  if (length(repeated) > 0) {
    stop(sprintf("`%s` must have one row per date, but %s appears more than once.", arg,
                 format(dates[repeated[1]])), call. = FALSE)
  }
  if (length(dates) < 3) return(invisible(dates))
  steps <- date_steps(dates)
  step <- most_common(steps$sizes)
  off <- steps$sizes != step
  if (steps$unit == "day" && step == 1) {
    weekend <- format(dates, "%u") %in% c("6", "7")
    skipped_weekend <- !any(weekend) & steps$sizes <= 3 &
      format(dates[-1], "%u") == "1"
    off <- off & !skipped_weekend
  }
  if (any(off)) {
    first <- which(off)[1]
    stop(sprintf(paste0("`%s` must have equally spaced dates (a step of %d %s%s), but it ",
                        "jumps from %s to %s.  Fill in or drop the missing periods."),
                 arg, step, steps$unit, if (step == 1) "" else "s", format(dates[first]),
                 format(dates[first + 1])), call. = FALSE)
  }
  invisible(dates)
}

# The steps between consecutive dates: in whole months (`unit` "month") when
# the dates fall on the same day of every month or on the last day of every
# month, else in days.
date_steps <- function(dates) {
  days <- as.numeric(format(dates, "%d"))
  month_ends <- all(as.numeric(format(dates + 1, "%d")) == 1)
  if (length(unique(days)) == 1 || month_ends) {
    months <- 12 * as.numeric(format(dates, "%Y")) + as.numeric(format(dates, "%m"))
    return(list(unit = "month", sizes = diff(months), month_ends = month_ends))
  }
  list(unit = "day", sizes = as.numeric(diff(dates)), month_ends = FALSE)
}

most_common <- function(x) as.numeric(names(which.max(table(x))))

# The `horizon` dates after the last of `dates`, a step apart: whole months
# when the dates are months apart (monthly, quarterly or annual data, dated
# on the first or the last day of the period), otherwise the most common
# number of days between them.
forecast_dates <- function(dates, horizon) {
  if (is.null(dates)) return(NULL)
  last <- dates[length(dates)]
  if (length(dates) < 2) return(last + seq_len(horizon))
  steps <- date_steps(dates)
  step <- most_common(steps$sizes)
  if (steps$unit == "day") return(last + step * seq_len(horizon))
  if (steps$month_ends) {
    # The first days of the months after, less one day.
    first <- as.Date(format(last + 1, "%Y-%m-01"))
    return(seq(first, by = paste(step, "months"), length.out = horizon + 1)[-1] - 1)
  }
  seq(last, by = paste(step, "months"), length.out = horizon + 1)[-1]
}

# Calendar dates of the times of a series with `frequency` periods a year:
# the first day of the period's first month.
time_to_dates <- function(time, frequency) {
  year <- floor(time + 1e-6)
  period <- round((time - year) * frequency)
  as.Date(sprintf("%d-%02d-01", as.integer(year), as.integer(period * 12 / frequency + 1)))
}
