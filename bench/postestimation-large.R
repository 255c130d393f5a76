# Post-estimation of a large model by two builds of quend, side by side:
# forecasts (`predict(horizon = 8)`) and the impulse responses of two
# recursively identified shocks (`impulse_responses(horizon = 20, shock =
# c("y001", "y002"))`) of N = 250 variables, 4 lags (K = 1,001 regressors),
# T = 250, volatility and Student-t errors, the draws kept on disk.  One fit
# is estimated once (by the build in AFTER) and read by both builds; each
# round runs one child Rscript per build, alternating, with OpenBLAS on one
# thread, and reports the CPU seconds (user + system) of each step.  The
# table gives the best round per build in milliseconds per kept draw and the
# ratio of the two; the results of the two builds are compared too (the
# forecasts from the same seed must be identical, the responses equal to
# 1e-10).
#
#   Rscript bench/postestimation-large.R --before LIBRARY --after LIBRARY
#                                        [--draws 200] [--burn-in 50] [--rounds 2]
args <- commandArgs(TRUE)
option <- function(name, default = NULL) {
  at <- match(name, args)
  if (is.na(at)) {
    if (is.null(default)) stop("usage: see the head of bench/postestimation-large.R")
    return(default)
  }
  args[at + 1]
}
libraries <- c(before = normalizePath(option("--before")),
               after = normalizePath(option("--after")))
draws <- as.integer(option("--draws", "200"))
burn_in <- as.integer(option("--burn-in", "50"))
rounds <- as.integer(option("--rounds", "2"))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(dirname(script), "bench-helpers.R"))

openblas <- "/usr/lib/x86_64-linux-gnu/openblas-pthread/libblas.so.3"
if (!file.exists(openblas)) stop("OpenBLAS is not installed at ", openblas, call. = FALSE)
blas_env <- c(sprintf("LD_PRELOAD=%s", openblas), "OPENBLAS_NUM_THREADS=1")
work <- tempfile("postestimation-large-")
dir.create(work)
fit_file <- file.path(work, "fit.rds")

# The data of bench/moonshot.R.
estimate_code <- sprintf('
suppressMessages(library(quend))
source("%s")
set.seed(1)
data <- simulate_factor_panel(250, 250, 4)
fit <- estimate_bvar(data, lags = 4, draws = %d, burn_in = %d, storage = "disk",
                     path = "%s", show_progress = FALSE)
saveRDS(fit, "%s")
cat("estimated\n")
', file.path(dirname(script), "bench-helpers.R"), draws, burn_in, file.path(work, "draws"),
        fit_file)

# Times both steps on the saved fit and keeps their results in `result`.
step_code <- function(result) {
  sprintf('
suppressMessages(library(quend))
fit <- readRDS("%s")
cpu <- function(expr) {
  gc()
  t <- system.time(value <- force(expr), gcFirst = FALSE)
  list(value = value, seconds = unname(t[["user.self"]] + t[["sys.self"]]))
}
set.seed(2)
fc <- cpu(predict(fit, horizon = 8))
ir <- cpu(impulse_responses(fit, horizon = 20, shock = c("y001", "y002")))
saveRDS(list(forecasts = fc$value$draws, responses = ir$value$responses), "%s")
cat(fc$seconds, ir$seconds, "\n")
', fit_file, result)
}

cat(sprintf(paste0("N = 250, lags = 4, T = 250, volatility and t errors, %d kept draws after %d, ",
                   "storage on disk; OpenBLAS on one thread; %s\n"),
            draws, burn_in, machine_load()))
status <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(estimate_code)),
                  env = c(paste0("R_LIBS=", libraries[["after"]]), blas_env))
if (status != 0 || !file.exists(fit_file)) stop("the estimation failed", call. = FALSE)

seconds <- array(NA_real_, c(2, 2, rounds),
                 dimnames = list(build = names(libraries), step = c("predict", "irf"), NULL))
for (r in seq_len(rounds)) {
  for (build in names(libraries)) {
    seconds[build, , r] <- run_child(step_code(file.path(work, paste0(build, ".rds"))),
                                     library = libraries[[build]], env = blas_env)
  }
}

best <- apply(seconds, 1:2, min)
rows <- data.frame(
  step = c("predict(horizon = 8)", "impulse_responses(horizon = 20, 2 shocks)"),
  before_ms_per_draw = 1000 * best["before", ] / draws,
  after_ms_per_draw = 1000 * best["after", ] / draws,
  speed_up = best["before", ] / best["after", ])
cat(sprintf("CPU time per kept draw, best of %d alternating rounds\n", rounds))
print_table(rows)

before <- readRDS(file.path(work, "before.rds"))
after <- readRDS(file.path(work, "after.rds"))
cat(sprintf("forecasts identical: %s\n", identical(before$forecasts, after$forecasts)))
cat(sprintf("responses: largest difference %.3g, relative to the largest response %.3g\n",
            max(abs(before$responses - after$responses)),
            max(abs(before$responses - after$responses)) / max(abs(before$responses))))
unlink(work, recursive = TRUE)
