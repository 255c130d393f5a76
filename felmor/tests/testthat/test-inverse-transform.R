test_that("inverse_transform_sampling() index frequencies match the probabilities", {
  p <- c(0.05, 0.2, 0, 0.1, 0.15, 0.25, 0, 0.05, 0.12, 0.08)
  n <- 50000
  set.seed(17)
  index <- drop(inverse_transform_sampling(rep(p, n), n))
  expect_true(all(index %in% (which(p > 0) - 1)))
  observed <- tabulate(index + 1, nbins = 10)
  se <- sqrt(n * p * (1 - p))
  expect_true(all(abs(observed - n * p) <= 4.5 * se))
})

test_that("inverse_transform_sampling() uses one uniform per observation in order", {
  p <- matrix(c(0.3, 0.3, 0.4, rep(0, 7),
                rep(0.1, 10),
                rep(0, 9), 1), nrow = 10)
  set.seed(23)
  index <- drop(inverse_transform_sampling(as.vector(p), 3))
  set.seed(23)
  u <- runif(3)
  expected <- vapply(1:3, function(t) sum(u[t] >= cumsum(p[, t])), numeric(1))
  expect_identical(index, expected)
})

test_that("inverse_transform_sampling() falls back to the last positive index when the total is short", {
  # total 0.5: any u >= 0.5 must give the last index with positive probability
  p <- c(0.25, 0.25, rep(0, 8))
  n <- 20000
  set.seed(29)
  index <- drop(inverse_transform_sampling(rep(p, n), n))
  expect_setequal(unique(index), c(0, 1))
  expect_lt(abs(mean(index == 0) - 0.25), 4.5 * sqrt(0.25 * 0.75 / n))
})

test_that("inverse_transform_sampling() rejects bad input with clear errors", {
  p <- rep(0.1, 20)
  expect_error(inverse_transform_sampling(p, 3), "30 probabilities are needed")
  expect_error(inverse_transform_sampling(p, -1), "non-negative")
  expect_error(inverse_transform_sampling(replace(p, 12, NaN), 2), "observation 2 must be finite")
  expect_error(inverse_transform_sampling(replace(p, 3, -0.1), 2), "observation 1 must be finite and non-negative")
  expect_error(inverse_transform_sampling(c(rep(0.1, 10), rep(0, 10)), 2), "observation 2 are all zero")
  expect_length(inverse_transform_sampling(numeric(0), 0), 0)
})
