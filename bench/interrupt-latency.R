# How long the long-running routines take to stop after an interrupt.  Each
# workload runs in a child R session (Rscript) with the libraries of this
# one; once it has started, this script waits `delay` seconds, sends the
# child SIGINT (what Ctrl-C does) and measures the wall-clock time until the
# child's interrupt handler runs (its clock and ours are the machine's).
# Latency is wall-clock time by nature: it is what a user waits, so the
# load average is printed too.  A child that has not stopped after `limit`
# seconds is killed and shown as "> limit".  The goal is below 1 s for every
# workload, at any size.
#
# Workloads: the sampler with common stochastic volatility and Student-t
# errors at N = 50 and N = 100 variables (2 lags, 200 simulated
# observations), interrupted during its burn-in (the kept draws are few, so
# that the time goes to the sampler, not to allocating them), forecasts of N = 12 variables over 2,000 periods, impulse
# responses of N = 40 variables over 20 periods from 2,000 draws, and their
# variance decompositions (the companion package's loops).
#
# Run from the repository root:
#   Rscript bench/interrupt-latency.R [delay] [limit] [pattern of workload names]
args <- commandArgs(trailingOnly = TRUE)
delay <- if (length(args) > 0) as.numeric(args[1]) else 2
limit <- if (length(args) > 1) as.numeric(args[2]) else 120
pattern <- if (length(args) > 2) args[3] else ""

setup <- quote({
  suppressPackageStartupMessages(library(quend))
  # T observations of N persistent series (each an AR(1) with coefficient 0.5).
  simulated <- function(N, T = 200) {
    set.seed(1)
    y <- stats::filter(matrix(rnorm(N * T), T, N), 0.5, method = "recursive")
    matrix(y, T, N, dimnames = list(NULL, sprintf("y%d", seq_len(N))))
  }
  fit_homoskedastic <- function(N, draws) {
    estimate_bvar(simulated(N), lags = 2, stochastic_volatility = FALSE, student_t = FALSE,
                  draws = draws, show_progress = FALSE)
  }
})

workloads <- list(
  "sampler, N = 50, volatility + t" = quote({
    estimate_bvar(simulated(50), lags = 2, draws = 1000, burn_in = 1e6, show_progress = FALSE)
  }),
  "sampler, N = 100, volatility + t" = quote({
    estimate_bvar(simulated(100), lags = 2, draws = 1000, burn_in = 1e6, show_progress = FALSE)
  }),
  "forecasts, N = 12, horizon 2,000" = quote({
    fit <- fit_homoskedastic(12, 300)
    predict(fit, horizon = 2000)
  }),
  "impulse responses, N = 40, horizon 20" = quote({
    fit <- fit_homoskedastic(40, 2000)
    impulse_responses(fit, horizon = 20)
  }),
  "variance decompositions, N = 40, horizon 20" = quote({
    fit <- fit_homoskedastic(40, 2000)
    variance_decomposition(fit, horizon = 20)
  })
)

# The child: `setup`, then the preparation of the workload (everything but
# its last call) and a mark, then the last call under an interrupt handler
# that writes the time it runs.
child_script <- function(workload, files) {
  body <- as.list(workload)[-1]
  preparation <- body[-length(body)]
  last <- body[[length(body)]]
  lines <- c(
    deparse(setup),
    vapply(preparation, function(e) paste(deparse(e), collapse = "\n"), ""),
    sprintf('writeLines(format(as.numeric(Sys.time()), digits = 16), "%s")', files$started),
    sprintf(paste0('stopped <- tryCatch({%s; "finished"}, interrupt = function(e) "interrupted", ',
                   'error = function(e) paste("error:", conditionMessage(e)))'),
            paste(deparse(last), collapse = "\n")),
    sprintf('writeLines(c(format(as.numeric(Sys.time()), digits = 16), stopped), "%s")',
            files$stopped))
  script <- tempfile("latency-", fileext = ".R")
  writeLines(lines, script)
  script
}

measure <- function(workload) {
  files <- list(started = tempfile("started-"), stopped = tempfile("stopped-"),
                pid = tempfile("pid-"))
  script <- child_script(workload, files)
  # The shell reports the child's process id.
  system(sprintf("Rscript %s > /dev/null 2>&1 & echo $! > %s", script, files$pid))
  wait_for <- function(file, seconds) {
    t0 <- Sys.time()
    while (!file.exists(file) && difftime(Sys.time(), t0, units = "secs") < seconds) {
      Sys.sleep(0.01)
    }
    file.exists(file)
  }
  wait_for(files$pid, 10)
  pid <- as.integer(readLines(files$pid))
  if (!wait_for(files$started, 600)) {
    tools::pskill(pid, tools::SIGKILL)
    return(c(latency = NA, outcome = "did not start"))
  }
  Sys.sleep(delay)
  sent <- as.numeric(Sys.time())
  tools::pskill(pid, tools::SIGINT)
  if (!wait_for(files$stopped, limit)) {
    tools::pskill(pid, tools::SIGKILL)
    return(c(latency = sprintf("> %.0f", limit), outcome = "still running"))
  }
  stopped <- readLines(files$stopped)
  c(latency = sprintf("%.2f", as.numeric(stopped[1]) - sent), outcome = stopped[2])
}

cat(sprintf("quend %s from %s; interrupt %g s after the start; load average %s\n",
            packageVersion("quend"), dirname(find.package("quend")), delay,
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = "")))
cat(sprintf("%-45s %-10s %-12s %s\n", "workload", "latency_s", "outcome", "goal"))
for (name in grep(pattern, names(workloads), value = TRUE)) {
  result <- measure(workloads[[name]])
  cat(sprintf("%-45s %-10s %-12s %s\n", name, result[["latency"]], result[["outcome"]], "< 1 s"))
}
