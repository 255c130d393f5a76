# The cost and the mixing of the hierarchical step: for the four model
# variants, CPU ms per iteration of the Gibbs sampler with the prior's
# hyper-parameters fixed; with them sampled by one plain random-walk
# Metropolis step per iteration (`one`, the earlier sampler); by default
# (`default`: three steps, screened by a normal approximation with delayed
# acceptance in the homoskedastic model, plain in small weighted models, one
# plain step in larger weighted ones); and by `hyper_steps = 3` (`three`);
# and for the sampled ones the bulk effective sample sizes of log shrinkage,
# log mu and log delta per CPU second.  The runs are side by side in one
# process, from the same seed.  Goal: at most 10 % more per iteration than
# fixed hyper-parameters.
#
# Run from the repository root:
#   Rscript bench/hierarchical.R [variables] [draws] [burn-in]
# (up to 20 variables of us_macro; more are simulated).
suppressPackageStartupMessages(library(quend))

args <- commandArgs(trailingOnly = TRUE)
n_variables <- if (length(args) > 0) as.integer(args[1]) else 20L
draws <- if (length(args) > 1) as.integer(args[2]) else 2000L
burn_in <- if (length(args) > 2) as.integer(args[3]) else 500L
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
prior_of <- function(hierarchical, hyper_steps = NULL) {
  niw_prior(y, lags, sum_of_coefficients = 1, initial_observation = 1,
            hierarchical = hierarchical, hyper_steps = hyper_steps)
}
one <- prior_of(TRUE, 1)
one$hierarchy[c("surrogate_mode", "surrogate_precision")] <- NULL
priors <- list(fixed = prior_of(FALSE), one = one, default = prior_of(TRUE),
               three = prior_of(TRUE, 3))
variants <- list(
  "homoskedastic" = c(FALSE, FALSE), "Student-t" = c(FALSE, TRUE),
  "volatility" = c(TRUE, FALSE), "volatility and t" = c(TRUE, TRUE))

run <- function(prior, v) {
  set.seed(1)
  t <- system.time(fit <- estimate_bvar(y, lags, stochastic_volatility = v[1],
                                        student_t = v[2], prior = prior, draws = draws,
                                        burn_in = burn_in, keep_paths = FALSE,
                                        show_progress = FALSE))
  seconds <- t[["user.self"]] + t[["sys.self"]]
  p <- fit$posterior
  ess <- if (!is.null(p$shrinkage)) {
    vapply(list(p$shrinkage, p$sum_of_coefficients, p$initial_observation),
           function(x) posterior::ess_bulk(log(as.vector(x))), numeric(1))
  }
  list(ms = seconds / (draws + burn_in) * 1000, ess_per_second = ess / seconds)
}
rows <- lapply(names(variants), function(name) {
  r <- lapply(priors, run, v = variants[[name]])
  sampled <- names(priors)[-1]
  cbind(data.frame(model = name, fixed_ms = round(r$fixed$ms, 3)),
        as.data.frame(lapply(stats::setNames(sampled, paste0("ratio_", sampled)),
                             function(k) round(r[[k]]$ms / r$fixed$ms, 3))),
        as.data.frame(lapply(stats::setNames(sampled, paste0("ess_s_", sampled)), function(k) {
          paste(round(r[[k]]$ess_per_second, 1), collapse = "/")
        })))
})
cat(sprintf(paste0("%d variables, %d lags (K = %d), T = %d, %d draws after %d; CPU ms per ",
                   "iteration and bulk ESS per CPU second of log lambda/mu/delta\n"),
            n_variables, lags, n_variables * lags + 1, nrow(y) - lags, draws, burn_in))
print(do.call(rbind, rows), row.names = FALSE)
