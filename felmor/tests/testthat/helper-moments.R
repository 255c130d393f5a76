# Statistical helpers shared by the sampler tests.

# Asserts that the sample mean of x is within k standard errors of mean.
expect_mean_near <- function(x, mean, k = 4.5) {
  se <- sd(x) / sqrt(length(x))
  expect_lt(abs(mean(x) - mean), k * se,
            label = sprintf("|sample mean %.5g - %.5g|", mean(x), mean))
}

# Asserts that the sample mean vector and covariance matrix of the rows of
# draws are within k standard errors of mean and Sigma; the standard error of
# a covariance entry of a normal sample is sqrt((S_ii S_jj + S_ij^2) / n).
expect_gaussian_moments <- function(draws, mean, Sigma, k = 4.5) {
  n <- nrow(draws)
  expect_true(all(abs(colMeans(draws) - mean) < k * sqrt(diag(Sigma) / n)),
              label = "sample means within tolerance")
  se <- sqrt((outer(diag(Sigma), diag(Sigma)) + Sigma^2) / n)
  expect_true(all(abs(cov(draws) - Sigma) < k * se),
              label = "sample covariances within tolerance")
}
