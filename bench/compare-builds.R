# Cost of one Gibbs iteration of two builds of quend, measured side by side:
# the installed build against an earlier one in another library, in
# alternating child processes (A B A B ...) so that both see the same machine
# load.  Each child runs the chain for a fixed number of iterations (after a
# short warm-up) and reports the CPU time (user + system) of the run; the
# table gives the medians and the median of the per-round ratios.
#
#   Rscript bench/compare-builds.R OTHER_LIBRARY [rounds]
#
# Workload: N = 20 variables, p = 4 lags (K = 81), T = 300, stochastic
# volatility (non-centred and centred) with Student-t errors, and the
# homoskedastic normal model for reference.  Goal for a change to the
# samplers: at most 1.10 times the earlier build's cost.
args <- commandArgs(TRUE)
if (length(args) < 1) stop("usage: Rscript bench/compare-builds.R OTHER_LIBRARY [rounds]")
other_library <- normalizePath(args[1])
rounds <- if (length(args) >= 2) as.integer(args[2]) else 7
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
helpers <- file.path(dirname(script), "bench-helpers.R")

workloads <- data.frame(
  name = c("volatility (non-centred), t", "volatility (centred), t", "homoskedastic, normal"),
  homoskedastic = c(FALSE, FALSE, TRUE), centred = c(FALSE, TRUE, FALSE),
  normal_errors = c(FALSE, FALSE, TRUE), iterations = c(300, 300, 300))

child_code <- function(w) {
  sprintf(paste(
    "suppressPackageStartupMessages(library(quend)); source('%s');",
    "f <- var_problem(20, 4, 300);",
    "run <- function(n) .Call(quend:::`_quend_bvar_mgig_cpp`, as.integer(n), f$Y, f$X, f$prior,",
    "  f$start, quend:::mixture_table(f$N), %s, %s, %s, as.integer(n), FALSE);",
    "invisible(run(20));",
    "t <- proc.time(); invisible(run(%d)); t <- proc.time() - t;",
    "cat(t[['user.self']] + t[['sys.self']] + t[['user.child']] + t[['sys.child']])"),
    helpers, w$homoskedastic, w$centred, w$normal_errors, w$iterations)
}

source(helpers)
rows <- list()
for (i in seq_len(nrow(workloads))) {
  w <- workloads[i, ]
  code <- child_code(w)
  times <- replicate(rounds, c(installed = run_child(code),
                               other = run_child(code, library = other_library)))
  per_iteration <- times / w$iterations
  rows[[i]] <- data.frame(
    workload = w$name, installed_ms = 1000 * stats::median(per_iteration["installed", ]),
    other_ms = 1000 * stats::median(per_iteration["other", ]),
    ratio = stats::median(per_iteration["installed", ] / per_iteration["other", ]),
    goal = "<= 1.10")
}
cat(sprintf("CPU time per iteration, N = 20, K = 81, T = 300; installed build against %s (%d rounds)\n",
            other_library, rounds))
print_table(do.call(rbind, rows))
cat(blas_in_use(), "\n")
