# The large-model run from data to structural analysis: N = 250 variables,
# 4 lags (K = 1,001 regressors), T = 250, volatility and Student-t errors,
# 10,000 kept draws after 1,000 with the coefficients and covariances kept on
# disk (`storage = "disk"`; in memory they would take 25 GB), then forecasts
# at horizon 8 and the impulse responses of two recursively identified
# shocks over 20 quarters.  The whole run is one child Rscript under
# /usr/bin/time -v, with OpenBLAS on one thread by default; it prints the CPU
# seconds of each step (user and system), the peak memory of the process and
# the disk space of the draws.  Goals: under 5 minutes of CPU, under 8 GB.
#
#   Rscript bench/moonshot.R [--draws 10000] [--burn-in 1000] [--blas openblas|reference]
#                            [--library LIBRARY] [--path DIRECTORY]
#
# A shorter run (for example `--draws 1000 --burn-in 100`) extrapolates the
# sampling time linearly to the full run; those lines are marked so.
args <- commandArgs(TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[at + 1]
}
draws <- as.integer(option("--draws", "10000"))
burn_in <- as.integer(option("--burn-in", "1000"))
blas <- option("--blas", "openblas")
library <- option("--library", Sys.getenv("R_LIBS"))
path <- option("--path", tempfile("moonshot-draws-"))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
helpers <- file.path(dirname(script), "bench-helpers.R")
full_draws <- 10000
full_burn_in <- 1000

openblas <- "/usr/lib/x86_64-linux-gnu/openblas-pthread"
env <- c(if (nzchar(library)) paste0("R_LIBS=", library),
         if (blas == "openblas") {
           if (!file.exists(file.path(openblas, "libblas.so.3"))) {
             stop("OpenBLAS is not installed at ", openblas, call. = FALSE)
           }
           c(sprintf("LD_PRELOAD='%s/libblas.so.3 %s/liblapack.so.3'", openblas, openblas),
             "OPENBLAS_NUM_THREADS=1")
         })

child <- sprintf('
suppressMessages(library(quend))
cpu <- function(expr) {
  t <- system.time(value <- force(expr), gcFirst = FALSE)
  list(value = value, seconds = unname(t[["user.self"]] + t[["sys.self"]]))
}
source("%s")
set.seed(1)
N <- 250; T <- 250; p <- 4
data <- simulate_factor_panel(N, T, p)
cat(sprintf("BLAS: %%s\\n", extSoftVersion()[["BLAS"]]))
fit <- cpu(estimate_bvar(data, lags = p, draws = %d, burn_in = %d, storage = "disk",
                         path = "%s", show_progress = FALSE))
fit_seconds <- fit$seconds
fit <- fit$value
disk <- sum(file.size(list.files("%s", full.names = TRUE)))
fc <- cpu(predict(fit, horizon = 8))
ir <- cpu(impulse_responses(fit, horizon = 20, shock = c("y001", "y002")))
cat(sprintf("STEPS %%.1f %%.1f %%.1f %%.0f\\n", fit_seconds, fc$seconds, ir$seconds, disk))
stopifnot(all(is.finite(fc$value$draws)), all(is.finite(ir$value$responses)))
cat(sprintf("forecast draws %%s, responses %%s\\n", paste(dim(fc$value$draws), collapse = " x "),
            paste(dim(ir$value$responses), collapse = " x ")))
', helpers, draws, burn_in, path, path)

script <- tempfile(fileext = ".R")
writeLines(child, script)
log <- tempfile()
cat(sprintf("N = 250, lags = 4, T = 250, volatility and t errors, %d draws after %d, storage on disk; %s BLAS%s\n",
            draws, burn_in, blas, if (blas == "openblas") " on one thread" else ""))
cat(sprintf("load average before the run: %s\n", strsplit(readLines("/proc/loadavg"), " ")[[1]][1]))
out <- system2("/usr/bin/time", c("-v", file.path(R.home("bin"), "Rscript"), script),
               stdout = TRUE, stderr = log, env = env)
timing <- readLines(log)
cat(out, sep = "\n")
steps <- as.numeric(strsplit(sub("^STEPS ", "", grep("^STEPS", out, value = TRUE)), " ")[[1]])
field <- function(name) {
  as.numeric(sub(".*: ", "", grep(name, timing, value = TRUE, fixed = TRUE)))
}
peak_gb <- field("Maximum resident set size (kbytes)") / 2^20
total_cpu <- field("User time (seconds)") + field("System time (seconds)")
unlink(path, recursive = TRUE)

rows <- data.frame(
  step = c("sampling", "predict(horizon = 8)", "impulse responses, 2 shocks, h = 20",
           "whole child process", "peak memory (GB)", "disk of the draws (GB)"),
  measured = c(steps[1:3], total_cpu, peak_gb, steps[4] / 2^30),
  goal = c(NA, NA, NA, 300, 8, NA))
if (draws != full_draws || burn_in != full_burn_in) {
  # Iterations scale the sampling time, kept draws the forecasts, the
  # responses and the disk; the rest of the child (start-up, data) is kept.
  per_iteration <- steps[1] / (draws + burn_in)
  scale_draws <- full_draws / draws
  sampling <- per_iteration * (full_draws + full_burn_in)
  extrapolated <- c(sampling, steps[2:3] * scale_draws,
                    total_cpu - sum(steps[1:3]) + sampling + sum(steps[2:3]) * scale_draws,
                    NA, steps[4] * scale_draws / 2^30)
  rows$extrapolated_to_full_run <- extrapolated
}
cat("\nCPU seconds (user + system) of each step, peak resident memory of the child:\n")
rows[] <- lapply(rows, function(x) if (is.numeric(x)) signif(x, 4) else x)
print(rows, row.names = FALSE, right = FALSE)
