set.seed(20240602)
homoskedastic <- small_fit()
volatility_t <- small_fit(stochastic_volatility = TRUE, student_t = TRUE)

test_that("residuals are Y - A_s X per draw, periods in rows, named by date and variable", {
  fit <- homoskedastic
  u <- residuals(fit, type = "draws")
  expect_identical(dim(u), c(ncol(fit$Y), 2L, 100L))
  expect_identical(dimnames(u)$variable, c("GDPC1", "FEDFUNDS"))
  # Two lags: the first period of the sample is the third observation.
  expect_identical(dimnames(u)$period[1:2], c("1959 Q4", "1960 Q1"))
  for (s in c(1, 64)) {
    expect_equal(unname(u[, , s]), unname(t(fit$Y - fit$posterior$A[, , s] %*% fit$X)),
                 tolerance = 1e-12)
  }

  mean_u <- residuals(fit)
  expect_s3_class(mean_u, "ts")
  expect_identical(stats::tsp(mean_u), c(1959.75, 2023.25, 4))
  expect_equal(unclass(mean_u), rowMeans(u, dims = 2), ignore_attr = TRUE, tolerance = 1e-12)
  expect_identical(colnames(mean_u), c("GDPC1", "FEDFUNDS"))
})

test_that("fitted values are the conditional means A_s x_t, in the orientation of the data", {
  fit <- volatility_t
  observed <- t(fit$Y)
  draws <- fitted(fit, type = "draws")
  expect_identical(dim(draws), c(ncol(fit$Y), 2L, 100L))
  expect_identical(dimnames(draws), dimnames(residuals(fit, type = "draws")))
  # Fitted values and residuals add up to the data in every draw and on average.
  expect_equal(draws + residuals(fit, type = "draws"), array(observed, dim(draws)),
               ignore_attr = TRUE, tolerance = 1e-12)
  expect_equal(unclass(fitted(fit) + residuals(fit)), observed, ignore_attr = TRUE,
               tolerance = 1e-12)
  expect_equal(unclass(fitted(fit)), rowMeans(draws, dims = 2), ignore_attr = TRUE,
               tolerance = 1e-12)
  expect_identical(stats::tsp(fitted(fit)), stats::tsp(residuals(fit)))

  bands <- fitted(fit, type = "quantiles", probability = c(0.9, 0.5))
  expect_identical(dimnames(bands)[1:2], dimnames(draws)[1:2])
  expect_identical(dimnames(bands)$statistic, c("median", "5%", "25%", "75%", "95%"))
  expect_equal(bands["2000 Q1", "FEDFUNDS", ],
               quantile(draws["2000 Q1", "FEDFUNDS", ], c(0.5, 0.05, 0.25, 0.75, 0.95)),
               ignore_attr = TRUE)
  u_bands <- residuals(fit, type = "quantiles")
  expect_identical(dimnames(u_bands)$statistic, c("median", "16%", "84%"))
  expect_true(all(u_bands[, , "16%"] <= u_bands[, , "median"] &
                    u_bands[, , "median"] <= u_bands[, , "84%"]))

  # None of these draws random numbers.
  set.seed(3)
  before <- .Random.seed
  fitted(fit)
  fitted(fit, type = "quantiles")
  residuals(fit, type = "draws")
  expect_identical(.Random.seed, before)
})

test_that("predictive fitted draws are A_s x_t plus errors of covariance w_ts Sigma_s, w the model's multipliers", {
  for (fit in list(homoskedastic, volatility_t)) {
    post <- fit$posterior
    simulated <- fitted(fit, type = "predictive")
    expect_identical(dimnames(simulated), dimnames(residuals(fit, type = "draws")))
    w <- if (fit$settings$student_t) post$lambda * post$sigma2 else matrix(1, ncol(fit$Y), 100)
    # Errors standardised by the draw's Cholesky factor and multiplier are N(0, 1).
    z <- vapply(seq_len(100), function(s) {
      e <- t(simulated[, , s]) - post$A[, , s] %*% fit$X
      forwardsolve(t(chol(post$Sigma[, , s])), e) / rep(sqrt(w[, s]), each = 2)
    }, matrix(0, 2, ncol(fit$Y)))
    n <- length(z)
    label <- if (fit$settings$stochastic_volatility) "volatility and t" else "homoskedastic"
    expect_mc_close(mean(z), 0, 1 / sqrt(n), label = label)
    expect_mc_close(mean(z^2), 1, sqrt(2 / n), label = label)
    expect_mc_close(mean(z[1, , ] * z[2, , ]), 0, 1 / sqrt(n / 2), label = label)
  }

  mean_fit <- fitted(homoskedastic)
  expect_equal(unclass(mean_fit),
               t(rowMeans(homoskedastic$posterior$A, dims = 2) %*% homoskedastic$X),
               ignore_attr = TRUE, tolerance = 1e-12)
})

test_that("sample periods of data without a time are the dates, row names or numbers", {
  data <- as.data.frame(us_macro[1:60, c("GDPC1", "FEDFUNDS")])
  expect_identical(dimnames(residuals(small_fit(data = data, draws = 2), type = "draws"))$period,
                   as.character(3:60))
  rownames(data) <- sprintf("obs%02d", 1:60)
  fit <- small_fit(data = data, draws = 2)
  expect_identical(dimnames(fitted(fit, type = "predictive"))$period, sprintf("obs%02d", 3:60))
  expect_identical(rownames(fitted(fit)), sprintf("obs%02d", 3:60))
  dated <- cbind(date = seq(as.Date("1959-01-01"), by = "quarter", length.out = 60), data)
  expect_identical(rownames(residuals(small_fit(data = dated, draws = 2)))[1:2],
                   c("1959-07-01", "1959-10-01"))
  expect_error(fitted(fit, type = "median"), "should be one of")
  expect_error(residuals(fit, type = "predictive"), "should be one of")
  expect_error(fitted(fit, type = "quantiles", probability = 68), "`probability` must be")
})
