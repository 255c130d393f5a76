# Cost of one Gibbs iteration under each combination of the model switches,
# against one joint draw of A and Sigma measured side by side; the set-up
# cost of the mixture fit for N > 100; and the peak memory of a long run
# against the size of its kept draws.
#   Rscript bench/sampler.R
suppressPackageStartupMessages(library(quend))
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(bench_dir, "bench-helpers.R"))

# Runs n iterations keeping only the last, so that storage stays small.
run_iterations <- function(f, n, homoskedastic, centred, normal_errors) {
  .Call(quend:::`_quend_bvar_mgig_cpp`, as.integer(n), f$Y, f$X, f$prior, f$start,
        quend:::mixture_table(min(f$N, 100)), homoskedastic, centred, normal_errors,
        as.integer(n), FALSE)
}

switches <- expand.grid(homoskedastic = c(TRUE, FALSE), centred = c(FALSE, TRUE),
                        normal_errors = c(TRUE, FALSE))
rows <- list()
for (size in list(c(20, 4, 300, 100), c(100, 4, 300, 4))) {
  f <- var_problem(size[1], size[2], size[3])
  n <- size[4]
  P <- diag(f$K)
  w <- rep(1, f$T)
  per_iteration <- list()
  for (i in seq_len(nrow(switches))) {
    s <- switches[i, ]
    if (f$N > 20 && !(s$centred == FALSE)) next
    m <- time_side_by_side(run_iterations(f, n, s$homoskedastic, s$centred, s$normal_errors),
                           for (j in seq_len(n)) sample_ASigma(f$Y, f$X, P, w, f$prior),
                           reps = 1, rounds = 5)
    key <- sprintf("%s%s%s", if (s$homoskedastic) "homoskedastic" else "volatility",
                   if (s$homoskedastic) "" else if (s$centred) " (centred)" else " (non-centred)",
                   if (s$normal_errors) ", normal" else ", t")
    if (s$homoskedastic && s$centred) next  # centred changes nothing without volatility
    per_iteration[[key]] <- m$time / n
    rows[[length(rows) + 1]] <- data.frame(
      workload = sprintf("N=%d K=%d T=%d %s", f$N, f$K, f$T, key),
      ms_per_iteration = 1000 * m$time / n, sample_ASigma_ms = 1000 * m$reference / n,
      ratio = m$ratio,
      goal = if (key == "homoskedastic, normal") "<= 1.3 x sample_ASigma" else "report")
  }
  base <- per_iteration[["homoskedastic, normal"]]
  for (key in grep(", t$", names(per_iteration), value = TRUE)) {
    if (!grepl("^volatility", key)) next
    rows[[length(rows) + 1]] <- data.frame(
      workload = sprintf("N=%d %s vs homoskedastic normal", f$N, key),
      ms_per_iteration = 1000 * per_iteration[[key]], sample_ASigma_ms = 1000 * base,
      ratio = per_iteration[[key]] / base, goal = "<= 1.3")
  }
}
print_table(do.call(rbind, rows))

# Set-up for N = 150: the run fits its own mixture table before the first
# iteration.
f <- var_problem(150, 1, 200)
setup <- system.time(.Call(quend:::`_quend_bvar_mgig_cpp`, 0L, f$Y, f$X, f$prior, f$start, quend:::mixture_table(100), TRUE, FALSE, TRUE, 1L, FALSE))[["elapsed"]]
cat(sprintf("\nN = 150: set-up of a run with no iterations %.1f s (the mixture fit)\n", setup))

# Peak memory of a 10,000-draw run, in a child process so that the peak is
# that of the run alone.
child <- tempfile(fileext = ".R")
writeLines(c(
  "suppressPackageStartupMessages(library(quend))",
  sprintf("source('%s')", file.path(normalizePath(bench_dir), "bench-helpers.R")),
  sprintf("source('%s')", file.path(normalizePath(bench_dir), "sampler-memory-child.R"))), child)
out <- system2(file.path(R.home("bin"), "Rscript"), child, stdout = TRUE)
cat(out, sep = "\n")
