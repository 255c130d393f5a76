# Time of the impulse responses of a large VAR against the estimation that
# produced the draws: N = 20 variables of us_macro, 4 lags, 2,000 kept draws
# (no burn-in, so that the estimation is the making of exactly these draws),
# horizon 20, under the default model (common stochastic volatility and
# Student-t errors).  impulse_responses() (the Cholesky matrices, the
# companion package's responses of every draw and the array of draws) and
# its summary() (median and band of every response) are timed on their own;
# the variance and historical decompositions of the same draws are shown for
# comparison.  Processor time and wall-clock time are measured in the same
# run: the machine may be shared, so the wall clock includes waiting for
# other jobs, while the companion's loop over draws runs on several OpenMP
# threads, whose processor time adds up beyond the wall clock.  The load
# average is printed before and after.
#
# Run from the repository root:  Rscript bench/structural.R [draws]
suppressPackageStartupMessages(library(quend))
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(bench_dir, "bench-helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
draws <- if (length(args) > 0) as.integer(args[1]) else 2000L

load_before <- machine_load()
set.seed(1)
t_estimate <- cpu_and_wall(
  fit <- estimate_bvar(us_macro, lags = 4, draws = draws, burn_in = 0, show_progress = FALSE))
t_irf <- cpu_and_wall(ir <- impulse_responses(fit, horizon = 20))
t_summary <- cpu_and_wall(tidy <- summary(ir))
t_fevd <- cpu_and_wall(fevd <- variance_decomposition(fit, horizon = 20))
t_hd <- cpu_and_wall(hd <- historical_decomposition(fit))

times <- rbind(t_estimate, t_irf, t_summary, t_irf + t_summary, t_fevd, t_hd)
results <- data.frame(
  workload = c("estimate_bvar()", "impulse_responses()", "summary() of the responses",
               "impulse_responses() + summary()", "variance_decomposition()",
               "historical_decomposition()"),
  cpu = sprintf("%.2f s", times[, "cpu"]),
  cpu_ratio_to_estimation = sprintf("%.3f", times[, "cpu"] / t_estimate[["cpu"]]),
  wall = sprintf("%.2f s", times[, "wall"]),
  wall_ratio_to_estimation = sprintf("%.3f", times[, "wall"] / t_estimate[["wall"]]))
cat(sprintf(paste0("structural analysis: N = 20, p = 4, T = %d, %d draws, horizon 20 ",
                   "(%s responses); %s before, %s after\n"),
            ncol(fit$Y), draws, format(length(ir$responses), big.mark = ","), load_before,
            machine_load()))
print_table(results)
