# Wall-clock time of 4 chains run in parallel on 2 cores against one chain
# with 4 times the draws: the same number of kept draws either way.  4 chains
# run one after the other (sequential plan) are timed as well, to separate
# the cost of several chains (their start-up and the combination of their
# draws) from the gain of running them in parallel.  The model is the
# default one (common stochastic volatility and Student-t errors) for 7
# variables of us_macro with 4 lags.  Two settings: without burn-in (the
# pure cost of sampling, where 2 cores could at best halve the time) and
# with a burn-in of `draws` iterations (which every chain has to run, so at
# best the ratio is 2 (burn-in + draws) / (burn-in + 4 draws)).  The chains
# run through future.apply on a multisession plan of 2 workers, started
# before timing.  Wall-clock time is what this measures: on a machine that
# other jobs keep busy the workers get no more processor time than the one
# process would (the kernel shares it between sessions, not processes), so
# the load average is printed with the results.  The parallel chains and the
# single chain alternate, round by round, and the medians are shown.
#
# Run from the repository root:  Rscript bench/chains.R [draws] [rounds]
suppressPackageStartupMessages(library(quend))
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(bench_dir, "bench-helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
draws <- if (length(args) > 0) as.integer(args[1]) else 2500L
rounds <- if (length(args) > 1) as.integer(args[2]) else 3L
data <- us_macro[, 1:7]

future::plan(future::multisession, workers = 2)
# Start the workers and load quend in them before timing.
invisible(future.apply::future_lapply(1:2, function(i) loadNamespace("quend")))

elapsed <- function(chains, draws, burn_in) {
  system.time(estimate_bvar(data, lags = 4, draws = draws, burn_in = burn_in, chains = chains,
                            show_progress = FALSE))[["elapsed"]]
}

load_average <- function() as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1])
load_before <- load_average()
settings <- c(0L, draws)
# A single chain does not go through future, so the plan stays in place
# while the parallel chains and the single chain alternate; the sequential
# plan (which shuts the workers down) comes last.
paired <- lapply(settings, function(burn_in) {
  replicate(rounds, c(parallel = elapsed(4L, draws, burn_in),
                      one_chain = elapsed(1L, 4L * draws, burn_in)))
})
future::plan(future::sequential)
sequential <- lapply(settings, function(burn_in) replicate(rounds, elapsed(4L, draws, burn_in)))

rows <- lapply(seq_along(settings), function(i) {
  burn_in <- settings[i]
  times <- paired[[i]]
  data.frame(
    burn_in = burn_in,
    four_chains_two_cores = sprintf("%.2f s", stats::median(times["parallel", ])),
    one_chain_four_times_the_draws = sprintf("%.2f s", stats::median(times["one_chain", ])),
    ratio = stats::median(times["parallel", ] / times["one_chain", ]),
    best_possible = if (burn_in == 0) 0.5 else 2 * (burn_in + draws) / (burn_in + 4 * draws),
    four_chains_sequential = sprintf("%.2f s", stats::median(sequential[[i]])))
})
cat(sprintf(paste0("chains: N = 7, p = 4, %d kept draws per chain (4 chains) against one ",
                   "chain of %d; load average %.1f before, %.1f after, on %d cores\n"),
            draws, 4L * draws, load_before, load_average(),
            parallel::detectCores()))
print_table(do.call(rbind, rows))
