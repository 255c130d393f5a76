# Dates of the observations and of the forecast periods.  A `ts` carries its
# time; otherwise a data frame may carry dates in a Date column or in row
# names such as "2023-04-01".  Plots put every dated axis on calendar dates so
# that the ticks read as months or years whatever the frequency.

is_date <- function(x) inherits(x, c("Date", "POSIXt"))

# The dates of the rows of `data`, or NULL when it has none.  Only a data
# frame or matrix that is not a `ts` can carry them.
data_dates <- function(data) {
  if (stats::is.ts(data)) return(NULL)
  if (is.data.frame(data)) {
    date_columns <- which(vapply(data, is_date, logical(1)))
    if (length(date_columns) > 1) {
      stop(sprintf("`data` must have at most one date column, not %d.", length(date_columns)),
           call. = FALSE)
    }
    if (length(date_columns) == 1) return(as.Date(data[[date_columns]]))
  }
  rows <- rownames(data)
  if (is.null(rows) || identical(rows, as.character(seq_len(nrow(data))))) return(NULL)
  dates <- as.Date(rows, optional = TRUE, tryFormats = c("%Y-%m-%d", "%Y/%m/%d"))
  if (anyNA(dates)) NULL else dates
}

# The `horizon` dates after the last of `dates`, a step apart: whole months
# when the dates are months apart (monthly, quarterly or annual data),
# otherwise the most common number of days between them.
forecast_dates <- function(dates, horizon) {
  if (is.null(dates)) return(NULL)
  last <- dates[length(dates)]
  if (length(dates) < 2) return(last + seq_len(horizon))
  months <- 12 * as.numeric(format(dates, "%Y")) + as.numeric(format(dates, "%m"))
  month_steps <- unique(diff(months))
  if (length(month_steps) == 1 && month_steps > 0 &&
      length(unique(format(dates, "%d"))) == 1) {
    return(seq(last, by = paste(month_steps, "months"), length.out = horizon + 1)[-1])
  }
  days <- as.numeric(diff(dates))
  step <- as.numeric(names(which.max(table(days))))
  last + step * seq_len(horizon)
}

# Calendar dates of the times of a series with `frequency` periods a year:
# the first day of the period's first month.
time_to_dates <- function(time, frequency) {
  year <- floor(time + 1e-6)
  period <- round((time - year) * frequency)
  as.Date(sprintf("%d-%02d-01", as.integer(year), as.integer(period * 12 / frequency + 1)))
}
