# CPU time per iteration of the Gibbs sampler with a hierarchical prior
# (shrinkage and the weights of the sum-of-coefficients and initial-
# observation priors sampled at every iteration) against the same prior with
# those values fixed, for the four model variants, measured side by side in
# one run (alternating, best of `repeats`).  Goal: at most 10 % more per
# iteration.
#
# Run from the repository root:  Rscript bench/hierarchical.R [variables] [iterations]
# (up to 20 variables of us_macro; more are simulated).
suppressPackageStartupMessages(library(quend))

args <- commandArgs(trailingOnly = TRUE)
n_variables <- if (length(args) > 0) as.integer(args[1]) else 20L
iterations <- if (length(args) > 1) as.integer(args[2]) else 300L
repeats <- 2
lags <- 4
# Beyond the 20 bundled series: a simulated stationary VAR(1) of the same length.
y <- if (n_variables <= ncol(us_macro)) {
  us_macro[, seq_len(n_variables)]
} else {
  set.seed(7)
  e <- matrix(rnorm(nrow(us_macro) * n_variables), ncol = n_variables)
  z <- e
  for (t in 2:nrow(e)) z[t, ] <- 0.6 * z[t - 1, ] + e[t, ]
  colnames(z) <- paste0("y", seq_len(n_variables))
  z
}
prior_of <- function(hierarchical) {
  niw_prior(y, lags, sum_of_coefficients = 1, initial_observation = 1,
            hierarchical = hierarchical)
}
priors <- list(fixed = prior_of(FALSE), hierarchical = prior_of(TRUE))
variants <- list(
  "homoskedastic" = c(FALSE, FALSE), "Student-t" = c(FALSE, TRUE),
  "volatility" = c(TRUE, FALSE), "volatility and t" = c(TRUE, TRUE))

cpu <- function(prior, v) {
  set.seed(1)
  t <- system.time(estimate_bvar(y, lags, stochastic_volatility = v[1], student_t = v[2],
                                 prior = prior, draws = iterations, burn_in = 0,
                                 keep_paths = FALSE, show_progress = FALSE))
  (t[["user.self"]] + t[["sys.self"]]) / iterations * 1000
}
rows <- lapply(names(variants), function(name) {
  times <- matrix(NA, repeats, 2, dimnames = list(NULL, names(priors)))
  for (r in seq_len(repeats)) for (p in names(priors)) times[r, p] <- cpu(priors[[p]], variants[[name]])
  best <- apply(times, 2, min)
  data.frame(model = name, fixed_ms = round(best[["fixed"]], 3),
             hierarchical_ms = round(best[["hierarchical"]], 3),
             ratio = round(best[["hierarchical"]] / best[["fixed"]], 3), goal = "<= 1.10")
})
cat(sprintf("CPU ms per iteration, %d variables, %d lags (K = %d), T = %d, %d iterations, best of %d\n",
            n_variables, lags, n_variables * lags + 1, nrow(y) - lags, iterations, repeats))
print(do.call(rbind, rows), row.names = FALSE)
