# Processor time of the predictive simulation for a large VAR: N = 20 variables, 4 lags
# and a constant (K = 81), H = 12 steps, S = 10,000 draws.  Timed side by side
# in one run: the native paths, unconditional and with one variable fixed at
# every step, and the same unconditional paths written as a plain R loop
# (on fewer draws, per path).  The memory row compares the size of the result
# with the 2 N H S + N^2 H S doubles it must hold.
#
# Run from the repository root:  Rscript bench/forecast.R [S]
suppressPackageStartupMessages(library(quend))

args <- commandArgs(trailingOnly = TRUE)
S <- if (length(args) > 0) as.integer(args[1]) else 10000L
N <- 20L
p <- 4L
K <- N * p + 1L
H <- 12L
S_ref <- 500L

set.seed(1)
A <- cbind(0.5 * diag(N) + matrix(rnorm(N * N, sd = 0.02), N),
           matrix(rnorm(N * N * (p - 1), sd = 0.02), N), rnorm(N, sd = 0.1))
Sigma <- crossprod(matrix(rnorm(2 * N * N), 2 * N)) / (2 * N)
posterior_A <- array(A, c(N, K, S))
posterior_Sigma <- array(Sigma, c(N, N, S))
scale <- matrix(1, H, S)
x_T <- c(rnorm(N * p), 1)
free <- matrix(NA_real_, H, N)
first_fixed <- replace(free, cbind(1:H, 1), 0.5)
no_exogenous <- matrix(NA_real_, 1, 1)

paths <- function(cond) {
  quend:::forecast_paths_native(posterior_Sigma, posterior_A, scale, x_T, no_exogenous, cond, H)
}

# The same unconditional paths, step by step in R.
paths_in_r <- function(n) {
  out <- array(0, c(N, H, n))
  for (s in seq_len(n)) {
    x <- x_T
    for (h in seq_len(H)) {
      mu <- posterior_A[, , s] %*% x
      y <- mu + t(chol(scale[h, s] * posterior_Sigma[, , s])) %*% rnorm(N)
      out[, h, s] <- y
      x[1:N] <- y
    }
  }
  out
}

# Processor time (user + system) of this process: the machine is shared, so
# wall-clock time would mostly measure the other jobs.  All of the work here
# runs on one thread.
cpu_time <- function(expr) {
  gc()
  t <- system.time(expr)
  unname(t[["user.self"]] + t[["sys.self"]])
}

t_ref <- cpu_time(paths_in_r(S_ref)) / S_ref
t_free <- cpu_time(out <- paths(free)) / S
size <- as.numeric(object.size(out))
rm(out)
t_cond <- cpu_time(out <- paths(first_fixed)) / S
rm(out)
needed <- 8 * (2 * N * H * S + N^2 * H * S)

us <- function(x) sprintf("%.1f us/path", 1e6 * x)
mb <- function(x) sprintf("%.1f MB", x / 2^20)
results <- data.frame(
  workload = c(sprintf("unconditional, S = %d", S),
               sprintf("variable 1 fixed at every step, S = %d", S),
               "size of the result"),
  time = c(us(t_free), us(t_cond), mb(size)),
  reference = c(sprintf("%s (plain R loop)", us(t_ref)),
                sprintf("%s (plain R loop)", us(t_ref)),
                sprintf("%s (2NHS + N^2HS doubles)", mb(needed))),
  ratio = sprintf("%.2f", c(t_free / t_ref, t_cond / t_ref, size / needed)),
  goal = c("< 1", "< 1", "<= 1.05")
)
cat(sprintf("forecast_bvarGIG: N = %d, K = %d, H = %d\n", N, K, H))
print(results, row.names = FALSE, right = FALSE)
