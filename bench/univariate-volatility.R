# CPU time per sweep of quend's univariate volatility sweeps next to stochvol's
# time per draw, measured side by side in one run at T = 1,000 and 10,000.
#
# The data: a simulated univariate stochastic-volatility series y_t =
# exp(h_t / 2) e_t, h an AR(1) with coefficient 0.95 and innovation standard
# deviation 0.3 around level 0, and quend's observations u_t = log(y_t^2),
# with the package's mixture table for one variable.
#
# quend, per sweep: the mixture indicators of all T periods, the
# log-volatility path (one draw from a tridiagonal-precision Gaussian), rho,
# omega (or sigma2v), sigma2_omega and s_; the non-centred sweep adds the
# interweaving step (omega redrawn through the centred path, rho redrawn).
# Two ways of calling it:
#   "svar_nc1" / "svar_ce1": the exported R function, as a user chains
#     sweeps, state <- svar_nc1(state, u, prior, aux_mix): the R call, the
#     state lookup, the conversions and the returned list (path and
#     indicators) are all counted;
#   "native": the registered routine called by .Call on a fixed state with
#     the arguments prepared once (as the exported function passes them: no
#     incoming indicators, which the sweep does not read), i.e. the native
#     sweep and its argument and result conversions, without the R wrapper.
# stochvol, per draw: svsample(y, draws = n, burnin = 0, quiet = TRUE,
#   keeptime = "last") with its default model and sampler (the path drawn in
#   one parameterisation, mu, phi and sigma drawn in both, interweaving), so
#   it too draws all T mixture indicators, one path and its parameters per
#   draw.  It is given y itself and takes log(y^2 + offset) internally.
#   keeptime = "last" keeps only the last path, as a chained quend sweep
#   does; storing every path and summarising them per period would add work
#   after the sampling.  svsample's fixed cost per call (checks, starting
#   values, summaries: about 0.1 s) is removed by timing it also with 10
#   draws: per draw = (time(n) - time(10)) / (n - 10).
# Both sides draw from R's generator (normals by inversion).
#
# Timing: CPU time (user + system) of this process; each of 7 rounds times
# every workload once, one after the other, and the ratio of a round is
# taken within that round; the table shows medians over the rounds.
# Goal: ratio = quend / stochvol <= 1 at both sizes.
#
# Run: Rscript bench/univariate-volatility.R [--peers DIR]
#   (quend from the library path; stochvol from DIR only, by default
#   /work/lib-peers; without stochvol there the peer is skipped.)

args <- commandArgs(trailingOnly = TRUE)
peers <- if (length(i <- which(args == "--peers")) && length(args) > i) args[i + 1] else
  "/work/lib-peers"

suppressPackageStartupMessages(library(quend))
has_peer <- nzchar(system.file(package = "stochvol", lib.loc = peers))
if (has_peer) {
  suppressPackageStartupMessages(library(stochvol, lib.loc = peers))
} else {
  message("stochvol is not installed in ", peers, ": timing quend only")
}

rounds <- 7
sweeps_per_round <- c(`1000` = 1000, `10000` = 100)
aux_mix <- quend:::mixture_table(1L)
prior <- list(sv_a = 1, sv_s = 0.1)

cpu_seconds <- function(expr) {
  t <- system.time(expr, gcFirst = FALSE)
  t[["user.self"]] + t[["sys.self"]]
}

simulated_series <- function(T) {
  set.seed(T)
  h <- as.vector(stats::filter(rnorm(T, sd = 0.3), 0.95, method = "recursive"))
  exp(h / 2) * rnorm(T)
}

# Seconds per sweep (or per draw) of each workload in one round.
one_round <- function(y, n) {
  u <- log(y^2)
  T <- length(y)
  start <- list(h = rep(0, T), rho = 0.9, omega = 0.3, sigma2v = 0.09, sigma2_omega = 0.1,
                s_ = 0.1)
  # A few sweeps from the start so that every workload works on a state
  # near the posterior.
  state_nc <- start
  state_ce <- start
  for (i in 1:20) {
    state_nc <- svar_nc1(state_nc, u, prior, aux_mix)
    state_ce <- svar_ce1(state_ce, u, prior, aux_mix)
  }
  fixed <- state_nc
  times <- c(
    svar_nc1 = cpu_seconds(for (i in seq_len(n)) state_nc <- svar_nc1(state_nc, u, prior, aux_mix)),
    svar_ce1 = cpu_seconds(for (i in seq_len(n)) state_ce <- svar_ce1(state_ce, u, prior, aux_mix)),
    native = cpu_seconds(for (i in seq_len(n)) {
      .Call(quend:::`_quend_svar_nc1`, fixed$aux_h, fixed$aux_rho, fixed$aux_omega,
            fixed$aux_sigma2v, fixed$aux_sigma2_omega, fixed$aux_s_, numeric(0), u, prior,
            aux_mix, TRUE, FALSE)
    })) / n
  if (has_peer) {
    few <- 10
    t_few <- cpu_seconds(svsample(y, draws = few, burnin = 0, quiet = TRUE, keeptime = "last"))
    t_many <- cpu_seconds(svsample(y, draws = n, burnin = 0, quiet = TRUE, keeptime = "last"))
    times[["stochvol"]] <- (t_many - t_few) / (n - few)
  }
  times
}

rows <- list()
for (T in c(1000, 10000)) {
  y <- simulated_series(T)
  n <- sweeps_per_round[[as.character(T)]]
  per_round <- sapply(seq_len(rounds), function(r) one_round(y, n))
  for (workload in c("svar_nc1", "svar_ce1", "native")) {
    quend_time <- stats::median(per_round[workload, ])
    peer_time <- if (has_peer) stats::median(per_round["stochvol", ]) else NA
    ratio <- if (has_peer) stats::median(per_round[workload, ] / per_round["stochvol", ]) else NA
    rows[[length(rows) + 1]] <- data.frame(
      workload = sprintf("%s, T = %s", workload, format(T, big.mark = ",")),
      quend_us = round(1e6 * quend_time, 1),
      stochvol_us = round(1e6 * peer_time, 1),
      ratio = round(ratio, 2),
      goal = "ratio <= 1",
      met = if (has_peer) ratio <= 1 else NA)
  }
}
cat(sprintf("CPU time per sweep (quend) and per draw (stochvol), median of %d side-by-side rounds\n",
            rounds))
print(do.call(rbind, rows), row.names = FALSE, right = FALSE)
