# Statistical expectations for sampler tests: a Monte Carlo estimate must lie
# within k standard errors of its known value.
expect_mc_close <- function(estimate, truth, se, k = 5, label = NULL) {
  z <- abs(as.vector(estimate) - as.vector(truth)) / as.vector(se)
  worst <- which.max(z)
  testthat::expect(
    all(is.finite(z)) && all(z <= k),
    sprintf("%s: estimate %.6g is %.2f standard errors (%.3g) from %.6g",
            if (is.null(label)) "estimate" else label, as.vector(estimate)[worst], z[worst],
            as.vector(se)[worst], as.vector(truth)[worst]))
  invisible(estimate)
}

# Standard error of the mean of a dependent series by batch means.
batch_means_se <- function(x, batches = 40) {
  n <- length(x) %/% batches
  means <- colMeans(matrix(x[seq_len(n * batches)], n))
  stats::sd(means) / sqrt(batches)
}

# Standard errors of the entries of a sample covariance matrix of n normal
# vectors with covariance Sigma: sqrt((Sigma_ii Sigma_jj + Sigma_ij^2) / n).
normal_cov_se <- function(Sigma, n) {
  sqrt((outer(diag(Sigma), diag(Sigma)) + Sigma^2) / n)
}
