# Processor time of the simulated fitted values for a large VAR: N = 20
# variables, 4 lags and a constant (K = 81), T = 300 periods, S = 10,000
# draws.  compute_fitted_values draws N T S normals and, per draw, one
# Cholesky factor, the product A_s X and the product L_s E; its time is set
# against the S products A_s X alone (R's %*% on the same BLAS), timed side by
# side in the same run.  compute_shocks (the products and a subtraction) is
# shown for comparison.
#
# Run from the repository root:  Rscript bench/postestimation.R [S]
suppressPackageStartupMessages(library(quend))

args <- commandArgs(trailingOnly = TRUE)
S <- if (length(args) > 0) as.integer(args[1]) else 10000L
N <- 20L
K <- 81L
T <- 300L

set.seed(1)
A <- matrix(rnorm(N * K, sd = 0.05), N)
Sigma <- crossprod(matrix(rnorm(2 * N * N), 2 * N)) / (2 * N)
posterior_A <- array(A, c(N, K, S))
posterior_Sigma <- array(Sigma, c(N, N, S))
variance_scale <- matrix(runif(T * S, 0.5, 2), T, S)
X <- rbind(matrix(rnorm((K - 1) * T), K - 1), 1)
Y <- matrix(rnorm(N * T), N)

products_alone <- function() {
  for (s in seq_len(S)) M <- posterior_A[, , s] %*% X
  invisible(M)
}

# Processor time (user + system) of this process: the machine is shared, so
# wall-clock time would mostly measure the other jobs.  All of the work here
# runs on one thread.
cpu_time <- function(expr) {
  gc()
  t <- system.time(expr)
  unname(t[["user.self"]] + t[["sys.self"]])
}

t_products <- cpu_time(products_alone())
t_fitted <- cpu_time(fitted <- quend:::fitted_values_native(posterior_A, posterior_Sigma,
                                                            variance_scale, X))
rm(fitted)
t_shocks <- cpu_time(shocks <- quend:::shocks_native(posterior_A, Y, X))
rm(shocks)

results <- data.frame(
  workload = c(sprintf("compute_fitted_values, S = %d", S), sprintf("compute_shocks, S = %d", S)),
  time = sprintf("%.2f s", c(t_fitted, t_shocks)),
  reference = sprintf("%.2f s (S products A_s X alone)", t_products),
  ratio = sprintf("%.2f", c(t_fitted, t_shocks) / t_products),
  goal = c("<= 2", "-")
)
cat(sprintf("post-estimation: N = %d, K = %d, T = %d\n", N, K, T))
print(results, row.names = FALSE, right = FALSE)
