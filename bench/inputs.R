# Processor time of the R-level work around the native routines that checks
# and prepares the inputs, for the installed build against an earlier one in
# another library, measured side by side in alternating child processes
# (A B A B ...) so that both see the same machine load:
#
#   * impulse_responses(), variance_decomposition() and
#     historical_decomposition() of a VAR(4) of the 20 bundled series, 500
#     draws (the structural matrices are factored from the correlations and
#     the responses computed in standardised units);
#   * niw_prior(shrinkage = "auto") for the same model (the marginal
#     likelihood formed from residuals rather than by differences of cross
#     products);
#   * 2,000 chained sweeps of svar_nc1() on T = 200 periods and 20,000 draws
#     of rmatnorm() of a 3 x 4 matrix (the arguments checked in R first).
#
# Each child reports the CPU time (user + system) of its workload; the table
# gives the medians and the median of the per-round ratios.  Goal: at most
# 1.10 times the earlier build for the structural tools and the prior, at
# most 1.25 for the low-level routines.
#
#   Rscript bench/inputs.R OTHER_LIBRARY [rounds]
args <- commandArgs(TRUE)
if (length(args) < 1) stop("usage: Rscript bench/inputs.R OTHER_LIBRARY [rounds]")
other_library <- normalizePath(args[1])
rounds <- if (length(args) >= 2) as.integer(args[2]) else 3

setup <- paste(
  "suppressPackageStartupMessages(library(quend)); set.seed(1);",
  "cpu <- function(expr) { gc(); t <- system.time(expr); t[['user.self']] + t[['sys.self']] };")
workloads <- c(
  "structural tools" = paste(
    "fit <- estimate_bvar(us_macro, 4, stochastic_volatility = FALSE, student_t = FALSE,",
    "draws = 500, show_progress = FALSE);",
    "cat(cpu({impulse_responses(fit, 20); variance_decomposition(fit, 20);",
    "historical_decomposition(fit)}))"),
  "shrinkage by marginal likelihood" = "cat(cpu(niw_prior(us_macro, 4, shrinkage = 'auto')))",
  "low-level routines" = paste(
    "aux <- quend:::mixture_tables()[, , 1]; u <- rnorm(200) - 1.27;",
    "state <- list(h = rnorm(200), rho = 0.9, omega = 0.3, sigma2v = 0.09,",
    "sigma2_omega = 0.1, s_ = 0.1); prior <- list(sv_a = 1, sv_s = 0.1);",
    "M <- matrix(0, 3, 4); U <- diag(3) + 0.5; V <- diag(4);",
    "cat(cpu({for (i in 1:2000) state <- svar_nc1(state, u, prior, aux);",
    "for (i in 1:20000) rmatnorm(M, U, V)}))"))

run_child <- function(code, library) {
  libs <- if (is.null(library)) .libPaths() else c(library, .libPaths())
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(paste(setup, code))),
                 stdout = TRUE, env = paste0("R_LIBS=", paste(libs, collapse = ":")))
  as.numeric(utils::tail(out, 1))
}

rows <- lapply(names(workloads), function(name) {
  times <- t(vapply(seq_len(rounds), function(r) {
    c(this = run_child(workloads[[name]], NULL),
      other = run_child(workloads[[name]], other_library))
  }, numeric(2)))
  data.frame(workload = name, this_cpu_s = median(times[, "this"]),
             other_cpu_s = median(times[, "other"]),
             ratio = median(times[, "this"] / times[, "other"]))
})
results <- do.call(rbind, rows)
results[-1] <- lapply(results[-1], signif, 3)
cat(sprintf("inputs: this build against %s, %d rounds, median CPU time\n", other_library,
            rounds))
print(results, row.names = FALSE)
