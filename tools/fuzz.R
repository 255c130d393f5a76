# Throws malformed arguments at the exported functions, the methods of a fit
# and the .Call entry points of quend, each call in a forked child process
# with a time limit, and reports crashes (the child died), hangs (it ran past
# the limit) and changed arguments (an argument differed after the call).
#
#   Rscript tools/fuzz.R [calls] [seconds] [seed]
#
# Each call takes one valid set of arguments of its target and replaces one
# argument by a value from a pool of malformed ones; targets, arguments and
# values are drawn at random from `seed`.  Unix only (fork).
suppressPackageStartupMessages(library(quend))

args <- commandArgs(trailingOnly = TRUE)
n_calls <- if (length(args) >= 1) as.integer(args[1]) else 300L
limit <- if (length(args) >= 2) as.numeric(args[2]) else 10
seed <- if (length(args) >= 3) as.integer(args[3]) else 1L

bad_values <- list(
  `NULL` = NULL, `NA` = NA, `NaN` = NaN, `Inf` = Inf, `-Inf` = -Inf, `-1` = -1, `0` = 0,
  `0.5` = 0.5,
  `1e300` = 1e300, `2^31` = 2^31, `-2^31` = -2^31, string = "a", `empty numeric` = numeric(0),
  `empty list` = list(), `empty matrix` = matrix(0, 0, 0), `1 x 1 matrix` = matrix(1),
  factor = factor("a"), `NA matrix` = matrix(NA_real_, 2, 2), `3-d array` = array(1, c(2, 2, 2)),
  `data frame` = data.frame(a = 1:3), `long vector` = rnorm(1000), `negative matrix` = -diag(3),
  `TRUE` = TRUE, `function` = function() 1)

set.seed(seed)
data <- us_macro[1:40, c("GDPC1", "FEDFUNDS")]
fit <- estimate_bvar(data, 1, draws = 20, burn_in = 10, show_progress = FALSE)
prior <- niw_prior(data, 1)
aux_mix <- rbind(rep(0.1, 10), -5:4, rep(1, 10))
state <- list(h = sin(1:20 / 4), rho = 0.9, omega = 0.3, sigma2v = 0.09, sigma2_omega = 0.1,
              s_ = 0.1)
Y <- matrix(rnorm(20), 2, 10)
X <- rbind(Y, 1)
niw <- list(A = matrix(0, 2, 3), S = diag(2), nu = 5)
A3 <- array(rnorm(2 * 3 * 5), c(2, 3, 5))
Sigma3 <- array(diag(2), c(2, 2, 5))
native <- function(name) getNativeSymbolInfo(paste0("_quend_", name), "quend")

# Each target: a function and one valid list of its arguments.
targets <- list(
  estimate_bvar = list(estimate_bvar, list(data = data, lags = 1, draws = 2, burn_in = 2,
                                           thin = 1, chains = 1, prior = NULL,
                                           starting_values = fit$last_draw,
                                           show_progress = FALSE)),
  niw_prior = list(niw_prior, list(data = data, lags = 1, shrinkage = 0.2, lag_decay = 2,
                                   own_lag_mean = 0, nu = 5, sv_a = 1, sv_s = 0.1,
                                   df_shape = 1, df_scale = 1)),
  marginal_likelihood = list(marginal_likelihood, list(x = data, lags = 1, prior = prior)),
  select_lags = list(select_lags, list(data = data, max_lags = 2)),
  fit_mixture_table = list(fit_mixture_table, list(n = 0)),
  mixture_probabilities = list(mixture_probabilities, list(y = c(-1, 0), aux_mix = aux_mix)),
  rmatnorm = list(rmatnorm, list(M = matrix(0, 2, 3), U = diag(2), V = diag(3))),
  sample_ASigma = list(sample_ASigma, list(Y = Y, X = X, P = diag(3), w = rep(1, 10),
                                           prior = niw)),
  sample_lambda = list(sample_lambda, list(nu = 5, u = rexp(10), N = 2)),
  log_kernel_df = list(log_kernel_df, list(nu = 5, lambda = rexp(10))),
  sample_df = list(sample_df, list(nu = 5, adaptive_scale = 1, lambda = rexp(10), s = 3L,
                                   adaptation = c(0.44, 0.6))),
  svar_nc1 = list(svar_nc1, list(state = state, u = rnorm(20), prior = list(sv_a = 1, sv_s = 0.1),
                                 aux_mix = aux_mix, sample_s_ = TRUE, trace = FALSE)),
  svar_ce1 = list(svar_ce1, list(state = state, u = rnorm(20), prior = list(sv_a = 1, sv_s = 0.1),
                                 aux_mix = aux_mix, sample_s_ = TRUE)),
  impulse_responses = list(impulse_responses, list(object = fit, horizon = 4,
                                                   probability = c(0.68, 0.9),
                                                   cumulative = "GDPC1")),
  variance_decomposition = list(variance_decomposition, list(object = fit, horizon = 4,
                                                             probability = 0.68)),
  historical_decomposition = list(historical_decomposition, list(object = fit)),
  evaluate_forecasts = list(evaluate_forecasts, list(data = data, origins = 2, horizon = 2,
                                                     lags = 1, draws = 10, burn_in = 10)),
  predict = list(predict, list(object = fit, horizon = 2, probability = c(0.68, 0.9))),
  summary = list(summary, list(object = fit, probability = 0.9)),
  fitted = list(fitted, list(object = fit, type = "quantiles", probability = 0.9)),
  residuals = list(residuals, list(object = fit, type = "draws")),
  coef = list(coef, list(object = fit)),
  plot = list(plot, list(x = fit)),
  .Call_sample_df = list(.Call, list(native("sample_df"), 5, 1, rexp(10), 3L, c(0.44, 0.6))),
  .Call_sample_lambda = list(.Call, list(native("sample_lambda"), 5, rexp(10), 2L)),
  # A valid n (TRUE is 1) fits for 10 to 30 seconds without interrupt checks
  # (the R function runs it in a child that an interrupt stops).
  .Call_sv_aux_mix_n = list(.Call, list(native("sv_aux_mix_n"), 0L), 90),
  .Call_find_mixture_indicator_cdf = list(.Call, list(native("find_mixture_indicator_cdf"),
                                                      c(-1, 0), aux_mix)),
  .Call_do_rmatnorm1 = list(.Call, list(native("do_rmatnorm1"), matrix(0, 2, 3), diag(2),
                                        diag(3))),
  .Call_sample_ASigma = list(.Call, list(native("sample_ASigma"), Y, X, diag(3), rep(1, 10),
                                         niw)),
  .Call_log_kernel_df = list(.Call, list(native("log_kernel_df"), 5, rexp(10))),
  .Call_svar_nc1 = list(.Call, c(list(native("svar_nc1")), state, list(numeric(20), sin(1:20),
                                 list(sv_a = 1, sv_s = 0.1), aux_mix, TRUE, FALSE))),
  .Call_svar_ce1 = list(.Call, c(list(native("svar_ce1")), state, list(numeric(20), sin(1:20),
                                 list(sv_a = 1, sv_s = 0.1), aux_mix, TRUE))),
  .Call_Sigma2B = list(.Call, list(native("Sigma2B"), Sigma3)),
  .Call_compute_variance_decompositions = list(.Call, list(
    native("compute_variance_decompositions"), Sigma3, A3, 3L, 1L)),
  .Call_compute_fitted_values = list(.Call, list(native("compute_fitted_values"), A3, Sigma3,
                                                 matrix(1, 10, 5), X)),
  .Call_compute_shocks = list(.Call, list(native("compute_shocks"), A3, Y, X)),
  .Call_forecast_bvarGIG = list(.Call, list(native("forecast_bvarGIG"), Sigma3, A3,
                                            matrix(1, 3, 5), c(Y[, 10], 1),
                                            matrix(0, 0, 0), matrix(NaN, 3, 2), 3L)),
  .Call_forecast_sigma2_sv1 = list(.Call, list(native("forecast_sigma2_sv1"), rnorm(5),
                                               rep(0.9, 5), rep(0.1, 5), 3L)),
  .Call_forecast_lambda_t1 = list(.Call, list(native("forecast_lambda_t1"), rep(5, 5), 3L)),
  .Call_bvar_mgig_cpp = list(.Call, list(native("bvar_mgig_cpp"), 4L, Y, X,
                                         c(niw, list(sv_a = 1, sv_s = 0.1)),
                                         c(list(A = matrix(0, 2, 3), Sigma = diag(2),
                                                V = diag(3), h = numeric(10), rho = 0.5,
                                                omega = 0.1, sigma2v = 0.01, S = numeric(10),
                                                sigma2_omega = 0.1, s_ = 0.1,
                                                lambda = rep(1, 10), df = 5)),
                                         aux_mix, TRUE, TRUE, FALSE, 1L, FALSE))
)

# One call in a forked child: "error", "returned", "crash", "hang" or
# "changed" (an argument differed afterwards).
run_case <- function(fn, arguments, limit) {
  job <- parallel::mcparallel({
    grDevices::pdf(NULL)
    before <- serialize(arguments, NULL)
    outcome <- tryCatch({
      suppressWarnings(utils::capture.output(do.call(fn, arguments)))
      "returned"
    }, error = function(e) "error")
    if (!identical(serialize(arguments, NULL), before)) outcome <- "changed"
    outcome
  }, silent = TRUE)
  result <- parallel::mccollect(job, wait = FALSE, timeout = limit)
  if (is.null(result)) {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job, wait = FALSE)
    return("hang")
  }
  value <- result[[1]]
  if (!is.character(value) || length(value) != 1) return("crash")
  value
}

outcomes <- character(n_calls)
labels <- character(n_calls)
for (i in seq_len(n_calls)) {
  name <- sample(names(targets), 1)
  target <- targets[[name]]
  arguments <- target[[2]]
  positions <- seq_along(arguments)
  if (startsWith(name, ".Call")) positions <- positions[-1]  # the routine itself
  position <- positions[sample.int(length(positions), 1)]
  value <- sample(names(bad_values), 1)
  arguments[position] <- list(bad_values[[value]])
  labels[i] <- sprintf("%s: argument %s <- %s", name,
                       if (is.null(names(arguments))) position else
                         names(target[[2]])[position], value)
  outcomes[i] <- run_case(target[[1]], arguments, if (length(target) > 2) target[[3]] else limit)
}

cat(sprintf("%d calls: %s\n", n_calls,
            paste(sprintf("%d %s", as.vector(table(outcomes)), names(table(outcomes))),
                  collapse = ", ")))
for (kind in c("crash", "hang", "changed")) {
  hit <- outcomes == kind
  cat(sprintf("%s: %d\n", kind, sum(hit)))
  if (any(hit)) cat(paste0("  ", labels[hit], "\n"), sep = "")
}
quit(status = if (any(outcomes %in% c("crash", "hang", "changed"))) 1 else 0)
