paths <- function(Sigma, A, scale, x_T, horizon, exogenous = matrix(NA, 1, 1),
                  cond = matrix(NA, max(horizon, 1), dim(Sigma)[1])) {
  quend:::forecast_paths_native(Sigma, A, scale, x_T, exogenous, cond, horizon)
}

message_of <- function(expr) tryCatch({ expr; NA_character_ }, error = conditionMessage)

# Each step moves the lags (the whole blocks of N before the exogenous
# values) down one block with the new values on top and, with exogenous
# values, puts that step's row in the last d regressors; fewer than N
# further entries (a constant) stay put.
expected_means <- function(A, x_T, horizon, exogenous = NULL) {
  N <- nrow(A)
  K <- ncol(A)
  x <- x_T
  d <- if (is.null(exogenous)) 0 else ncol(exogenous)
  lags <- N * ((K - d) %/% N)
  means <- matrix(0, N, horizon)
  for (h in seq_len(horizon)) {
    if (d > 0) x[(K - d + 1):K] <- exogenous[h, ]
    means[, h] <- A %*% x
    x[1:lags] <- c(means[, h], x[seq_len(lags - N)])
  }
  means
}

# A stationary VAR(1) with a constant in two variables.
var1 <- list(A = cbind(matrix(c(0.5, 0.2, -0.3, 0.4), 2), c(1, -1)),
             Sigma = matrix(c(1, 0.6, 0.6, 2), 2),
             x_T = c(1.5, -0.5, 1))

test_that("with a zero covariance the paths follow A step by step", {
  A2 <- cbind(matrix(c(0.5, 0.2, -0.3, 0.4), 2), matrix(c(0.1, 0, 0.2, -0.1), 2), c(1, -1))
  cases <- list(
    list("VAR(1) with a constant", var1$A, var1$x_T),
    list("VAR(1) without a constant", var1$A[, 1:2], var1$x_T[1:2]),
    # y_T moves to the lag-2 entries after the first step, and so on.
    list("VAR(2) with a constant", A2, c(1.5, -0.5, 0.7, 0.3, 1))
  )
  for (case in cases) {
    A <- case[[2]]
    A_draws <- array(c(A, 0.5 * A), c(dim(A), 2))
    out <- paths(array(0, c(2, 2, 2)), A_draws, matrix(1, 4, 2), case[[3]], 4)
    expect_identical(out$forecasts, out$forecast_mean, label = case[[1]])
    expect_equal(out$forecasts[, , 1], expected_means(A, case[[3]], 4), tolerance = 1e-12,
                 label = case[[1]])
    expect_equal(out$forecasts[, , 2], expected_means(0.5 * A, case[[3]], 4), tolerance = 1e-12,
                 label = case[[1]])
  }
})

test_that("exogenous values replace the last regressors unless any of them is not finite", {
  # Regressors: lag 1 of two variables, a constant, then two exogenous ones.
  A <- cbind(matrix(c(0.5, 0.2, -0.3, 0.4), 2), c(1, -1), matrix(c(2, 0, 0, -3), 2))
  x_T <- c(1.5, -0.5, 1, 10, 20)
  future <- matrix(c(0.1, 0.2, 0.3, -1, -2, -3), 3, 2)
  cases <- list(
    list("finite values", future, expected_means(A, x_T, 3, future)),
    list("one NaN: x_T is carried along", replace(future, 5, NaN), expected_means(A, x_T, 3)),
    list("no columns: nothing to replace", matrix(0, 3, 0), expected_means(A, x_T, 3))
  )
  for (case in cases) {
    out <- paths(array(0, c(2, 2, 1)), array(A, c(2, 5, 1)), matrix(1, 3, 1), x_T, 3,
                 exogenous = case[[2]])
    expect_equal(out$forecast_mean[, , 1], case[[3]], tolerance = 1e-12, label = case[[1]])
  }
})

test_that("the paths have the predictive moments of a VAR(1)", {
  # Multipliers 2 and 0.5: step 1 has covariance 2 Sigma, step 2
  # 2 A1 Sigma A1' + 0.5 Sigma; the means are A x_T and A1 (A x_T) + c.
  S <- 20000
  A1 <- var1$A[, 1:2]
  set.seed(21)
  out <- paths(array(var1$Sigma, c(2, 2, S)), array(var1$A, c(2, 3, S)),
               matrix(c(2, 0.5), 2, S), var1$x_T, 2)
  mean1 <- var1$A %*% var1$x_T
  truth <- list(list(mean1, 2 * var1$Sigma),
                list(A1 %*% mean1 + var1$A[, 3], 2 * A1 %*% var1$Sigma %*% t(A1) + 0.5 * var1$Sigma))
  for (h in 1:2) {
    y <- t(out$forecasts[, h, ])
    expect_mc_close(colMeans(y), truth[[h]][[1]], sqrt(diag(truth[[h]][[2]]) / S),
                    label = sprintf("mean at step %d", h))
    expect_mc_close(cov(y), truth[[h]][[2]], normal_cov_se(truth[[h]][[2]], S),
                    label = sprintf("covariance at step %d", h))
  }
  expect_equal(out$forecast_mean[, 1, 1], as.vector(mean1))
  expect_identical(out$forecast_cov[[S]][, , 2], 0.5 * var1$Sigma)
})

test_that("a conditioning value fixes its variable and the other is drawn given it", {
  # Step 1 fixes variable 2 at 3, step 2 is free, step 3 fixes variable 1 at 0.
  S <- 20000
  cond <- rbind(c(NA, 3), c(NA, NA), c(0, NaN))
  set.seed(22)
  out <- paths(array(var1$Sigma, c(2, 2, S)), array(var1$A, c(2, 3, S)), matrix(2, 3, S),
               var1$x_T, 3, cond = cond)
  expect_true(all(out$forecasts[2, 1, ] == 3))
  expect_true(all(out$forecasts[1, 3, ] == 0))
  # The next mean is computed from the conditioned values.
  expect_equal(out$forecast_mean[, 2, ], var1$A %*% rbind(out$forecasts[, 1, ], 1),
               tolerance = 1e-12)
  # Given y2 = 3, y1 ~ N(mu1 + O12 / O22 (3 - mu2), O11 - O12^2 / O22), O = 2 Sigma.
  mu <- var1$A %*% var1$x_T
  O <- 2 * var1$Sigma
  y1 <- out$forecasts[1, 1, ]
  cond_var <- O[1, 1] - O[1, 2]^2 / O[2, 2]
  expect_mc_close(mean(y1), mu[1] + O[1, 2] / O[2, 2] * (3 - mu[2]), sqrt(cond_var / S))
  expect_mc_close(var(y1), cond_var, cond_var * sqrt(2 / S))
})

test_that("unconditional steps take N normals each, draws outer and steps inner", {
  # With A = 0 and Sigma = I every step is its N normals, so the paths are the
  # columns of one 2 x (H S) normal fill, and the generator ends where it does.
  set.seed(23)
  out <- paths(array(diag(2), c(2, 2, 3)), array(0, c(2, 3, 3)), matrix(1, 4, 3), c(0, 0, 1), 4)
  after <- .Random.seed
  set.seed(23)
  z <- rmatnorm(matrix(0, 2, 12), diag(2), diag(12))
  expect_identical(after, .Random.seed)
  expect_identical(out$forecasts, array(z, c(2, 4, 3)))
})

test_that("the same seed gives the same paths, conditional steps included", {
  cond <- rbind(c(NA, 3), c(NA, NA), c(0, NA))
  run <- function() {
    set.seed(24)
    paths(array(var1$Sigma, c(2, 2, 5)), array(var1$A, c(2, 3, 5)), matrix(1.5, 3, 5),
          var1$x_T, 3, cond = cond)
  }
  expect_identical(run(), run())
})

test_that("horizon 0 and S = 0 give empty results of the right shape", {
  set.seed(25)
  before <- .Random.seed
  none <- paths(array(var1$Sigma, c(2, 2, 3)), array(var1$A, c(2, 3, 3)), matrix(1, 1, 3),
                var1$x_T, 0)
  expect_identical(.Random.seed, before)
  expect_identical(dim(none$forecasts), c(2L, 0L, 3L))
  expect_identical(dim(none$forecast_mean), c(2L, 0L, 3L))
  expect_identical(dim(none$forecast_cov), c(3L, 1L))
  expect_true(all(vapply(none$forecast_cov, function(a) identical(dim(a), c(0L, 0L, 0L)), NA)))

  empty <- paths(array(0, c(2, 2, 0)), array(0, c(2, 3, 0)), matrix(1, 2, 0), var1$x_T, 2)
  expect_identical(dim(empty$forecasts), c(2L, 2L, 0L))
  expect_length(empty$forecast_cov, 0)
  expect_identical(names(empty), c("forecasts", "forecast_mean", "forecast_cov"))
})

test_that("inconsistent inputs fail with Armadillo's messages", {
  Sigma <- array(var1$Sigma, c(2, 2, 2))
  A <- array(var1$A, c(2, 3, 2))
  scale <- matrix(1, 3, 2)
  cases <- list(
    list(quote(paths(Sigma, A, scale, c(1, 2), 3)),
         "Col::rows(): indices out of bounds or incorrectly used"),
    list(quote(paths(Sigma, A, scale, var1$x_T, 3, exogenous = matrix(0, 0, 1))),
         "Mat::row(): index out of bounds"),
    list(quote(paths(Sigma, array(cbind(var1$A, 0.5), c(2, 4, 2)), scale, c(var1$x_T, 0), 3,
                     exogenous = matrix(1, 2, 1))),
         "Mat::row(): index out of bounds"),
    list(quote(paths(Sigma, A, scale, var1$x_T, 3, cond = matrix(NA, 2, 2))),
         "Mat::row(): index out of bounds"),
    list(quote(paths(Sigma, A, matrix(1, 3, 1), var1$x_T, 3)),
         "Mat::operator(): index out of bounds"),
    list(quote(paths(Sigma, A[, , 1, drop = FALSE], scale, var1$x_T, 3)),
         "Cube::slice(): index out of bounds"),
    list(quote(paths(Sigma, array(0, c(3, 3, 2)), scale, var1$x_T, 3)),
         "copy into submatrix: incompatible matrix dimensions: 2x1 and 3x1"),
    # Two exogenous regressors leave fewer than N entries for the lags.
    list(quote(paths(Sigma, A, scale, var1$x_T, 2, exogenous = matrix(1, 2, 2))),
         "Col::subvec(): indices out of bounds or incorrectly used"),
    list(quote(paths(Sigma, A, scale, var1$x_T, -1)),
         "Cube::init(): requested size is too large"),
    list(quote(paths(-Sigma, A, scale, var1$x_T, 3)),
         "mvnrnd(): given covariance matrix is not symmetric positive semi-definite")
  )
  for (case in cases) {
    expect_identical(message_of(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
  # With one step the regressor vector is never updated.
  expect_silent(paths(Sigma, A[, 1:2, , drop = FALSE], scale, var1$x_T, 1))
})

test_that("volatility paths: deterministic without shocks, AR(1) moments with them", {
  h_T <- c(0.8, -1.2, 0.5)
  rho <- c(0.9, 0.5, 0)
  fixed <- quend:::forecast_sigma2_native(h_T, rho, c(0, 0, 0), 3)
  expect_equal(fixed, exp(outer(1:3, 1:3, function(i, s) rho[s]^i * h_T[s])), tolerance = 1e-14)
  expect_true(all(fixed[, 3] == 1))

  # log sigma2 at period i: mean rho^i h_T, variance omega^2 (1 - rho^2i) / (1 - rho^2).
  S <- 20000
  set.seed(26)
  log_paths <- log(quend:::forecast_sigma2_native(rep(1, S), rep(0.8, S), rep(-0.5, S), 3))
  for (i in c(1, 3)) {
    v <- 0.25 * (1 - 0.64^i) / (1 - 0.64)
    expect_mc_close(mean(log_paths[i, ]), 0.8^i, sqrt(v / S), label = sprintf("mean, period %d", i))
    expect_mc_close(var(log_paths[i, ]), v, v * sqrt(2 / S), label = sprintf("variance, period %d", i))
  }
})

test_that("volatility paths take S normals per period, period by period", {
  set.seed(27)
  sigma2 <- quend:::forecast_sigma2_native(rep(0, 4), rep(0, 4), rep(1, 4), 3)
  after <- .Random.seed
  set.seed(27)
  z <- rmatnorm(matrix(0, 4, 3), diag(4), diag(3))
  expect_identical(after, .Random.seed)
  expect_identical(sigma2, exp(t(z)))
})

test_that("latent scale paths are inverse gamma with mean 1, one seed per period", {
  # Columns with nu = 6 and nu = 12: mean 1 and, for nu = 12, variance 2 / (nu - 4).
  H <- 20000
  set.seed(28)
  lambda <- quend:::forecast_lambda_native(c(6, 12), H)
  after <- .Random.seed
  set.seed(28)
  invisible(runif(H))
  expect_identical(after, .Random.seed)
  for (s in 1:2) {
    expect_mc_close(mean(lambda[, s]), 1, sd(lambda[, s]) / sqrt(H), label = sprintf("mean, column %d", s))
  }
  centred <- (lambda[, 2] - mean(lambda[, 2]))^2
  expect_mc_close(mean(centred), 2 / (12 - 4), sd(centred) / sqrt(H))
})

test_that("latent scales give NaN where nu <= 0, zero at nu = 2, and empty shapes", {
  set.seed(29)
  lambda <- quend:::forecast_lambda_native(c(0, 8, -1, 2), 5)
  expect_true(all(is.nan(lambda[, c(1, 3)])))
  expect_true(all(lambda[, 2] > 0))
  expect_true(all(lambda[, 4] == 0))

  set.seed(29)
  expect_identical(dim(quend:::forecast_lambda_native(numeric(0), 3)), c(3L, 0L))
  after <- .Random.seed
  set.seed(29)
  invisible(runif(3))
  expect_identical(after, .Random.seed)
  before <- .Random.seed
  expect_identical(dim(quend:::forecast_sigma2_native(1:2, 1:2, 1:2, 0)), c(0L, 2L))
  expect_identical(dim(quend:::forecast_lambda_native(c(5, 6), 0)), c(0L, 2L))
  expect_identical(.Random.seed, before)
})

test_that("multiplier paths fail with Armadillo's messages", {
  cases <- list(
    list(quote(quend:::forecast_sigma2_native(c(0, 0), c(0.5, 0.5), c(1, 1, 1), 2)),
         "element-wise multiplication: incompatible matrix dimensions: 3x1 and 2x1"),
    list(quote(quend:::forecast_sigma2_native(c(0, 0, 0), c(0.5, 0.5), c(1, 1), 2)),
         "element-wise multiplication: incompatible matrix dimensions: 2x1 and 3x1"),
    list(quote(quend:::forecast_lambda_native(c(5, 6), -1)), "Mat::init(): requested size is too large"),
    list(quote(quend:::forecast_lambda_native(5, -1)),
         "arma::memory::acquire(): requested size is too large"),
    list(quote(quend:::forecast_sigma2_native(numeric(0), numeric(0), numeric(0), -1)),
         "Mat::init(): requested size is too large")
  )
  for (case in cases) {
    expect_identical(message_of(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})
