# Time of felmor::precision_sampler_ar1() for growing T. The sampler is
# linear in T, so a tenfold T should cost about ten times as much (the goal is
# a ratio of at most 12 between successive sizes).
#
# Usage: Rscript bench/felmor-precision-sampler.R
suppressPackageStartupMessages(library(felmor))

sizes <- c(1e3, 1e4, 1e5)
calls_per_run <- c(2000, 200, 20)   # about 2e6 elements per timed run
runs <- 7

seconds_per_call <- function(T, calls) {
  rho <- 0.9
  d <- c(rep(1 + rho^2, T - 1), 1)
  b <- rnorm(T)
  precision_sampler_ar1(d, -rho, b)  # warm-up
  times <- vapply(seq_len(runs), function(i) {
    system.time(for (k in seq_len(calls)) precision_sampler_ar1(d, -rho, b))[["elapsed"]]
  }, numeric(1))
  median(times) / calls
}

set.seed(1)
per_call <- mapply(seconds_per_call, sizes, calls_per_run)
table <- data.frame(
  T = format(sizes, big.mark = ",", scientific = FALSE),
  microseconds = round(per_call * 1e6, 1),
  ns_per_element = round(per_call / sizes * 1e9, 2),
  ratio_to_previous = c(NA, round(per_call[-1] / per_call[-length(per_call)], 2))
)
print(table, row.names = FALSE)
cat(sprintf("largest ratio for tenfold T: %.2f (goal: at most 12)\n",
            max(table$ratio_to_previous, na.rm = TRUE)))
