set.seed(20240601)
homoskedastic <- small_fit()
volatility_t <- small_fit(stochastic_volatility = TRUE, student_t = TRUE)
volatility_centred <- small_fit(stochastic_volatility = TRUE, centred = TRUE)

# x_T by hand: y_T, y_T-1 (two lags), then the constant.
last_lags <- function(fit) {
  n <- nrow(fit$data)
  c(fit$data[n, ], fit$data[n - 1, ], 1)
}

test_that("forecast draws are named by variable and period and continue the time of the data", {
  fc <- predict(homoskedastic, horizon = 3)
  expect_s3_class(fc, "quend_forecast")
  expect_identical(dim(fc$draws), c(2L, 3L, 100L))
  expect_identical(dimnames(fc$draws)[1:2],
                   list(variable = c("GDPC1", "FEDFUNDS"),
                        period = c("2023 Q3", "2023 Q4", "2024 Q1")))
  expect_equal(fc$time, c(2023.5, 2023.75, 2024))
  expect_equal(fc$history, unclass(homoskedastic$data), ignore_attr = TRUE)
  expect_null(fc$conditions)
  expect_output(print(fc), "Forecasts of 2 variables for 3 periods \\(2023 Q3 to 2024 Q1\\)")
  one <- small_fit(data = us_macro[, "GDPC1", drop = FALSE], lags = 1, draws = 1)
  expect_output(print(one), "1 variable, 1 lag,")
  expect_output(print(predict(one, horizon = 1)),
                "Forecasts of 1 variable for 1 period .* from 1 posterior draw\n")

  plain <- predict(small_fit(data = as.data.frame(us_macro[, 1:2]), draws = 5), horizon = 2)
  expect_identical(dimnames(plain$draws)$period, c("h1", "h2"))
  expect_null(plain$time)
})

test_that("with zero error covariance the paths run the VAR on from the last observations", {
  # The VAR recursion from the last `lags` observations, newest first.
  run_var <- function(A, data, lags, H) {
    N <- nrow(A)
    x <- as.vector(t(data[nrow(data) - seq_len(lags) + 1, , drop = FALSE]))
    path <- matrix(0, N, H)
    for (h in seq_len(H)) {
      path[, h] <- A[, seq_len(N * lags), drop = FALSE] %*% x + A[, N * lags + 1]
      x <- c(path[, h], x)[seq_len(N * lags)]
    }
    path
  }
  fits <- list(homoskedastic,
               small_fit(lags = 1, draws = 3, data = us_macro[, 1:3]),
               small_fit(lags = 1, draws = 3, data = us_macro[, 1, drop = FALSE]),
               small_fit(lags = 3, draws = 3, data = us_macro[, 1, drop = FALSE]))
  for (fit in fits) {
    fit$posterior$Sigma[] <- 0
    fc <- predict(fit, horizon = 4)
    for (s in c(1, 3)) {
      expect_equal(matrix(fc$draws[, , s], ncol = 4),
                   run_var(matrix(fit$posterior$A[, , s], ncol(fit$data)), fit$data, fit$lags, 4),
                   tolerance = 1e-12, label = sprintf("VAR(%d) of %d variables", fit$lags,
                                                      ncol(fit$data)))
    }
  }
})

test_that("forecasts are the native paths with the model's multipliers; same seed, same draws", {
  H <- 4
  # Homoskedastic: multipliers of one.
  set.seed(5)
  fc <- predict(homoskedastic, horizon = H)
  after <- .Random.seed
  set.seed(5)
  post <- homoskedastic$posterior
  native <- quend:::forecast_paths_native(post$Sigma, post$A, matrix(1, H, 100),
                                          last_lags(homoskedastic), matrix(1, H, 1),
                                          matrix(NaN, H, 2), H)
  expect_identical(as.vector(fc$draws), as.vector(native$forecasts))
  expect_identical(.Random.seed, after)

  # Volatility and Student-t: the multiplier paths are drawn first.
  set.seed(6)
  fc <- predict(volatility_t, horizon = H)
  set.seed(6)
  post <- volatility_t$posterior
  scale <- quend:::forecast_multipliers(volatility_t, H)
  native <- quend:::forecast_paths_native(post$Sigma, post$A, scale, last_lags(volatility_t),
                                          matrix(1, H, 1), matrix(NaN, H, 2), H)
  expect_identical(as.vector(fc$draws), as.vector(native$forecasts))

  set.seed(6)
  expect_identical(predict(volatility_t, horizon = H), fc)

  # Conditioned periods draw the free variables given the fixed ones.
  set.seed(7)
  fc <- predict(volatility_t, horizon = H, conditions = data.frame(FEDFUNDS = c(4, NA, 3, NA)))
  set.seed(7)
  scale <- quend:::forecast_multipliers(volatility_t, H)
  native <- quend:::forecast_paths_native(post$Sigma, post$A, scale, last_lags(volatility_t),
                                          matrix(1, H, 1), cbind(NaN, c(4, NaN, 3, NaN)), H)
  expect_identical(as.vector(fc$draws), as.vector(native$forecasts))
})

test_that("volatility multipliers continue log(sigma2_T) by the AR(1) of each draw", {
  H <- 6
  T <- ncol(homoskedastic$Y)
  # With innovations switched off the paths are exp(rho^i log(sigma2_T)).
  expected <- function(post) {
    exp(outer(seq_len(H), as.vector(post$rho), function(i, rho) rho^i) *
          rep(log(post$sigma2[T, ]), each = H))
  }
  # Non-centred: omega -> 0 with h rescaled, so that omega h stays log(sigma2).
  nc <- volatility_t
  nc$settings$student_t <- FALSE
  nc$posterior$omega[] <- 1e-10
  nc$posterior$h <- log(nc$posterior$sigma2) / 1e-10
  nc$posterior$last_h <- nc$posterior$h[T, ]
  expect_equal(quend:::forecast_multipliers(nc, H), expected(nc$posterior), tolerance = 1e-8)

  ce <- volatility_centred
  ce$posterior$sigma2v[] <- 0
  expect_equal(quend:::forecast_multipliers(ce, H), expected(ce$posterior), tolerance = 1e-12)

  # Homoskedastic normal errors: ones, and no random number is taken.
  set.seed(1)
  before <- .Random.seed
  expect_identical(quend:::forecast_multipliers(homoskedastic, H), matrix(1, H, 100))
  expect_identical(.Random.seed, before)
})

test_that("Student-t errors multiply the volatility by latent scales drawn after it", {
  H <- 5
  volatility_only <- volatility_t
  volatility_only$settings$student_t <- FALSE
  t_only <- volatility_t
  t_only$settings$stochastic_volatility <- FALSE
  df <- volatility_t$posterior$df

  set.seed(9)
  both <- quend:::forecast_multipliers(volatility_t, H)
  set.seed(9)
  volatility <- quend:::forecast_multipliers(volatility_only, H)
  expect_identical(both, volatility * quend:::forecast_lambda_native(df, H))

  set.seed(9)
  scales <- quend:::forecast_multipliers(t_only, H)
  set.seed(9)
  expect_identical(scales, quend:::forecast_lambda_native(df, H))
})

test_that("conditioning values fix their variable at their periods and leave the rest free", {
  cases <- list(
    data.frame(FEDFUNDS = c(4, NA, 3)),
    matrix(c(4, NA, 3), dimnames = list(NULL, "FEDFUNDS")),
    # Every variable fixed in the first period, GDPC1 in the last.
    cbind(FEDFUNDS = c(4, NA, 3), GDPC1 = c(0.5, NA, -1))
  )
  for (conditions in cases) {
    fc <- predict(volatility_t, horizon = 3, conditions = conditions)
    given <- as.matrix(conditions)
    for (v in colnames(given)) {
      for (h in 1:3) {
        if (is.na(given[h, v])) {
          expect_gt(stats::sd(fc$draws[v, h, ]), 0)
        } else {
          expect_true(all(fc$draws[v, h, ] == given[h, v]))
        }
      }
      expect_identical(unname(fc$conditions[, v]), unname(given[, v]))
    }
    expect_true(all(is.na(fc$conditions[, setdiff(c("GDPC1", "FEDFUNDS"), colnames(given))])))
    expect_gt(stats::sd(fc$draws["GDPC1", 2, ]), 0)
  }
  expect_output(print(fc), "Conditional on 2 values of GDPC1, 2 values of FEDFUNDS")
})

test_that("bad arguments give clear errors", {
  fit <- homoskedastic
  cases <- list(
    list(quote(predict(fit, horizon = 0)), "`horizon` must be a positive whole number, not 0"),
    list(quote(predict(fit, horizon = 2.5)), "`horizon` must be a positive whole number"),
    list(quote(predict(fit, horizon = "4")), "`horizon` must be a positive whole number"),
    list(quote(predict(fit, exogenous = matrix(1, 8, 1))), "`exogenous` must be NULL"),
    list(quote(predict(fit, probability = 1.2)), "`probability` must be a vector of probabilities"),
    list(quote(predict(fit, horizons = 4)), "Unused argument: horizons"),
    list(quote(predict(fit, n.ahead = 12)),
         "`n.ahead` is not an argument of `predict\\(\\)`: the horizon is `horizon`, as in `horizon = 12`"),
    list(quote(predict(fit, 4, ci = 0.95)), "the coverage of the bands is `probability`"),
    # The value is not evaluated to point to the name.
    list(quote(predict(fit, n.ahead = not_defined)), "as in `horizon = ...`"),
    list(quote(predict(fit, 2, conditions = data.frame(GDP = 1:2))),
         'not variables of the model: "GDP".\nThe variables are "GDPC1", "FEDFUNDS"'),
    list(quote(predict(fit, 2, conditions = data.frame(GDPC1 = 1:3))),
         "`conditions` must have one row per forecast period \\(2\\), not 3"),
    list(quote(predict(fit, 2, conditions = matrix(1, 2, 1))), "`conditions` must have column names"),
    list(quote(predict(fit, 2, conditions = cbind(GDPC1 = 1:2, GDPC1 = 1:2))),
         'names a variable more than once: "GDPC1"'),
    list(quote(predict(fit, 2, conditions = cbind(GDPC1 = c(1, Inf)))), "finite values or NA"),
    list(quote(predict(fit, 2, conditions = data.frame(GDPC1 = c("a", "b")))), "numeric columns"),
    list(quote(predict(fit, 2, conditions = c(GDPC1 = 1, FEDFUNDS = 2))),
         "`conditions` must be a numeric matrix or data frame, not a numeric of length 2")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("the summary gives ordered quantiles of every variable and period", {
  fc <- predict(volatility_t, horizon = 4, conditions = data.frame(FEDFUNDS = c(NA, 2, NA, NA)))
  s <- summary(fc)
  expect_identical(names(s), c("variable", "period", "horizon", "time", "mean", "median",
                               "5%", "16%", "84%", "95%"))
  expect_identical(s$variable, rep(c("GDPC1", "FEDFUNDS"), each = 4))
  expect_identical(s$horizon, rep(1:4, 2))
  expect_equal(s$mean, as.vector(t(rowMeans(fc$draws, dims = 2))))
  expect_equal(s$median[1:4], unname(apply(fc$draws["GDPC1", , ], 1, stats::median)))
  bounds <- as.matrix(s[c("5%", "16%", "median", "84%", "95%")])
  expect_true(all(apply(bounds, 1, diff) >= 0))
  expect_true(all(apply(bounds, 1, diff)[, 1:4] > 0))
  expect_equal(unname(bounds[6, ]), rep(2, 5))

  narrow <- summary(fc, probability = 0.5)
  expect_identical(names(narrow)[7:8], c("25%", "75%"))
  expect_error(summary(fc, probability = 0), "`probability` must be")
})

test_that("fan charts draw into a device and restore the graphical parameters", {
  fc <- predict(volatility_t, horizon = 4, conditions = data.frame(FEDFUNDS = c(NA, 2, NA, NA)))
  plain <- predict(small_fit(data = as.data.frame(us_macro[, 1:3]), lags = 1, draws = 5), 2)
  local_png_device()
  before <- graphics::par(c("mfrow", "mar"))
  expect_identical(plot(fc), fc)
  plot(fc, variables = "FEDFUNDS", history = 10, probability = c(0.5, 0.8, 0.95))
  plot(plain)
  expect_identical(graphics::par(c("mfrow", "mar")), before)
  expect_error(plot(fc, variables = c("GDPC1", "CPI")), 'not in the forecast: "CPI"')
  expect_error(plot(fc, history = 0), "`history` must be a positive whole number")
  expect_identical(graphics::par(c("mfrow", "mar")), before)
})

test_that("fan charts take titles, labels, units, colours and graphical parameters", {
  fc <- predict(volatility_t, horizon = 4, conditions = data.frame(FEDFUNDS = c(NA, 2, NA, NA)))
  local_png_device()
  before <- graphics::par(c("mfrow", "mar", "oma"))
  # The arguments each panel is drawn with.
  calls <- new.env()
  suppressMessages(trace("plot", bquote(assign("drawn", c(.(calls)$drawn, list(list(x, ...))),
                                               envir = .(calls))),
                         where = asNamespace("graphics"), print = FALSE))
  on.exit(suppressMessages(untrace("plot", where = asNamespace("graphics"))), add = TRUE)
  panels <- function() {
    # The call of the method itself is traced too.
    drawn <- Filter(function(call) !inherits(call[[1]], "quend_forecast"), calls$drawn)
    calls$drawn <- NULL
    drawn
  }
  plot(fc, labels = c(GDPC1 = "Real GDP growth"), units = c(FEDFUNDS = "percent"),
       col = "darkorange", las = 1, cex.main = 0.9)
  drawn <- panels()
  expect_identical(vapply(drawn, `[[`, "", "main"), c("Real GDP growth", "FEDFUNDS"))
  expect_identical(vapply(drawn, `[[`, "", "ylab"), c("", "percent"))
  expect_identical(drawn[[1]]$las, 1)
  plot(fc, main = c("a", "b"), ylab = "level", legend = FALSE)
  drawn <- panels()
  expect_identical(vapply(drawn, `[[`, "", "main"), c("a", "b"))
  expect_identical(vapply(drawn, `[[`, "", "ylab"), c("level", "level"))
  # Quarterly `ts` data are drawn on a calendar axis.
  expect_s3_class(drawn[[1]][[1]], "Date")
  expect_identical(graphics::par(c("mfrow", "mar", "oma")), before)
  expect_error(plot(fc, main = c("a", "b", "c")), "`main` must be one title or one per variable")
  expect_error(plot(fc, units = c("a", "b")), "`units` must be named by variable")
})

test_that("the ggplot2 fan chart has a facet per variable and the bands", {
  skip_if_not_installed("ggplot2")
  fc <- predict(homoskedastic, horizon = 3)
  p <- ggplot2::autoplot(fc, labels = c(GDPC1 = "GDP"), history = 8)
  expect_s3_class(p, "ggplot")
  built <- ggplot2::ggplot_build(p)
  expect_identical(levels(built$layout$layout$variable), c("GDP", "FEDFUNDS"))
  ribbons <- built$data[[1]]
  # Two bands of the two variables, each from the last observation over 3 periods.
  expect_identical(nrow(ribbons), 2L * 2L * 4L)
})
