set.seed(20240602)
homoskedastic <- small_fit()
volatility_t <- small_fit(stochastic_volatility = TRUE, student_t = TRUE)

test_that("residuals are Y - A_s X per draw, named by variable and date", {
  fit <- homoskedastic
  u <- residuals(fit)
  expect_identical(dim(u), c(2L, ncol(fit$Y), 100L))
  expect_identical(dimnames(u)$variable, c("GDPC1", "FEDFUNDS"))
  # Two lags: the first period of the sample is the third observation.
  expect_identical(dimnames(u)$period[1:2], c("1959 Q4", "1960 Q1"))
  for (s in c(1, 64)) {
    expect_equal(unname(u[, , s]), unname(fit$Y - fit$posterior$A[, , s] %*% fit$X),
                 tolerance = 1e-12)
  }

  mean_u <- residuals(fit, type = "mean")
  expect_s3_class(mean_u, "ts")
  expect_identical(stats::tsp(mean_u), c(1959.75, 2023.25, 4))
  expect_equal(unclass(mean_u), t(rowMeans(u, dims = 2)), ignore_attr = TRUE,
               tolerance = 1e-12)
  expect_identical(colnames(mean_u), c("GDPC1", "FEDFUNDS"))
})

test_that("fitted draws are A_s x_t plus errors of covariance w_ts Sigma_s, w the model's multipliers", {
  for (fit in list(homoskedastic, volatility_t)) {
    post <- fit$posterior
    simulated <- fitted(fit)
    expect_identical(dim(simulated), dim(residuals(fit)))
    expect_identical(dimnames(simulated), dimnames(residuals(fit)))
    w <- if (fit$settings$student_t) post$lambda * post$sigma2 else matrix(1, ncol(fit$Y), 100)
    # Errors standardised by the draw's Cholesky factor and multiplier are N(0, 1).
    z <- vapply(seq_len(100), function(s) {
      e <- simulated[, , s] - post$A[, , s] %*% fit$X
      forwardsolve(t(chol(post$Sigma[, , s])), e) / rep(sqrt(w[, s]), each = 2)
    }, matrix(0, 2, ncol(fit$Y)))
    n <- length(z)
    label <- if (fit$settings$stochastic_volatility) "volatility and t" else "homoskedastic"
    expect_mc_close(mean(z), 0, 1 / sqrt(n), label = label)
    expect_mc_close(mean(z^2), 1, sqrt(2 / n), label = label)
    expect_mc_close(mean(z[1, , ] * z[2, , ]), 0, 1 / sqrt(n / 2), label = label)
  }

  mean_fit <- fitted(homoskedastic, type = "mean")
  expect_equal(unclass(mean_fit),
               t(rowMeans(homoskedastic$posterior$A, dims = 2) %*% homoskedastic$X),
               ignore_attr = TRUE, tolerance = 1e-12)
  set.seed(3)
  before <- .Random.seed
  fitted(homoskedastic, type = "mean")
  expect_identical(.Random.seed, before)
})

test_that("sample periods of data without dates are the row names or numbers", {
  data <- as.data.frame(us_macro[1:60, c("GDPC1", "FEDFUNDS")])
  expect_identical(dimnames(residuals(small_fit(data = data, draws = 2)))$period,
                   as.character(3:60))
  rownames(data) <- sprintf("obs%02d", 1:60)
  fit <- small_fit(data = data, draws = 2)
  expect_identical(dimnames(fitted(fit))$period, sprintf("obs%02d", 3:60))
  expect_identical(rownames(fitted(fit, type = "mean")), sprintf("obs%02d", 3:60))
  expect_error(fitted(fit, type = "median"), "should be one of")
})

# A model without dynamics: the shares are those of the impact responses,
# the same at every horizon.
static_model <- function(Sigma) {
  N <- dim(Sigma)[1]
  variables <- c("a", "b")[seq_len(N)]
  structure(list(posterior = list(A = array(0, c(N, N + 1, dim(Sigma)[3])), Sigma = Sigma),
                 Y = matrix(0, N, 5, dimnames = list(variables, NULL)), lags = 1),
            class = "quend_bvar")
}

test_that("variance decompositions average the shares of the draws, which sum to 100", {
  # Impact shares: variable 2 owes Sigma_12^2 / (Sigma_11 Sigma_22) = 18% to
  # shock 1 in the first draw and none in the second.
  Sigma <- array(c(1, 0.6, 0.6, 2, diag(c(1, 3))), c(2, 2, 2))
  fevd <- variance_decomposition(static_model(Sigma), horizon = 3)
  expect_s3_class(fevd, "quend_fevd")
  expect_identical(dimnames(fevd$shares),
                   list(variable = c("a", "b"), shock = c("a", "b"), horizon = c("0", "1", "2", "3")))
  for (h in 1:4) expect_equal(unname(fevd$shares[, , h]), matrix(c(100, 9, 0, 91), 2))
  expect_identical(fevd$draws, 2L)

  fit <- variance_decomposition(homoskedastic, horizon = 6)
  expect_identical(dim(fit$shares), c(2L, 2L, 7L))
  expect_equal(apply(fit$shares, c(1, 3), sum), matrix(100, 2, 7, dimnames = list(
    variable = c("GDPC1", "FEDFUNDS"), horizon = as.character(0:6))))
  expect_equal(fit$shares["GDPC1", , "0"], c(GDPC1 = 100, FEDFUNDS = 0))
  expect_true(all(fit$shares >= 0))

  expect_output(print(fit), "Horizon 0 \\(impact\\):.*Horizon 4:.*Horizon 6:")
  expect_output(print(fit, horizons = 2), "Horizon 2:")
  expect_error(print(fit, horizons = 7), "`horizons` must be whole numbers from 0 to 6")
  expect_error(variance_decomposition(homoskedastic, horizon = -1), "`horizon` must be a whole number")
  expect_error(variance_decomposition(list()), "`object` must be a model from `estimate_bvar\\(\\)`")
})
