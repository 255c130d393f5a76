# Exogenous variables: estimation, alignment with the data and forecasts
# with their future values.
y <- us_macro[, c("GDPC1", "FEDFUNDS")]
covid <- ts(cbind(covid_q2 = time(y) == 2020.25, covid_q3 = time(y) == 2020.5) * 1,
            start = start(y), frequency = 4)

test_that("a VAR with a known exogenous effect recovers it", {
  set.seed(11)
  T <- 400
  trend <- seq_len(T) / T
  step <- as.numeric(seq_len(T) > T / 2)
  A <- matrix(c(0.5, 0.1, 0, 0.3), 2)
  B <- cbind(c(1, -2), c(2, 0.5))   # effects of the trend and of the step
  data <- matrix(0, T, 2, dimnames = list(NULL, c("a", "b")))
  for (t in 2:T) data[t, ] <- A %*% data[t - 1, ] + B %*% c(trend[t], step[t]) + rnorm(2, sd = 0.3)
  fit <- estimate_bvar(data, lags = 1, stochastic_volatility = FALSE, student_t = FALSE,
                       exogenous = cbind(trend = trend, step = step), draws = 2000, burn_in = 100,
                       show_progress = FALSE)
  expect_identical(rownames(fit$X), c("a.l1", "b.l1", "const", "trend", "step"))
  draws <- fit$posterior$A[, c("a.l1", "b.l1", "trend", "step"), ]
  z <- (rowMeans(draws, dims = 2) - cbind(A, B)) / apply(draws, 1:2, stats::sd)
  expect_true(all(abs(z) < 4), label = "lags and exogenous effects within 4 posterior sd")
})

test_that("with zero error covariance forecasts run the VAR on with the future exogenous values", {
  fit <- estimate_bvar(y, lags = 2, stochastic_volatility = FALSE, student_t = FALSE,
                       exogenous = covid, draws = 3, burn_in = 10, show_progress = FALSE)
  fit$posterior$Sigma[] <- 0
  future <- cbind(covid_q3 = c(0, 1, 0), covid_q2 = c(1, 0, 0))   # columns in another order
  fc <- predict(fit, horizon = 3, exogenous = future)
  n <- nrow(y)
  for (s in 1:3) {
    A <- fit$posterior$A[, , s]
    x <- c(y[n, ], y[n - 1, ])
    for (h in 1:3) {
      expected <- A %*% c(x, 1, future[h, "covid_q2"], future[h, "covid_q3"])
      expect_equal(fc$draws[, h, s], expected[, 1], tolerance = 1e-12, ignore_attr = TRUE)
      x <- c(expected, x[1:2])
    }
  }
  # A `ts` of future values is aligned by time and may run longer.
  longer <- ts(rbind(c(9, 9), future[, 2:1]), start = c(2023, 2), frequency = 4)
  colnames(longer) <- c("covid_q2", "covid_q3")
  expect_equal(predict(fit, horizon = 3, exogenous = longer)$draws, fc$draws)
})

test_that("exogenous values are aligned by time for `ts` and row by row otherwise", {
  longer <- ts(rbind(matrix(0, 4, 2), covid), start = c(1958, 2), frequency = 4)
  colnames(longer) <- colnames(covid)
  prior <- niw_prior(y, lags = 1, exogenous = covid)
  fits <- list(ts = estimate_bvar(y, lags = 1, exogenous = longer, prior = prior, draws = 1,
                                  burn_in = 0, show_progress = FALSE),
               rows = estimate_bvar(unclass(y), lags = 1, exogenous = unclass(covid),
                                    prior = prior, draws = 1, burn_in = 0,
                                    show_progress = FALSE))
  for (fit in fits) {
    expect_equal(unname(fit$X["covid_q2", ]), as.numeric(time(y)[-1] == 2020.25))
    expect_identical(colnames(fit$prior$V), c(colnames(prior$V)))
  }
  expect_equal(unname(diag(prior$V)[c("covid_q2", "covid_q3")]), c(100, 100))
  expect_equal(unname(diag(niw_prior(y, 1, exogenous = covid,
                                     exogenous_variance = c(5, 7))$V)[4:5]), c(5, 7))
  unnamed <- estimate_bvar(y, 1, exogenous = unclass(covid)[, 1], draws = 1, burn_in = 0,
                           show_progress = FALSE)
  expect_identical(rownames(unnamed$X)[4], "exogenous1")
})

test_that("missing or misaligned exogenous values give clear errors", {
  fit <- estimate_bvar(y, lags = 1, exogenous = covid, stochastic_volatility = FALSE,
                       draws = 5, burn_in = 5, show_progress = FALSE)
  plain <- estimate_bvar(y, lags = 1, stochastic_volatility = FALSE, draws = 5, burn_in = 5,
                         show_progress = FALSE)
  late <- ts(matrix(0, 4, 2, dimnames = list(NULL, colnames(covid))), start = c(2023, 4),
             frequency = 4)
  cases <- list(
    list(quote(estimate_bvar(y, 1, exogenous = covid[1:100, ])),
         "`exogenous` must have one row per row of `data` \\(257\\), not 100"),
    list(quote(estimate_bvar(y, 1, exogenous = window(covid, start = 1970))),
         "`exogenous` must cover the periods of `data` \\(1959 Q2 to 2023 Q2\\)"),
    list(quote(estimate_bvar(y, 1, exogenous = cbind(GDPC1 = rep(1, 257)))),
         'must not have the names of variables of `data`: "GDPC1"'),
    list(quote(estimate_bvar(y, 1, exogenous = replace(unclass(covid), 3, NA))),
         "`exogenous` must not contain missing"),
    list(quote(estimate_bvar(y, 1, exogenous = covid, prior = niw_prior(y, 1))),
         "`prior` must be made for the same variables, `lags` and exogenous variables"),
    list(quote(niw_prior(y, 1, exogenous = covid, exogenous_variance = c(1, 2, 3))),
         "`exogenous_variance` must be one positive number or 2"),
    list(quote(predict(fit, 4)),
         'must give the values of "covid_q2", "covid_q3" in the 4 forecast periods'),
    list(quote(predict(fit, 4, exogenous = matrix(0, 3, 2))),
         "one row per forecast period \\(4\\), not 3"),
    list(quote(predict(fit, 2, exogenous = data.frame(covid_q2 = 0:1))),
         'lacks the future values of "covid_q3"'),
    list(quote(predict(fit, 2, exogenous = late)),
         "must cover the forecast periods \\(2023 Q3 to 2023 Q4\\).*runs from 2023 Q4"),
    list(quote(predict(plain, 2, exogenous = matrix(0, 2, 1))), "`exogenous` must be NULL")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("dates of a data frame name the forecast periods, at the data's calendar step", {
  monthly <- data.frame(date = seq(as.Date("2015-01-01"), by = "month", length.out = 60),
                        a = sin(1:60 / 5), b = cos(1:60 / 7))
  fit <- estimate_bvar(monthly, lags = 1, stochastic_volatility = FALSE, student_t = FALSE,
                       draws = 5, burn_in = 5, show_progress = FALSE)
  expect_identical(colnames(fit$data), c("a", "b"))
  fc <- predict(fit, horizon = 3)
  expect_identical(fc$dates, as.Date(c("2020-01-01", "2020-02-01", "2020-03-01")))
  expect_identical(dimnames(fc$draws)$period, c("2020-01-01", "2020-02-01", "2020-03-01"))

  by_row_names <- monthly[-1]
  rownames(by_row_names) <- format(seq(as.Date("2001-03-31"), by = "week", length.out = 60))
  weekly <- estimate_bvar(by_row_names, lags = 1, draws = 5, burn_in = 5,
                          stochastic_volatility = FALSE, show_progress = FALSE)
  expect_identical(predict(weekly, 2)$dates, as.Date("2002-05-18") + c(7, 14))
})

test_that("dated rows are fitted in date order, gaps are refused, and xts and zoo keep their dates", {
  months <- seq(as.Date("2015-01-01"), by = "month", length.out = 40)
  values <- cbind(a = sin(1:40 / 5), b = cos(1:40 / 7))
  exogenous <- cbind(step = rep(0:1, each = 20))
  fit <- function(data, ...) {
    estimate_bvar(data, lags = 1, stochastic_volatility = FALSE, student_t = FALSE,
                  draws = 2, burn_in = 0, show_progress = FALSE, ...)
  }
  reference <- fit(data.frame(date = months, values), exogenous = exogenous)
  reversed <- 40:1
  shuffled <- list(
    "a Date column" = data.frame(date = months, values)[reversed, ],
    "date row names" = `rownames<-`(values, format(months))[reversed, ])
  for (name in names(shuffled)) {
    # An exogenous matrix without dates follows the rows of the data as given.
    expect_message(sorted <- fit(shuffled[[name]], exogenous = exogenous[reversed, , drop = FALSE]),
                   "not in date order; they are sorted by date", label = name)
    expect_identical(unname(sorted$Y), unname(reference$Y), label = name)
    expect_identical(unname(sorted$X), unname(reference$X), label = name)
    expect_identical(sorted$dates, months, label = name)
    expect_identical(rownames(residuals(sorted)), format(months[-1]), label = name)
  }

  refused <- list(
    list(data.frame(date = months, values)[-(20:30), ],
         "equally spaced dates \\(a step of 1 month\\), but it jumps from 2016-07-01 to 2017-07-01"),
    list(data.frame(date = months[c(1:20, 20:39)], values),
         "one row per date, but 2016-08-01 appears more than once"),
    list(data.frame(date = c(months[1:20], months[20] + 7 * (1:20)), values),
         "a step of 7 days\\), but it jumps from 2015-01-01 to 2015-02-01"))
  for (case in refused) expect_error(fit(case[[1]]), case[[2]])
  # Month ends and business days are equally spaced.
  month_ends <- seq(as.Date("2015-02-01"), by = "month", length.out = 40) - 1
  expect_identical(predict(fit(data.frame(date = month_ends, values)), 2)$dates,
                   as.Date(c("2018-05-31", "2018-06-30")))
  weekdays <- seq(as.Date("2024-01-01"), by = "day", length.out = 56)
  weekdays <- weekdays[!format(weekdays, "%u") %in% c("6", "7")]
  expect_no_error(fit(data.frame(date = weekdays, values)))

  for (package in c("xts", "zoo")) {
    skip_if_not_installed(package)
    series <- getExportedValue(package, package)(values, months)
    indexed <- fit(series)
    expect_identical(indexed$dates, months, label = package)
    expect_identical(dimnames(predict(indexed, 2)$draws)$period, c("2018-05-01", "2018-06-01"),
                     label = package)
  }
})
