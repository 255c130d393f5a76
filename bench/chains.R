# Wall-clock time of 4 chains run in parallel on 2 cores against one chain
# with 4 times the draws: the same number of kept draws either way.  The
# model is the default one (common stochastic volatility and Student-t
# errors) for 7 variables of us_macro with 4 lags.  Two settings: without
# burn-in (the pure cost of sampling, where 2 cores could at best halve the
# time) and with a burn-in of `draws` iterations (which every chain has to
# run, so at best the ratio is 2 (burn-in + draws) / (burn-in + 4 draws)).
# The chains run through future.apply on a multisession plan of 2 workers,
# whose start-up is not counted (the workers are started before timing).
# Wall-clock time is what this measures, so the machine should be otherwise
# idle; the runs alternate to share whatever load there is.
#
# Run from the repository root:  Rscript bench/chains.R [draws]
suppressPackageStartupMessages(library(quend))
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(bench_dir, "bench-helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
draws <- if (length(args) > 0) as.integer(args[1]) else 2500L
data <- us_macro[, 1:7]

future::plan(future::multisession, workers = 2)
# Start the workers and load quend in them before timing.
invisible(future.apply::future_lapply(1:2, function(i) loadNamespace("quend")))

rows <- list()
for (burn_in in c(0L, draws)) {
  m <- time_side_by_side(
    estimate_bvar(data, lags = 4, draws = draws, burn_in = burn_in, chains = 4,
                  show_progress = FALSE),
    estimate_bvar(data, lags = 4, draws = 4L * draws, burn_in = burn_in, show_progress = FALSE),
    reps = 1, rounds = 3)
  rows[[length(rows) + 1]] <- data.frame(
    burn_in = burn_in,
    four_chains_two_cores = sprintf("%.2f s", m$time),
    one_chain_four_times_the_draws = sprintf("%.2f s", m$reference),
    ratio = m$ratio,
    best_possible = if (burn_in == 0) 0.5 else 2 * (burn_in + draws) / (burn_in + 4 * draws))
}
future::plan(future::sequential)
cat(sprintf("chains: N = 7, p = 4, %d kept draws per chain (4 chains) against one chain of %d\n",
            draws, 4L * draws))
print_table(do.call(rbind, rows))
