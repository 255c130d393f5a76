# Processor time of the impulse responses of a large VAR against the
# estimation that produced the draws: N = 20 variables of us_macro, 4 lags,
# 2,000 kept draws (no burn-in, so that the estimation is the making of
# exactly these draws), horizon 20, under the default model (common
# stochastic volatility and Student-t errors).  impulse_responses() (the
# Cholesky matrices, the companion package's responses of every draw and the
# array of draws) and its summary() (median and band of every response) are
# timed on their own; the variance and historical decompositions of the same
# draws are shown for comparison.  The companion's routine runs its loop
# over draws with OpenMP: processor time counts all its threads.
#
# Run from the repository root:  Rscript bench/structural.R [draws]
suppressPackageStartupMessages(library(quend))
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(bench_dir, "bench-helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
draws <- if (length(args) > 0) as.integer(args[1]) else 2000L

set.seed(1)
t_estimate <- cpu_seconds(
  fit <- estimate_bvar(us_macro, lags = 4, draws = draws, burn_in = 0, show_progress = FALSE))
t_irf <- cpu_seconds(ir <- impulse_responses(fit, horizon = 20))
t_summary <- cpu_seconds(tidy <- summary(ir))
t_fevd <- cpu_seconds(fevd <- variance_decomposition(fit, horizon = 20))
t_hd <- cpu_seconds(hd <- historical_decomposition(fit))

results <- data.frame(
  workload = c("estimate_bvar()", "impulse_responses()", "summary() of the responses",
               "impulse_responses() + summary()", "variance_decomposition()",
               "historical_decomposition()"),
  cpu = sprintf("%.2f s", c(t_estimate, t_irf, t_summary, t_irf + t_summary, t_fevd, t_hd)),
  ratio_to_estimation = sprintf("%.2f", c(t_estimate, t_irf, t_summary, t_irf + t_summary,
                                          t_fevd, t_hd) / t_estimate))
cat(sprintf("structural analysis: N = 20, p = 4, T = %d, %d draws, horizon 20 (%s responses)\n",
            ncol(fit$Y), draws, format(length(ir$responses), big.mark = ",")))
print_table(results)
