# Convergence diagnostics of Markov chains.

# Effective sample size of the draws `x` of one chain: n / tau with the
# integrated autocorrelation time tau = 1 + 2 sum_k rho_k estimated by Geyer's
# initial monotone sequence: the sums of adjacent autocorrelation pairs are
# kept while positive and made non-increasing.  Autocorrelations come from
# the periodogram (FFT), so the cost is O(n log n).  A constant chain has no
# information about its variance: its effective size is NA.
effective_sample_size <- function(x) {
  x <- as.vector(x)
  n <- length(x)
  if (n < 4 || !all(is.finite(x))) return(NA_real_)
  centred <- x - mean(x)
  if (all(centred == 0)) return(NA_real_)
  padded <- c(centred, numeric(n))
  spectrum <- Mod(stats::fft(padded))^2
  autocovariance <- Re(stats::fft(spectrum, inverse = TRUE))[seq_len(n)] / (2 * n)
  rho <- autocovariance / autocovariance[1]
  pairs <- rho[seq(1, n - 1, by = 2)] + rho[seq(2, n, by = 2)]
  positive <- which(pairs <= 0)
  m <- if (length(positive) > 0) positive[1] - 1 else length(pairs)
  if (m < 1) return(n)
  gamma <- cummin(pairs[seq_len(m)])
  tau <- -1 + 2 * sum(gamma)
  min(n / max(tau, 1 / log10(n)), n * log10(n))
}

# Split R-hat (Gelman et al., Bayesian Data Analysis, 3rd ed., section 11.4)
# of draws x chains: every chain is cut in two halves (the middle draw of an
# odd length dropped), and the square root of the ratio of the pooled
# variance estimate to the within-half variance is returned.  Near 1 when the
# halves agree; NA when the halves are constant.
split_rhat <- function(x) {
  half <- nrow(x) %/% 2
  if (half < 2) return(NA_real_)
  halves <- cbind(x[seq_len(half), , drop = FALSE],
                  x[nrow(x) - half + seq_len(half), , drop = FALSE])
  within <- mean(apply(halves, 2, stats::var))
  if (!is.finite(within) || within <= 0) return(NA_real_)
  between <- half * stats::var(colMeans(halves))
  sqrt(((half - 1) / half * within + between / half) / within)
}

# Mixing of every row of `draws` (quantities in rows, the draws of `chains`
# chains of equal length one after the other in columns): `ess`, the sum of
# the chains' effective sample sizes, and `rhat`, the split R-hat across the
# chains (NA for a single chain).
mixing_table <- function(draws, chains = 1) {
  per_chain <- ncol(draws) / chains
  by_chain <- function(row) matrix(row, per_chain, chains)
  ess <- apply(draws, 1, function(row) sum(apply(by_chain(row), 2, effective_sample_size)))
  rhat <- if (chains > 1) apply(draws, 1, function(row) split_rhat(by_chain(row))) else
    rep(NA_real_, nrow(draws))
  data.frame(ess = ess, rhat = rhat)
}

# Thresholds below (effective sample size) and above (R-hat) which the
# mixing of a parameter is flagged as poor.
poor_mixing <- function(ess, rhat) {
  (!is.na(ess) & ess < 100) | (!is.na(rhat) & rhat > 1.01)
}
