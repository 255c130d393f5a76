# Malformed input ends in an early error that names what is wrong, and calls
# that once never returned now end.

robustness_data <- us_macro[1:80, c("GDPC1", "CPIAUCSL", "FEDFUNDS")]

robustness_state <- local({
  state <- NULL
  function() {
    if (is.null(state)) {
      set.seed(1)
      state <<- estimate_bvar(robustness_data, 1, draws = 2, burn_in = 2,
                              show_progress = FALSE)$last_draw
    }
    state
  }
})

with_state <- function(...) modifyList(robustness_state(), list(...))

estimate_quietly <- function(...) {
  estimate_bvar(robustness_data, 1, draws = 2, burn_in = 2, show_progress = FALSE, ...)
}

robustness_prior <- function(...) {
  prior <- niw_prior(robustness_data, 1)
  modifyList(prior, list(...))
}

test_that("malformed input to the exported functions ends in an error naming the fault", {
  T <- nrow(robustness_data) - 1
  aux_mix <- rbind(rep(0.1, 10), -5:4, rep(1, 10))
  volatility <- list(h = rnorm(5), rho = 0.9, omega = 1, sigma2v = 1, sigma2_omega = 1, s_ = 1)
  constant <- robustness_data
  constant[, "CPIAUCSL"] <- 3
  levels <- robustness_data
  levels[, "CPIAUCSL"] <- 1e7 + cumsum(rnorm(nrow(levels)))
  relabelled <- robustness_data
  colnames(relabelled) <- c("a", "b", "c")
  frame <- data.frame(a = rnorm(20), b = rnorm(20), code = rep(c("x", "y"), 10))
  repeated <- relabelled
  colnames(repeated) <- c("a", "a", "b")
  unnamed <- relabelled
  colnames(unnamed) <- c("a", NA, "")
  fit <- small_fit(draws = 20)
  homoskedastic <- function(...) {
    evaluate_forecasts(robustness_data, ..., horizon = 1, lags = 1, draws = 2, burn_in = 0,
                       stochastic_volatility = FALSE, student_t = FALSE)
  }
  Y <- matrix(rnorm(40), 2)
  X <- rbind(Y[, c(1, 1:19)], 1)
  cases <- tibble_cases(
    "short `h`", quote(estimate_quietly(starting_values = with_state(h = rnorm(T - 1)))),
    sprintf("`starting_values$h` must hold one value per sample period (T = %d)", T),
    "empty `rho`", quote(estimate_quietly(starting_values = with_state(rho = numeric(0)))),
    "`starting_values$rho` must be a number strictly between -1 and 1, not a numeric of length 0.",
    "a list with one key", quote(estimate_quietly(starting_values = list(A = 1))),
    "`starting_values` must have the keys of a fit's `last_draw`; it lacks `Sigma`",
    "a character string", quote(estimate_quietly(starting_values = "last")),
    "`starting_values` must be a named list with the keys of a fit's `last_draw`, not \"last\".",
    "`A` of the wrong size", quote(estimate_quietly(starting_values = with_state(A = diag(3)))),
    "`starting_values$A` must be a 3 x 4 numeric matrix, not a 3 x 3 matrix.",
    "indefinite `Sigma`", quote(estimate_quietly(starting_values = with_state(Sigma = -diag(3)))),
    "`starting_values$Sigma` must be symmetric positive definite.",
    "negative `lambda`",
    quote(estimate_quietly(starting_values = with_state(lambda = rep(-1, T)))),
    "`starting_values$lambda` must hold positive numbers.",
    "`df` of 2", quote(estimate_quietly(starting_values = with_state(df = 2))),
    "`starting_values$df` must be a number greater than 2, not 2.",
    "infinite `sigma2v`", quote(estimate_quietly(starting_values = with_state(sigma2v = Inf))),
    "`starting_values$sigma2v` must be a positive number, not Inf.",
    "one chain's state wrong",
    quote(estimate_quietly(chains = 2, starting_values = list(robustness_state(),
                                                              with_state(s_ = -1)))),
    "`starting_values[[2]]$s_` must be a positive number, not -1.",
    "negative `sv_s` in the prior", quote(estimate_quietly(prior = robustness_prior(sv_s = -1))),
    "`prior$sv_s` must be a positive number, not -1.",
    "prior `nu` too small", quote(estimate_quietly(prior = robustness_prior(nu = 3))),
    "`prior$nu` must be a number greater than N + 1 = 4, not 3.",
    "prior of other variables",
    quote(estimate_bvar(relabelled, 1, prior = robustness_prior(), show_progress = FALSE)),
    "`prior` must be made for the same variables",
    "`p` for the lag order", quote(estimate_quietly(p = 2)),
    "`p` is not an argument of `estimate_bvar()`: the lag order is `lags`",
    "all-zero data", quote(estimate_bvar(robustness_data * 0, 1)),
    "\"GDPC1\", \"CPIAUCSL\", \"FEDFUNDS\" are constant.",
    "a constant column", quote(estimate_bvar(constant, 1)),
    "`data` must vary in every column: \"CPIAUCSL\" is constant.",
    "a series in levels around 1e7", quote(niw_prior(levels, 1)),
    "\"CPIAUCSL\" barely moves.",
    "repeated column names", quote(estimate_bvar(repeated, 1)),
    "`data` must have distinct column names; repeated: \"a\".",
    "missing and empty column names", quote(niw_prior(unnamed, 1)),
    "`data` must name every column, but column 2, 3 have no name.",
    "data without columns", quote(estimate_bvar(robustness_data[, 0], 1)),
    "`data` must have at least one row and one column, not 80 x 0.",
    "exogenous without columns",
    quote(estimate_bvar(robustness_data, 1, exogenous = matrix(0, 80, 0))),
    "`exogenous` must have at least one row and one column, not 80 x 0.",
    "no forecast origins", quote(homoskedastic(origins = integer(0))),
    "`origins` must be one count, or distinct whole positions from 3 to 79.",
    "no lags in an evaluation", quote(evaluate_forecasts(robustness_data, 2, lags = 0)),
    "`lags` must be a positive whole number, not 0.",
    "a comparison of one model plotted", quote(plot(compare_forecasts(homoskedastic(origins = 1)))),
    "`x` must compare at least two models to be plotted",
    "an edited prior's `nu` in the marginal likelihood",
    quote(marginal_likelihood(robustness_data, 1, prior = robustness_prior(nu = 1))),
    "`prior$nu` must be a number greater than N + 1 = 4, not 1.",
    "an edited prior's NA `nu` in the marginal likelihood",
    quote(marginal_likelihood(robustness_data, 1, prior = robustness_prior(nu = NA))),
    "`prior$nu` must be a number greater than N + 1 = 4, not NA.",
    "a character column", quote(estimate_bvar(frame, 1)),
    "`data` must have numeric columns (and at most one Date column), but \"code\" is not numeric.",
    "negative `lag_decay`", quote(niw_prior(robustness_data, 1, lag_decay = -3)),
    "`lag_decay` must be a non-negative number or \"auto\", not -3",
    "overflowing `shrinkage`", quote(niw_prior(robustness_data, 1, shrinkage = 1e300)),
    "must give finite positive prior variances",
    "too many draws", quote(estimate_bvar(robustness_data, 1, draws = 2^31)),
    "`draws` must be a positive whole number, not 2147483648.",
    "`N` of NA", quote(sample_lambda(5, rexp(10), NA)),
    "`N` must be a positive whole number, not NA.",
    "negative quadratic forms", quote(sample_lambda(5, -1, 2)),
    "`u` must be a vector of finite non-negative numbers.",
    "`nu` far below 2", quote(sample_df(-1e300, 1, c(1, 2), 3L)),
    "`nu` must be greater than 2, not -1e+300.",
    "non-symmetric covariance", quote(rmatnorm(matrix(0, 2, 2), matrix(c(1, 0.5, 0, 1), 2), diag(2))),
    "`U` must be a finite symmetric numeric matrix.",
    "infinite covariance", quote(rmatnorm(matrix(0, 2, 2), diag(2), diag(c(1, Inf)))),
    "`V` must be a finite symmetric numeric matrix.",
    "negative mixture weights", quote(mixture_probabilities(c(1, 2), matrix(-1, 3, 10))),
    "`aux_mix` must be a mixture table",
    "a mixture table of 5 components",
    quote(svar_ce1(volatility, rnorm(5), list(sv_a = 1, sv_s = 1), matrix(1, 3, 5))),
    "`aux_mix` must be a mixture table of 3 rows and at least 10 columns.",
    "a mean of the wrong size", quote(rmatnorm(matrix(0, 3, 2), diag(2), diag(2))),
    "`U` must be a 3 x 3 numeric matrix, not a 2 x 2 matrix.",
    "indefinite covariance", quote(rmatnorm(matrix(0, 2, 2), -diag(2), diag(2))),
    "`U` must be symmetric positive definite.",
    "a prior without names", quote(sample_ASigma(Y, X, diag(3), rep(1, 20),
                                                 list(matrix(0, 2, 3), diag(2), 4))),
    "`prior` must be a list with the entries `A`, `S` and `nu`.",
    "a zero latent scale", quote(log_kernel_df(3, 0)),
    "`lambda` must be a vector of finite positive numbers.",
    "`nu` of 1 in the kernel", quote(log_kernel_df(1, 1)),
    "`nu` must be greater than 2, not 1.",
    "a path longer than the observations", quote(svar_nc1(volatility, rnorm(4),
                                                          list(sv_a = 1, sv_s = 1), aux_mix)),
    "`state$h` must hold one value per sample period (T = 4), not a numeric of length 5.",
    "a volatility prior without names",
    quote(svar_ce1(volatility, rnorm(5), list(1, 1), aux_mix)),
    "`prior` must be a list with the entries `sv_a` and `sv_s`.",
    "`n` of NaN", quote(fit_mixture_table(NaN)),
    "`n` must be a positive whole number up to 1,000,000, not NaN.",
    "`n` of 2^31", quote(fit_mixture_table(2^31)),
    "`n` must be a positive whole number up to 1,000,000, not 2147483648.",
    "predict on another class", quote(quend:::predict.quend_bvar(lm(dist ~ speed, cars))),
    "`object` must be a model from `estimate_bvar()`, not a lm of length 12.",
    "two summary probabilities", quote(summary(fit, probability = c(0.5, 0.9))),
    "`probability` must be a single probability strictly between 0 and 1",
    "a huge forecast horizon", quote(predict(fit, horizon = 1e9)),
    "The forecasts of every draw would need",
    "a huge response horizon", quote(impulse_responses(fit, horizon = 1e9)),
    "The responses of every draw would need",
    "a huge decomposition horizon", quote(variance_decomposition(fit, horizon = 1e9)),
    "The decompositions of every draw would need",
    "NA as a flag",
    quote(svar_nc1(volatility, rnorm(5), list(sv_a = 1, sv_s = 1), aux_mix, sample_s_ = NA)),
    "Expecting TRUE or FALSE: [value=NA].",
    "0.5 as a flag",
    quote(svar_ce1(volatility, rnorm(5), list(sv_a = 1, sv_s = 1), aux_mix, sample_s_ = 0.5)),
    "Expecting TRUE or FALSE: [value=0.5].",
    "1e9 as a flag",
    quote(svar_ce1(volatility, rnorm(5), list(sv_a = 1, sv_s = 1), aux_mix, sample_s_ = 1e9)),
    "Expecting TRUE or FALSE: [value=1e+09].",
    "a factor as a flag",
    quote(svar_nc1(volatility, rnorm(5), list(sv_a = 1, sv_s = 1), aux_mix,
                   trace = factor("yes"))),
    "Expecting TRUE or FALSE: [type=factor]."
  )
  for (i in seq_len(nrow(cases))) {
    message <- tryCatch({
      eval(cases$call[[i]])
      "no error"
    }, error = conditionMessage)
    expect_true(grepl(cases$message[i], message, fixed = TRUE),
                label = sprintf("%s: %s", cases$case[i], message))
  }
})

test_that("refused input leaves the caller's objects and R's generator as they were", {
  state <- with_state(df = -Inf)
  copy <- state
  set.seed(5)
  seed <- .Random.seed
  expect_error(estimate_quietly(starting_values = state), "`starting_values$df`", fixed = TRUE)
  expect_identical(state, copy)
  expect_identical(.Random.seed, seed)

  # Calls that are refused after their checks would have drawn (the streams
  # of the forecast origins, a draw before the factorisation fails).
  refused <- list(
    quote(evaluate_forecasts(robustness_data, origins = 2, lags = 0)),
    quote(evaluate_forecasts(robustness_data, origins = 2, lags = 1,
                             prior = list(shrinkage = -1))),
    quote(rmatnorm(matrix(0, 2, 2), -diag(2), diag(2))))
  for (call in refused) {
    expect_error(eval(call), label = deparse(call))
    expect_identical(.Random.seed, seed, label = deparse(call))
  }
})

test_that("calls that once never returned end within a second", {
  skip_on_os("windows")
  aux_mix <- rbind(rep(0.1, 10), -5:4, rep(1, 10))
  centred_state <- list(h = sin(1:60 / 5), rho = 0.9, omega = 0.3, sigma2v = 1e300,
                        sigma2_omega = 0.1, s_ = 0.1)
  cases <- list(
    "native df step from nu = -Inf" = quote(
      .Call(quend:::`_quend_sample_df`, -Inf, 1, c(1, 2), 3L, c(0.44, 0.6))),
    "native df step with a negative scale" = quote(
      .Call(quend:::`_quend_sample_df`, 5, -1, c(1, 2), 3L, c(0.44, 0.6))),
    "native df step far below 2" = quote(
      .Call(quend:::`_quend_sample_df`, -1e300, 1, c(1, 2), 3L, c(0.44, 0.6))),
    "a fit started from df = -Inf" = quote(
      estimate_quietly(starting_values = with_state(df = -Inf))),
    "the centred sweep with sigma2v = 1e300" = quote(
      svar_ce1(centred_state, rnorm(60), list(sv_a = 1, sv_s = 0.1), aux_mix)),
    "a centred fit started from sigma2v = 1e300" = quote(
      estimate_quietly(centred = TRUE, starting_values = with_state(sigma2v = 1e300))),
    "the mixture fit for 1e9 variables" = quote(fit_mixture_table(1e9)),
    "the native mixture fit for no variables" = quote(
      .Call(quend:::`_quend_sv_aux_mix_n`, 0L))
  )
  robustness_state()  # fitted here, not in the children
  for (name in names(cases)) {
    expect_false(identical(ends_within(cases[[name]], seconds = 5), "timed out"),
                 label = name)
  }
})
