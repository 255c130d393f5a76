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
