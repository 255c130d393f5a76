# Monte Carlo comparisons: an estimate passes when it lies within k standard
# errors of the known value, so that only a real bias fails at a fixed seed.
expect_mc_close <- function(estimate, truth, se, k = 5) {
  z <- (estimate - truth) / se
  expect(
    all(is.finite(z)) && all(abs(z) <= k),
    sprintf(
      "estimate %s is %s Monte Carlo s.e. away from %s (allowed: %g)",
      toString(signif(estimate, 5)), toString(signif(z, 3)),
      toString(signif(truth, 5)), k
    )
  )
  invisible(estimate)
}

# Standard error of the mean of a correlated chain by non-overlapping batch
# means.
batch_means_se <- function(x, n_batches = 40) {
  size <- length(x) %/% n_batches
  means <- colMeans(matrix(x[seq_len(size * n_batches)], nrow = size))
  sd(means) / sqrt(n_batches)
}
