# Scores of predictive distributions given by draws, one realised value at a
# time.  Higher log scores and lower CRPS are better.

# Log predictive density of y under the mixture of normals N(means[s],
# variances[s]), s = 1..S, with equal weights: the predictive density of a
# period given the simulated path before it, averaged over the paths.
log_score_mixture <- function(y, means, variances) {
  log_densities <- stats::dnorm(y, means, sqrt(variances), log = TRUE)
  top <- max(log_densities)
  top + log(mean(exp(log_densities - top)))
}

# Log predictive density of y by a Gaussian kernel density estimate of the
# draws x with Silverman's rule-of-thumb bandwidth (stats::bw.nrd0).
log_score_kernel <- function(y, x) {
  log_score_mixture(y, x, rep(stats::bw.nrd0(x)^2, length(x)))
}

# Continuous ranked probability score of y under the empirical distribution
# of the draws x: mean |x - y| - mean |x - x'| / 2, the second term from the
# sorted draws in O(S log S).
crps_draws <- function(y, x) {
  S <- length(x)
  sorted <- sort(x)
  mean(abs(x - y)) - sum((2 * seq_len(S) - S - 1) * sorted) / S^2
}
