Omega <- matrix(c(2.0, 0.6, -0.4, 0.3,
                  0.6, 1.5, 0.5, 0.2,
                  -0.4, 0.5, 1.0, -0.1,
                  0.3, 0.2, -0.1, 0.8), 4)
mu <- c(1, -1, 0.5, 2)

conditional_moments <- function(x, mu, Omega) {
  f <- !is.finite(x)
  gain <- Omega[f, !f, drop = FALSE] %*% solve(Omega[!f, !f, drop = FALSE])
  list(mean = drop(mu[f] + gain %*% (x[!f] - mu[!f])),
       cov = Omega[f, f, drop = FALSE] - gain %*% Omega[!f, f, drop = FALSE])
}

test_that("mvnrnd_cond() draws the free entries from the conditional normal", {
  x <- c(NA, 0.123456789, -Inf, 1.7)
  m <- conditional_moments(x, mu, Omega)
  set.seed(31)
  draws <- t(replicate(20000, drop(mvnrnd_cond(x, mu, Omega))))
  expect_identical(draws[, c(2, 4)], matrix(x[c(2, 4)], 20000, 2, byrow = TRUE))
  expect_gaussian_moments(draws[, c(1, 3)], m$mean, m$cov)
})

test_that("mvnrnd_cond() without fixed entries draws from N(mu, Omega)", {
  set.seed(37)
  draws <- t(replicate(20000, drop(mvnrnd_cond(rep(NaN, 4), mu, Omega))))
  expect_gaussian_moments(draws, mu, Omega)
})

test_that("mvnrnd_cond() uses one standard normal per free entry in order", {
  x <- c(NaN, 0.5, NA, Inf)
  m <- conditional_moments(x, mu, Omega)
  set.seed(41)
  y <- drop(mvnrnd_cond(x, mu, Omega))
  set.seed(41)
  z <- rnorm(3)
  expect_equal(y[-2], m$mean + drop(t(chol(m$cov)) %*% z), tolerance = 1e-10)
})

test_that("mvnrnd_cond() returns x unchanged when every entry is fixed", {
  x <- c(0.1, -3, 1e-300, 7)
  set.seed(43)
  expect_identical(drop(mvnrnd_cond(x, mu, Omega)), x)
  next_uniform <- runif(1)
  set.seed(43)
  expect_identical(next_uniform, runif(1))
})

test_that("mvnrnd_cond() accepts a singular covariance", {
  # entry 2 has zero variance; entries 1 and 3 are perfectly correlated
  S <- matrix(c(1, 0, 1, 0, 0, 0, 1, 0, 1), 3)
  set.seed(47)
  y <- replicate(2000, drop(mvnrnd_cond(c(NA, NA, NA), c(0, 5, 0), S)))
  expect_true(all(abs(y[2, ] - 5) < 1e-12))
  expect_equal(y[1, ], y[3, ], tolerance = 1e-10)
  expect_equal(var(y[1, ]), 1, tolerance = 0.1)
  # conditioning on one of a perfectly correlated pair fixes the other
  z <- replicate(50, drop(mvnrnd_cond(c(NA, NA, 0.7), c(0, 5, 0), S)))
  expect_equal(z[1, ], rep(0.7, 50), tolerance = 1e-8)
})

test_that("mvnrnd_cond() rejects bad input with clear errors", {
  expect_error(mvnrnd_cond(c(NA, 1), c(0, 0, 0), diag(2)), "mu must have that length")
  expect_error(mvnrnd_cond(c(NA, 1), c(0, 0), diag(3)), "Omega must be 2 x 2")
  expect_error(mvnrnd_cond(c(NA, NA), c(0, 0), matrix(c(1, 2, 2, 1), 2)), "not positive semi-definite")
  expect_error(mvnrnd_cond(c(NA, NA), c(0, NA), diag(2)), "must be finite")
})
