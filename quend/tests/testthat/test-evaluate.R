# Forecast evaluation: the scores, the loop over origins and the comparison
# of models.
y <- us_macro[, c("GDPC1", "FEDFUNDS")]

test_that("log scores and CRPS of draws from a known normal match their closed forms", {
  set.seed(21)
  S <- 4000
  mu <- 0.7
  sd <- 1.6
  crps_normal <- function(y) {
    z <- (y - mu) / sd
    sd * (z * (2 * stats::pnorm(z) - 1) + 2 * stats::dnorm(z) - 1 / sqrt(pi))
  }
  for (y_obs in c(mu, mu + 2.5 * sd)) {
    x <- stats::rnorm(S, mu, sd)
    # CRPS: the mean of |X - y| - |X - X'| / 2 over pairs; its Monte Carlo
    # error is below that of the mean of |X - y| plus that of |X - X'|.
    se <- (stats::sd(abs(x - y_obs)) + stats::sd(abs(x - sample(x)))) / sqrt(S)
    expect_mc_close(quend:::crps_draws(y_obs, x), crps_normal(y_obs), se, label = "CRPS")
    truth <- stats::dnorm(y_obs, mu, sd, log = TRUE)
    # Mixture of normals N(x_s, v) that together make N(mu, sd^2).
    inner <- 0.5 * sd^2
    centres <- stats::rnorm(S, mu, sqrt(sd^2 - inner))
    dens <- stats::dnorm(y_obs, centres, sqrt(inner))
    expect_mc_close(quend:::log_score_mixture(y_obs, centres, rep(inner, S)), truth,
                    stats::sd(dens) / mean(dens) / sqrt(S), label = "mixture log score")
    # A Gaussian kernel of bandwidth b on normal draws estimates the density
    # of N(mu, sd^2 + b^2).
    b <- stats::bw.nrd0(x)
    kernel <- stats::dnorm(y_obs, x, b)
    expect_mc_close(quend:::log_score_kernel(y_obs, x),
                    stats::dnorm(y_obs, mu, sqrt(sd^2 + b^2), log = TRUE),
                    stats::sd(kernel) / mean(kernel) / sqrt(S), label = "kernel log score")
  }
})

test_that("the period variances given the path are the diagonals of the native covariances", {
  fit <- small_fit(stochastic_volatility = TRUE, student_t = TRUE, draws = 20)
  paths <- quend:::simulate_paths(fit, 3)
  variances <- quend:::step_variances(fit$posterior$Sigma, paths$scale)
  # The covariances do not depend on where the paths start.
  native <- quend:::forecast_paths_native(fit$posterior$Sigma, fit$posterior$A, paths$scale,
                                          rep(0, dim(fit$posterior$A)[2]), matrix(NA, 1, 1),
                                          paths$conditions, 3)
  for (s in c(1, 20)) {
    expect_equal(variances[, , s], apply(native$forecast_cov[[s]], 3, diag))
  }
})

test_that("evaluation scores the realised values at every origin and horizon", {
  set.seed(5)
  ev <- evaluate_forecasts(y, origins = 3, horizon = 2, lags = 1, draws = 50, burn_in = 20,
                           stochastic_volatility = FALSE, student_t = FALSE)
  n <- nrow(y)
  s <- ev$scores
  expect_identical(ev$origins, c(n - 3L, n - 2L, n - 1L))
  # The last origin has only its next period to score.
  expect_identical(nrow(s), 10L)
  expect_identical(unique(s$period), c("2022 Q3", "2022 Q4", "2023 Q1"))
  expect_equal(s$observed, y[cbind(s$origin + s$horizon, match(s$variable, colnames(y)))])
  table <- summary(ev)
  expect_identical(names(table), c("variable", "horizon", "origins", "rmsfe", "mae", "lps",
                                   "crps", "coverage_68", "coverage_90"))
  expect_identical(table$origins, c(3L, 2L, 3L, 2L))
  first <- s[s$variable == "GDPC1" & s$horizon == 1, ]
  expect_equal(table$rmsfe[1], sqrt(mean((first$observed - first$mean)^2)))
  expect_equal(table$coverage_90[1], mean(first$inside_90))
  expect_output(print(ev), "homoskedastic VAR\\(1\\): 3 origins \\(2022 Q3 to 2023 Q1\\)")

  rolling <- evaluate_forecasts(y, origins = c(200, 240), horizon = 1, window = "rolling",
                                lags = 1, draws = 20, burn_in = 5, density = "kernel")
  expect_identical(rolling$window_size, 200L)
  expect_identical(rolling$label, "stochastic volatility, Student-t")

  cases <- list(
    list(quote(evaluate_forecasts(y, origins = 300)), "`origins` must be at most 251 for 257 observations and 4 lags"),
    list(quote(evaluate_forecasts(y, origins = c(2, 100))), "`origins` must be one count"),
    list(quote(evaluate_forecasts(y, 2, lag = 2)), "Unused argument: lag"),
    list(quote(evaluate_forecasts(y, 2, 1, "expanding", NULL, 0.9, "mixture", 2)),
         "must be named"),
    list(quote(evaluate_forecasts(y, 2, window = "moving")), "'arg' should be one of")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("evaluation with exogenous variables and a prior rebuilt at every origin", {
  covid <- ts(cbind(covid_q2 = time(y) == 2020.25) * 1, start = start(y), frequency = 4)
  origins <- which(abs(time(y) - 2020) < 0.01) + 0:1   # 2020 Q1 and Q2
  set.seed(6)
  ev <- evaluate_forecasts(y, origins = origins, horizon = 1, exogenous = covid, lags = 1,
                           draws = 200, burn_in = 20, stochastic_volatility = FALSE,
                           student_t = FALSE, prior = list(shrinkage = "auto"))
  # 2020 Q2 is forecast with the dummy on, whose coefficient the 2020 Q1
  # sample cannot know: its prior is loose, so the forecast is far off.
  q2 <- ev$scores[ev$scores$period == "2020 Q1" & ev$scores$variable == "GDPC1", ]
  expect_gt(abs(q2$mean - q2$observed), 3)
})

test_that("evaluations are the same under sequential and multisession plans", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  run <- function() {
    set.seed(7)
    evaluate_forecasts(y, origins = 2, horizon = 2, lags = 1, draws = 30, burn_in = 10)$scores
  }
  sequential <- run()
  future::plan(future::multisession, workers = 2)
  expect_identical(run(), sequential)
})

test_that("comparisons are relative to the homoskedastic benchmark, by default", {
  set.seed(8)
  evaluate <- function(horizon = 2, ...) {
    evaluate_forecasts(y, origins = 2, horizon = horizon, lags = 1, draws = 30, burn_in = 10,
                       ...)
  }
  t_errors <- evaluate(stochastic_volatility = FALSE)
  normal <- evaluate(stochastic_volatility = FALSE, student_t = FALSE)
  cmp <- compare_forecasts(t_errors, normal)
  expect_identical(cmp$benchmark, "homoskedastic")
  expect_identical(cmp$models, c("Student-t", "homoskedastic"))
  table <- summary(cmp)
  base <- table[table$model == "homoskedastic", ]
  other <- table[table$model == "Student-t", ]
  expect_equal(base$relative_rmsfe, rep(1, 4))
  expect_equal(base$lps_difference, rep(0, 4))
  expect_equal(other$relative_crps, other$crps / base$crps)
  expect_equal(other$lps_difference, summary(t_errors)$lps - summary(normal)$lps)
  expect_output(print(cmp), "RMSFE relative to homoskedastic, by horizon")
  expect_identical(compare_forecasts(list(a = t_errors, b = normal), benchmark = "a")$benchmark,
                   "a")

  local_png_device()
  before <- graphics::par(c("mfrow", "mar", "oma"))
  expect_identical(plot(cmp, metric = c("rmsfe", "crps"), variables = "GDPC1"), cmp)
  plot(normal, metric = "lps", labels = c(GDPC1 = "GDP"))
  expect_identical(graphics::par(c("mfrow", "mar", "oma")), before)
  expect_error(plot(cmp, metric = "brier"), '`metric` must name scores among "rmsfe"')
  expect_error(plot(cmp, variables = "CPI"), 'not evaluated: "CPI"')

  expect_error(compare_forecasts(t_errors, evaluate(horizon = 1)),
               "must be evaluated at the same origins, horizon and variables")
  expect_error(compare_forecasts(t_errors, normal, benchmark = "x"), "`benchmark` must be one of")
  expect_error(compare_forecasts(summary(normal)), "must be evaluations")
})
