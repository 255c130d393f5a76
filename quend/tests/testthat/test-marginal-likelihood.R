# The closed-form marginal likelihood of the normal-inverse-Wishart model and
# the shrinkage chosen by it.
y <- us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")]

test_that("the marginal likelihood equals a numerical integration over A and Sigma (N = 1, K = 1)", {
  set.seed(3)
  x <- rnorm(12)
  yy <- 0.6 * x + rnorm(12, sd = 0.8)
  a0 <- 0.2
  v <- 0.5
  s <- 1.3
  nu <- 4
  # Sigma ~ inverse gamma(nu / 2, s / 2); a | Sigma ~ N(a0, v Sigma).
  joint <- function(a, sigma2) {
    exp(sum(stats::dnorm(yy, a * x, sqrt(sigma2), log = TRUE)) +
          stats::dnorm(a, a0, sqrt(v * sigma2), log = TRUE) +
          nu / 2 * log(s / 2) - lgamma(nu / 2) - (nu / 2 + 1) * log(sigma2) - s / (2 * sigma2))
  }
  inner <- function(sigma2) {
    vapply(sigma2, function(s2) {
      stats::integrate(function(a) vapply(a, joint, 0, sigma2 = s2), -Inf, Inf,
                       rel.tol = 1e-10)$value
    }, 0)
  }
  numerical <- log(stats::integrate(inner, 0, Inf, rel.tol = 1e-10)$value)
  closed <- quend:::niw_log_ml(quend:::cross_products(t(yy), t(x)), matrix(a0), matrix(v),
                               matrix(s), nu)
  expect_equal(closed, numerical, tolerance = 1e-6)
})

test_that("the marginal likelihood is prior x likelihood / posterior at any point (N = 2)", {
  set.seed(4)
  N <- 2
  K <- 3
  T <- 15
  X <- rbind(matrix(rnorm(2 * T), 2), 1)
  Y <- matrix(c(0.5, -0.2, 0.1, 0.4, 0.3, -0.1), N) %*% X + matrix(rnorm(N * T), N)
  A0 <- matrix(0.1, N, K)
  V <- diag(c(0.3, 0.7, 10))
  V[1, 2] <- V[2, 1] <- 0.1
  S <- matrix(c(1, 0.2, 0.2, 2), N)
  nu <- 5
  # Densities written out: matrix normal and inverse Wishart.
  log_matnorm <- function(A, M, U, V) {
    E <- A - M
    -0.5 * sum(diag(solve(V, t(E)) %*% solve(U, E))) - nrow(A) * ncol(A) / 2 * log(2 * pi) -
      ncol(A) / 2 * log(det(U)) - nrow(A) / 2 * log(det(V))
  }
  log_iw <- function(Sigma, S, nu) {
    p <- nrow(S)
    nu / 2 * log(det(S)) - nu * p / 2 * log(2) - quend:::log_multigamma(p, nu / 2) -
      (nu + p + 1) / 2 * log(det(Sigma)) - 0.5 * sum(diag(S %*% solve(Sigma)))
  }
  # The posterior by the textbook update.
  Vp <- solve(solve(V) + X %*% t(X))
  Ap <- (A0 %*% solve(V) + Y %*% t(X)) %*% Vp
  Sp <- S + Y %*% t(Y) + A0 %*% solve(V) %*% t(A0) - Ap %*% solve(Vp) %*% t(Ap)
  identity <- function(A, Sigma) {
    log_lik <- sum(vapply(seq_len(T), function(t) {
      e <- Y[, t] - A %*% X[, t]
      -0.5 * sum(e * solve(Sigma, e)) - log(2 * pi) - 0.5 * log(det(Sigma))
    }, 0))
    log_lik + log_matnorm(A, A0, Sigma, V) + log_iw(Sigma, S, nu) -
      log_matnorm(A, Ap, Sigma, Vp) - log_iw(Sigma, Sp, nu + T)
  }
  closed <- quend:::niw_log_ml(quend:::cross_products(Y, X), A0, V, S, nu)
  expect_equal(identity(Ap, Sp / (nu + T)), closed, tolerance = 1e-9)
  expect_equal(identity(matrix(0, N, K), diag(N)), closed, tolerance = 1e-9)
  # The diagonal form of V gives the same as the matrix.
  expect_equal(quend:::niw_log_ml(quend:::cross_products(Y, X), A0, c(1, 2, 3), S, nu),
               quend:::niw_log_ml(quend:::cross_products(Y, X), A0, diag(c(1, 2, 3)), S, nu))
})

test_that("the chosen shrinkage maximises the marginal likelihood over a grid", {
  auto <- niw_prior(y, lags = 2, shrinkage = "auto")
  grid <- exp(seq(log(0.01), log(2), length.out = 200))
  on_grid <- vapply(grid, function(l) marginal_likelihood(y, 2, prior = list(shrinkage = l)), 0)
  expect_gte(auto$log_ml, max(on_grid) - 1e-8)
  expect_lt(abs(log(auto$settings$shrinkage) - log(grid[which.max(on_grid)])),
            diff(log(grid))[1])
  expect_equal(auto$log_ml, marginal_likelihood(y, 2, prior = auto))
  expect_identical(auto$settings$chosen, "shrinkage")
  expect_output(print(auto), "shrinkage .* \\(chosen by marginal likelihood\\).*log marginal likelihood")

  both <- niw_prior(y, lags = 2, shrinkage = "auto", lag_decay = "auto")
  expect_gte(both$log_ml, auto$log_ml - 1e-8)
  expect_identical(both$settings$chosen, c("shrinkage", "lag_decay"))
  expect_null(niw_prior(y, 2)$log_ml)
  expect_error(niw_prior(y, 2, shrinkage = "big"), '`shrinkage` must be a positive number or "auto"')
})

test_that("a fit reports the marginal likelihood of its data and prior; lag lengths share a sample", {
  fit <- estimate_bvar(y, lags = 2, stochastic_volatility = FALSE, student_t = FALSE,
                       prior = list(shrinkage = 0.3), draws = 2, burn_in = 0,
                       show_progress = FALSE)
  expect_equal(marginal_likelihood(fit), marginal_likelihood(y, 2, prior = list(shrinkage = 0.3)))
  expect_equal(fit$prior$settings$shrinkage, 0.3)
  # Holding back two more observations drops the first two periods.
  direct <- quend:::niw_log_ml(quend:::cross_products(fit$Y[, -(1:2)], fit$X[, -(1:2)]),
                               fit$prior$A, fit$prior$V, fit$prior$S, fit$prior$nu)
  expect_equal(marginal_likelihood(y, 2, prior = fit$prior, presample = 4), direct)
  expect_error(marginal_likelihood(y, 2, presample = 1), "`presample` must be a whole number of at least 2")
  sv <- fit
  sv$settings$stochastic_volatility <- TRUE
  expect_error(marginal_likelihood(sv), "homoskedastic normal errors")
})

test_that("lag selection finds the order of a simulated VAR(2), all orders on one sample", {
  set.seed(11)
  A1 <- matrix(c(0.5, 0, 0.1, 0.1, 0.4, 0, 0, 0.1, 0.3), 3)
  A2 <- diag(c(0.3, -0.3, 0.25))
  z <- matrix(0, 302, 3, dimnames = list(NULL, c("a", "b", "c")))
  for (t in 3:302) z[t, ] <- A1 %*% z[t - 1, ] + A2 %*% z[t - 2, ] + rnorm(3)
  z <- z[-(1:2), ]
  choice <- select_lags(z, max_lags = 6)
  expect_s3_class(choice, "quend_lag_selection")
  expect_identical(names(choice$criteria), c("lags", "log_ml", "AIC", "HQ", "BIC", "FPE"))
  expect_identical(choice$criteria$lags, 1:6)
  expect_identical(choice$lags, 2L)
  expect_identical(choice$selection[c("log_ml", "HQ", "BIC")], c(log_ml = 2L, HQ = 2L, BIC = 2L))
  expect_identical(choice$observations, 294L)
  expect_equal(choice$criteria$log_ml,
               vapply(1:6, function(p) marginal_likelihood(z, p, presample = 6), 0))
  # Dropping observations that only serve as lags changes no criterion.
  shorter <- select_lags(z[-(1:3), ], max_lags = 3)
  expect_equal(shorter$criteria[, c("AIC", "HQ", "BIC", "FPE")],
               choice$criteria[1:3, c("AIC", "HQ", "BIC", "FPE")])
  expect_output(print(choice), "compared on the same 294 observations.*Chosen: marginal likelihood 2")

  # Too few observations for least squares at the longest orders: NA there.
  short <- select_lags(z[1:14, ], max_lags = 4, shrinkage = 0.1)
  expect_true(all(is.na(short$criteria$AIC[3:4])) && !anyNA(short$criteria$log_ml))
  expect_error(select_lags(z[1:6, ], max_lags = 6), "`data` must have more than `max_lags` \\+ 1 = 7 rows")
  expect_error(select_lags(z, max_lags = 0), "`max_lags` must be a positive whole number")
  expect_error(select_lags(z, lags = 2), "Unused argument: lags.\nArguments of `niw_prior\\(\\)`")
  expect_error(select_lags(z, lag.max = 4), "the largest lag order is `max_lags`, as in `max_lags = 4`")
})

test_that("the prior prints its own-lag means", {
  expect_output(print(niw_prior(y, 2)), "own-lag prior mean 0 for every variable")
  expect_output(print(niw_prior(y, 2, own_lag_mean = c(0, 0, 1))),
                "own-lag prior mean GDPC1 0, CPIAUCSL 0, FEDFUNDS 1")
})
