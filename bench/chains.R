# Wall-clock and processor time of 4 chains run in parallel on 2 cores
# against one chain with 4 times the draws: the same number of kept draws either way.  4 chains
# run one after the other (sequential plan) are timed as well, to separate
# the cost of several chains (their start-up and the combination of their
# draws) from the gain of running them in parallel.  The model is the
# default one (common stochastic volatility and Student-t errors) for 7
# variables of us_macro with 4 lags.  Two settings: without burn-in (the
# pure cost of sampling, where 2 cores could at best halve the time) and
# with a burn-in of `draws` iterations (which every chain has to run, so at
# best the ratio is 2 (burn-in + draws) / (burn-in + 4 draws)).  The chains
# run through future.apply on a multisession plan of 2 workers, started
# before timing.  Wall-clock time and processor time are measured in the
# same run: processor time is that of this process plus that of the two
# workers (read from /proc, as they are not children that proc.time()
# accounts for), so it shows the work done whatever else the machine runs;
# wall-clock time is what a user waits, and on a machine that other jobs
# keep busy the workers get no more processor time than the one process
# would, so the load average is printed with the results.  The parallel
# chains and the single chain alternate, round by round, and the medians are
# shown.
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
# Start the workers and load quend in them before timing; one future per
# worker tells its process id.
workers <- unique(unlist(future.apply::future_lapply(1:2, function(i) {
  loadNamespace("quend")
  Sys.sleep(0.5)
  Sys.getpid()
})))
if (length(workers) != 2) stop("Expected two worker processes.")

# Wall-clock and processor seconds (this process and the workers) of one run.
timed_run <- function(chains, draws, burn_in) {
  workers_cpu <- function() if (length(workers) > 0) process_cpu_seconds(workers) else 0
  before <- workers_cpu()
  t <- system.time(estimate_bvar(data, lags = 4, draws = draws, burn_in = burn_in,
                                 chains = chains, show_progress = FALSE))
  c(wall = t[["elapsed"]], cpu = t[["user.self"]] + t[["sys.self"]] + workers_cpu() - before)
}

load_before <- machine_load()
settings <- c(0L, draws)
# A single chain does not go through future, so the plan stays in place
# while the parallel chains and the single chain alternate; the sequential
# plan (which shuts the workers down) comes last.
paired <- lapply(settings, function(burn_in) {
  replicate(rounds, c(parallel = timed_run(4L, draws, burn_in),
                      one_chain = timed_run(1L, 4L * draws, burn_in)))
})
future::plan(future::sequential)
workers <- integer(0)
sequential <- lapply(settings, function(burn_in) {
  replicate(rounds, timed_run(4L, draws, burn_in))
})

seconds <- function(x) sprintf("%.2f s", stats::median(x))
rows <- lapply(seq_along(settings), function(i) {
  burn_in <- settings[i]
  times <- paired[[i]]
  data.frame(
    burn_in = burn_in,
    wall_4_chains_2_cores = seconds(times["parallel.wall", ]),
    wall_1_chain = seconds(times["one_chain.wall", ]),
    wall_ratio = stats::median(times["parallel.wall", ] / times["one_chain.wall", ]),
    best_possible = if (burn_in == 0) 0.5 else 2 * (burn_in + draws) / (burn_in + 4 * draws),
    cpu_4_chains_2_cores = seconds(times["parallel.cpu", ]),
    cpu_1_chain = seconds(times["one_chain.cpu", ]),
    cpu_ratio = stats::median(times["parallel.cpu", ] / times["one_chain.cpu", ]),
    wall_4_chains_sequential = seconds(sequential[[i]]["wall", ]),
    cpu_4_chains_sequential = seconds(sequential[[i]]["cpu", ]))
})
cat(sprintf(paste0("chains: N = 7, p = 4, %d kept draws per chain (4 chains) against one ",
                   "chain of %d, %d rounds; %s before, %s after\n"),
            draws, 4L * draws, rounds, load_before, machine_load()))
print_table(do.call(rbind, rows))
