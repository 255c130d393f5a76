tridiagonal <- function(d, q) {
  P <- diag(d, length(d))
  P[abs(row(P) - col(P)) == 1] <- q
  P
}

test_that("precision_sampler_ar1() draws from N(P^-1 b, P^-1)", {
  d <- c(2, 2.5, 3, 1.5)
  q <- -0.8
  b <- c(1, -1, 0.5, 2)
  P <- tridiagonal(d, q)
  set.seed(11)
  draws <- t(replicate(20000, drop(precision_sampler_ar1(d, q, b))))
  expect_gaussian_moments(draws, solve(P, b), solve(P))
})

test_that("precision_sampler_ar1() uses T standard normals in order", {
  d <- c(3, 2, 4, 2.5, 3)
  q <- 0.7
  b <- c(0.3, -2, 1, 0, 5)
  P <- tridiagonal(d, q)
  set.seed(5)
  x <- drop(precision_sampler_ar1(d, q, b))
  next_uniform <- runif(1)
  set.seed(5)
  z <- rnorm(length(d))
  expect_equal(x, solve(P, b) + backsolve(chol(P), z), tolerance = 1e-10)
  expect_identical(next_uniform, runif(1))
})

test_that("precision_sampler_ar1() handles T = 1 and T = 0", {
  set.seed(3)
  x <- vapply(1:20000, function(i) drop(precision_sampler_ar1(4, 0.9, 2)), numeric(1))
  expect_mean_near(x, 0.5)
  expect_equal(var(x), 0.25, tolerance = 0.05)
  expect_length(precision_sampler_ar1(numeric(0), 0.5, numeric(0)), 0)
})

test_that("precision_sampler_ar1() rejects bad input with clear errors", {
  expect_error(precision_sampler_ar1(c(1, 1), 2, c(0, 0)), "not positive definite")
  expect_error(precision_sampler_ar1(c(1, 0), 0, c(0, 0)), "not positive definite")
  expect_error(precision_sampler_ar1(c(1, NaN), 0, c(0, 0)), "not positive definite")
  expect_error(precision_sampler_ar1(c(1, 1), 0, c(0, 0, 0)), "length 2 but b has length 3")
  expect_error(precision_sampler_ar1(c(1, 1), NA, c(0, 0)), "must be finite")
})
