# One sweep of the volatility samplers svar_nc1 (non-centred) and svar_ce1
# (centred) at T = 250, 1,000, 4,000 and 20,000: time per sweep and peak
# memory, next to the dense formulation that forms H, Q = H'H, D and P as full
# T x T matrices (an R function calling the same outside routines), measured
# in the same run at T = 250 and 1,000.
#
# Goals: time grows linearly in T (at most 1.25 times the growth of T, e.g.
# 5x per fourfold T), and at T = 1,000 a sweep is at least 100 times faster
# than the dense one.
#
# Each (sampler, T) runs in its own R process so that the native peak memory
# (VmHWM, reset before the sweeps) belongs to that workload alone.
#
# Run: Rscript bench/volatility.R   (with quend installed in the library path)

sizes <- c(250, 1000, 4000, 20000)
dense_sizes <- c(250, 1000)

script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
# The log chi-square(1) mixture table and the dense sweeps dense_sweep_nc() and
# dense_sweep_ce(), which form H, Q, D and P as T x T matrices and call the
# same outside routines as the package's sweeps.
source(file.path(dirname(script), "..", "quend", "tests", "testthat", "helper-volatility.R"))
aux_mix <- log_chi2_mixture
prior <- list(sv_a = 1, sv_s = 0.01)

process_memory_kb <- function(field) {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("\\D", "", status[startsWith(status, paste0(field, ":"))]))
}

# A simulated problem of size T: data u and a state near the truth.
simulated_problem <- function(sampler, T) {
  h <- simulate_log_volatility(T, 0.95, 0.1)
  list(u = simulate_volatility_data(h),
       state = list(h = if (sampler == "nc") h / sqrt(0.1) else h, rho = 0.95,
                    omega = sqrt(0.1), sigma2v = 0.1, sigma2_omega = 0.05, s_ = 0.05))
}

# Prints "seconds_per_sweep native_peak_mb r_peak_mb" for the master process.
# The peaks are those of the first sweep at size T, after warm-up sweeps on a
# tiny problem have loaded felmor and RcppTN and compiled the R code (R's
# "max used" counts garbage not yet collected, and freed memory is reused, so
# later sweeps would show neither the sweep's own need).  The time is the
# fastest of five batch means, each batch lasting about a fifth of a second.
worker <- function(sampler, T, dense) {
  suppressPackageStartupMessages(library(quend))
  # The dense sweeps take the values of the C++ chi-square and gamma engines as
  # given (here the incoming ones); those draws cost nothing next to the dense
  # products.
  given <- function(s) list(aux_s_ = s$s_, aux_sigma2_omega = s$sigma2_omega,
                            aux_sigma2v = s$sigma2v)
  sweep <- switch(paste(sampler, dense),
    "nc FALSE" = function(s, u) svar_nc1(s, u, prior, aux_mix),
    "ce FALSE" = function(s, u) svar_ce1(s, u, prior, aux_mix),
    "nc TRUE" = function(s, u) dense_sweep_nc(s, u, prior, aux_mix, TRUE, given(s)),
    "ce TRUE" = function(s, u) dense_sweep_ce(s, u, prior, aux_mix, TRUE, given(s)))
  set.seed(1)
  tiny <- simulated_problem(sampler, 10)
  for (i in 1:3) invisible(sweep(tiny$state, tiny$u))
  problem <- simulated_problem(sampler, T)

  r_before_mb <- sum(gc(reset = TRUE)[, 6])  # "max used" (Mb) of both heaps
  rss_before_kb <- process_memory_kb("VmRSS")
  writeLines("5", "/proc/self/clear_refs")  # resets VmHWM to the current RSS
  invisible(sweep(problem$state, problem$u))
  native_peak_mb <- (process_memory_kb("VmHWM") - rss_before_kb) / 1024
  r_peak_mb <- sum(gc()[, 6]) - r_before_mb

  reps <- if (dense) 1 else max(1, round(80000 / T))
  batch_means <- vapply(seq_len(if (dense) 2 else 5), function(batch) {
    start <- proc.time()[["elapsed"]]
    for (i in seq_len(reps)) invisible(sweep(problem$state, problem$u))
    (proc.time()[["elapsed"]] - start) / reps
  }, numeric(1))
  cat(min(batch_means), native_peak_mb, r_peak_mb, "\n")
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) == 4 && args[1] == "--worker") {
  worker(args[2], as.numeric(args[3]), as.logical(args[4]))
  quit(save = "no")
}

measure <- function(sampler, T, dense) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(script, "--worker", sampler, T, dense), stdout = TRUE)
  as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
}

rows <- list()
for (sampler in c("nc", "ce")) {
  previous <- NULL
  for (T in sizes) {
    banded <- measure(sampler, T, FALSE)
    dense <- if (T %in% dense_sizes) measure(sampler, T, TRUE) else c(NA, NA, NA)
    growth <- if (is.null(previous)) NA else banded[1] / previous[1]
    rows[[length(rows) + 1]] <- data.frame(
      sampler = paste0("svar_", sampler, "1"), T = T,
      sweep_ms = round(1000 * banded[1], 3),
      dense_ms = round(1000 * dense[1], 1),
      dense_over_sweep = round(dense[1] / banded[1]),
      time_growth = round(growth, 2),
      growth_goal = if (is.null(previous)) "" else paste0("<= ", 1.25 * T / previous[2]),
      native_peak_mb = round(banded[2], 2),
      r_peak_mb = round(banded[3], 2),
      dense_native_peak_mb = round(dense[2], 1))
    previous <- c(banded[1], T)
  }
}
table <- do.call(rbind, rows)
options(width = 200)
print(table, row.names = FALSE)
cat("\nGoals: time_growth <= 1.25 x growth of T (5x per fourfold T);",
    "dense_over_sweep >= 100 at T = 1000.\n")
