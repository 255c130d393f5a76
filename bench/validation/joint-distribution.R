# Joint-distribution validation of the quend Gibbs samplers (Geweke, 2004,
# "Getting it right", JASA 99, 799-804): the means of test functions of
# (parameters, data) under independent draws from the prior and the model
# (marginal-conditional simulator) are compared with their means along a chain
# that alternates one Gibbs sweep given the data with fresh data given the
# parameters (successive-conditional simulator).  A sweep that targets the
# posterior gives the same means; z is their difference over its Monte Carlo
# standard error.  The successive-conditional draws come from independent
# chains of 100 sweeps started from prior draws (stationary from the start),
# and its standard error from the spread of their means.  A configuration
# passes when every |z| stays below the 1 % critical value, Bonferroni-
# corrected over its test functions, and no sweep stopped with an error (a
# chain that stops is replaced, so that the table still shows the rest).
#
#   Rscript bench/validation/joint-distribution.R [configuration ...] [--iterations n]
#           [--seed s] [--chain-length l]
#
# Without configurations every one listed below runs: 20 to 30 minutes of one
# core at the default 200,000 iterations per simulator (1 to 4 minutes per
# whole-sampler configuration, under one for a block), so run it in parts
# where CPU time is limited.  The exit status is 1 when any configuration
# fails.
#
# The model: a VAR with one lag and a constant for N = 2 variables over T = 40
# periods from y_0 = 0,
#   y_t = A x_t + e_t,  x_t = (y_{t-1}', 1)',  e_t ~ N(0, lambda_t sigma2_t Sigma),
# Y N x T, X K x T, K = N + 1.
#
# The prior:
#   Sigma ~ inverse-Wishart(scale S = 9 I, nu0 = 10 degrees of freedom), so
#     E(Sigma) = I and Sigma has four moments;
#   vec(A) | Sigma ~ N(0, V kron Sigma), V = diag(0.02, 0.02, 1) (lags,
#     constant), so that hardly any drawn VAR is explosive:
#     A = t(chol(Sigma)) Z chol(V), Z standard normal N x K;
#   Student-t errors: nu has density (nu - 1)^-2 on nu > 2 (nu = 1 + 1/U, U
#     uniform, so 1/(nu - 1) is uniform); lambda_t iid inverse-gamma with
#     shape nu/2 and scale (nu - 2)/2, lambda_t = (nu - 2) / chi2(nu); with
#     normal errors lambda_t = 1;
#   common stochastic volatility: s_ ~ IG2(sv_s, 3), s_ = sv_s / chi2(3);
#     sigma2_omega | s_ ~ Gamma(shape sv_a, scale s_); omega ~ N(0,
#     sigma2_omega); rho ~ U(-1, 1); htilde_1 ~ N(0, 1), htilde_t = rho
#     htilde_{t-1} + N(0, 1); sigma2_t = exp(omega htilde_t).  The
#     non-centred chain holds h = htilde, omega and sigma2v = omega^2; the
#     centred chain holds h = omega htilde (the log-volatility, innovation
#     variance sigma2v) and omega = sqrt(sigma2v); both target the same joint
#     distribution of (sigma2_t, rho, omega^2, sigma2_omega, s_).  Two sets:
#     sv_a = 1, sv_s = 1, under which sigma2_omega >= 1 has prior probability
#     0.19 (powerful), and the package default sv_a = 1, sv_s = 0.1;
#   homoskedastic: sigma2_t = 1.
#
# The data given the parameters: e_t = sqrt(lambda_t sigma2_t) t(chol(Sigma))
# z_t with z_t standard normal, then the recursion above.
#
# The whole sampler is run through the native driver one sweep at a time (the
# degrees-of-freedom step with its starting proposal scale, the latent scales,
# the volatility block, then (A, Sigma); with both Student-t errors and
# volatility, the joint block of the path, rho, sigma2v, nu and the scale of
# Sigma with the latent scales integrated out, with its starting proposal,
# replaces the latent scales and the volatility block).  The blocks alone:
#   hierarchical-*: the whole sampler with a hierarchical prior: lambda,
#     mu, delta gamma with shape 4 and scales 0.125, 0.25, 0.25; V_M =
#     diag(0.04 lambda^2, 0.04 lambda^2, 1), S_M = 7 I, nu0 = 10, and the
#     sum-of-coefficients (weight 1 / mu) and initial-observation (weight
#     1 / delta) dummy observations built from y0 = (1, -0.5), absorbed into
#     (A0, V, S, nu0 + 3), from which (A, Sigma) are drawn; test functions
#     log lambda, log mu, log delta and (log lambda)^2 besides the others;
#   block-niw: quend::sample_ASigma with the weights 1 / (lambda_t sigma2_t)
#     fixed at exp(-1.5 sin(2 pi t / T));
#   block-t: quend::sample_df (proposal scale 1.5, no adaptation) and
#     quend::sample_lambda given u_t = q_t / (N sigma2_t) = lambda_t chi2(N) / N,
#     q_t = e_t' Sigma^-1 e_t;
#   block-volatility-nc / -ce: quend::svar_nc1 / svar_ce1 given u_t =
#     log sigma2_t + e_t with e_t drawn from the N = 1 mixture table itself.
#
# Test functions (as apply): A[1,1], A[2,1], A[1,3], A[1,1]^2, Sigma[1,1],
# Sigma[2,2], Sigma[1,2], (log Sigma[1,1])^2; 1/(nu-1) and its square, mean log
# lambda and its square; rho, rho^2, log omega^2, log sigma2_omega, log s_,
# log mean htilde^2, mean log sigma2_t, log mean |log sigma2_t|; of parameters and
# data: the mean of r_t = log(q_t / (N lambda_t sigma2_t)) (log(chi2(N) / N)
# under the model, clipped to [-15, 5]) and of r_t^2.  omega^2 and (mean log
# sigma2_t)^2 have infinite prior variance and enter through logarithms and
# absolute values.

script_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                             value = TRUE))))
helper_dir <- file.path(script_dir, "..", "..", "quend", "tests", "testthat")
source(file.path(helper_dir, "helper-stats.R"))
source(file.path(helper_dir, "helper-joint-distribution.R"))

configurations <- list(
  `homoskedastic` = function() sampler_configuration(),
  `student-t` = function() sampler_configuration("t"),
  `volatility-nc` = function() sampler_configuration(volatility = "nc"),
  `volatility-ce` = function() sampler_configuration(volatility = "ce"),
  `volatility-t-nc` = function() sampler_configuration("t", "nc"),
  `volatility-t-ce` = function() sampler_configuration("t", "ce"),
  `volatility-t-nc-rounds` = function() sampler_configuration("t", "nc", joint_rounds = 2),
  `volatility-t-ce-precision` = function() sampler_configuration("t", "ce", coefficient_route = 1),
  `volatility-t-ce-observations` = function() sampler_configuration("t", "ce",
                                                                     coefficient_route = 2),
  `volatility-nc-default` = function() sampler_configuration(volatility = "nc", sv_s = 0.1),
  `volatility-ce-default` = function() sampler_configuration(volatility = "ce", sv_s = 0.1),
  `volatility-t-nc-default` = function() sampler_configuration("t", "nc", sv_s = 0.1),
  `volatility-t-ce-default` = function() sampler_configuration("t", "ce", sv_s = 0.1),
  `hierarchical` = function() sampler_configuration(hierarchical = TRUE),
  `hierarchical-t` = function() sampler_configuration("t", hierarchical = TRUE),
  `hierarchical-volatility-nc` = function() sampler_configuration(volatility = "nc", hierarchical = TRUE),
  `hierarchical-volatility-ce` = function() sampler_configuration(volatility = "ce", hierarchical = TRUE),
  `hierarchical-volatility-t-nc` = function() sampler_configuration("t", "nc", hierarchical = TRUE),
  `hierarchical-volatility-t-ce` = function() sampler_configuration("t", "ce", hierarchical = TRUE),
  `hierarchical-volatility-t-ce-fixed` = function() {
    sampler_configuration("t", "ce", hierarchical = TRUE, hyper_sampled = c(FALSE, FALSE, FALSE))
  },
  `block-niw` = function() niw_block_configuration(),
  `block-niw-observations` = function() niw_block_configuration(route = 2L),
  `block-t` = function() t_block_configuration(),
  `block-volatility-nc` = function() volatility_block_configuration("nc"),
  `block-volatility-ce` = function() volatility_block_configuration("ce"),
  `block-volatility-nc-default` = function() volatility_block_configuration("nc", sv_s = 0.1),
  `block-volatility-ce-default` = function() volatility_block_configuration("ce", sv_s = 0.1)
)

option_value <- function(args, name, default) {
  at <- match(name, args)
  if (is.na(at)) return(default)
  value <- suppressWarnings(as.numeric(args[at + 1L]))
  if (is.na(value)) stop(name, " needs a number")
  value
}

args <- commandArgs(TRUE)
iterations <- option_value(args, "--iterations", 200000)
seed <- option_value(args, "--seed", 1)
chain_length <- option_value(args, "--chain-length", 100)
options_at <- which(args %in% c("--iterations", "--seed", "--chain-length"))
chosen <- setdiff(args, args[c(options_at, options_at + 1L)])
if (length(chosen) == 0) chosen <- names(configurations)
unknown <- setdiff(chosen, names(configurations))
if (length(unknown) > 0) {
  stop("unknown configuration ", paste(unknown, collapse = ", "), "; choose from ",
       paste(names(configurations), collapse = ", "))
}

suppressPackageStartupMessages(library(quend))
cat(sprintf("quend %s from %s; %d iterations per simulator, chains of %d, seed %d\n\n",
            utils::packageVersion("quend"), dirname(find.package("quend")), iterations,
            chain_length, seed))
# A sweep that stops with an error fails its configuration; its chain is
# replaced so that the table still shows the rest.
passed <- logical(0)
for (name in chosen) {
  result <- run_joint_distribution(configurations[[name]](), iterations, seed, chain_length,
                                   keep_going = TRUE)
  passed[name] <- all(result$table$result == "PASS") && length(result$errors) == 0
  cat(sprintf("== %s: %d iterations, %.1f s: %s\n", name, result$iterations, result$seconds,
              if (passed[name]) "PASS" else "FAIL"))
  if (length(result$errors) > 0) {
    messages <- table(result$errors)
    cat(sprintf("%d chains stopped with an error and were replaced: %s\n",
                length(result$errors),
                paste(sprintf("%s (%d)", names(messages), messages), collapse = "; ")))
  }
  cat(format_joint_distribution(result$table), "\n\n")
}
cat(sprintf("overall: %d of %d configurations PASS%s\n", sum(passed), length(passed),
            if (all(passed)) "" else paste0(" (FAIL: ", paste(names(passed)[!passed],
                                                              collapse = ", "), ")")))
if (!all(passed)) quit(status = 1)
