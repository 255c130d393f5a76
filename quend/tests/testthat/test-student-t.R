# Latent scales and the degrees-of-freedom step of Student-t errors.

# .Random.seed after set.seed(seed) and `uniforms` draws of runif(1).
seed_after_uniforms <- function(seed, uniforms) {
  set.seed(seed)
  if (uniforms > 0) runif(uniforms)
  .Random.seed
}

test_that("sample_lambda takes one uniform when nu + N > 0 and none otherwise", {
  cases <- list(
    list(nu = 5, u = c(1, 2, 3), N = 2L, uniforms = 1),
    list(nu = 5, u = numeric(0), N = 2L, uniforms = 1),
    list(nu = 3, u = rep(1, 5000), N = 1L, uniforms = 1),
    list(nu = -3, u = c(1, 2), N = 3L, uniforms = 0),
    list(nu = -3, u = numeric(0), N = 1L, uniforms = 0),
    list(nu = NaN, u = c(1, 2), N = 3L, uniforms = 0)
  )
  for (case in cases) {
    set.seed(42)
    lambda <- sample_lambda(case$nu, case$u, case$N)
    expect_identical(.Random.seed, seed_after_uniforms(42, case$uniforms))
    expect_length(lambda, length(case$u))
    if (case$uniforms == 0) expect_true(all(is.nan(lambda)))
  }
})

test_that("sample_lambda uses numerators nu - 2 + N u_t over shared chi-squares", {
  nu <- 4.5
  N <- 7L
  u <- c(0.2, 3, 1.1, 0.7)
  # The same seed gives the same chi-square draws, so ratios of scales
  # isolate the numerators: the quadratic forms N u_t enter as they are, not
  # normalised by their mean.
  set.seed(3)
  at_one <- sample_lambda(nu, rep(1, 4), N)
  set.seed(3)
  lambda <- sample_lambda(nu, u, N)
  expect_equal(lambda / at_one, (nu - 2 + N * u) / (nu - 2 + N))
  set.seed(3)
  expect_equal(sample_lambda(nu, 250 * u, N) / at_one, (nu - 2 + N * 250 * u) / (nu - 2 + N))
  # The caller's vector is left as it was.
  expect_identical(u, c(0.2, 3, 1.1, 0.7))
})

test_that("sample_lambda draws the inverse-gamma full conditional", {
  nu <- 8
  N <- 4L
  n <- 20000
  u <- rep(c(0.5, 1.5), each = n) # q_t = N u_t = 2 and 6
  set.seed(11)
  lambda <- sample_lambda(nu, u, N)
  shape <- (nu + N) / 2
  for (q in c(2, 6)) {
    scale <- (nu - 2 + q) / 2
    draws <- lambda[N * u == q]
    # lambda ~ IG(shape, scale)  <=>  1 / lambda ~ Gamma(shape, rate = scale).
    ig_mean <- scale / (shape - 1)
    expect_mc_close(mean(draws), ig_mean, ig_mean / sqrt((shape - 2) * n))
    precision <- 1 / draws
    expect_mc_close(mean(precision), shape / scale, sqrt(shape) / scale / sqrt(n))
    # Var of the sample variance of a gamma: (mu4 - sigma^4) / n with
    # mu4 = 3 shape (shape + 2) / rate^4.
    mu4 <- 3 * shape * (shape + 2) / scale^4
    expect_mc_close(var(precision), shape / scale^2, sqrt((mu4 - (shape / scale^2)^2) / n))
  }
})

test_that("log_kernel_df matches its closed form at lambda = 1 and a direct evaluation", {
  for (nu in c(2.5, 6, 31)) {
    for (T in c(0, 1, 10, 500)) {
      closed_form <- -T * lgamma(nu / 2) + (T * nu / 2) * log((nu - 2) / 2) -
        T * (nu - 2) / 2 - 2 * log(nu - 1)
      expect_equal(log_kernel_df(nu, rep(1, T)), closed_form, tolerance = 1e-12)
    }
  }
  set.seed(5)
  lambda <- 1 / rgamma(400, shape = 2.5, rate = 1.7)
  for (nu in c(2.2, 4, 9.5)) {
    # Inverse-gamma density of lambda by change of variables from the gamma
    # density of 1 / lambda, plus the prior (nu - 1)^-2.
    direct <- sum(dgamma(1 / lambda, shape = nu / 2, rate = (nu - 2) / 2, log = TRUE) -
      2 * log(lambda)) - 2 * log(nu - 1)
    expect_equal(log_kernel_df(nu, lambda), direct, tolerance = 1e-12)
    expect_equal(log_kernel_df(nu, rev(lambda)), direct, tolerance = 1e-12)
    expect_equal(log_kernel_df(nu, sample(lambda)), direct, tolerance = 1e-12)
  }
})

# The step written out in R with the same random numbers: the proposal from
# RcppTN, then one uniform.
df_step_in_r <- function(nu, scale, lambda, s, adaptation) {
  proposal <- RcppTN::rtn(nu, scale, 2, Inf)
  ratio <- RcppTN::dtn(nu, proposal, scale, 2, Inf) / RcppTN::dtn(proposal, nu, scale, 2, Inf) *
    exp(log_kernel_df(proposal, lambda) - log_kernel_df(nu, lambda))
  a <- if (is.na(ratio) || ratio >= 1) 1 else ratio
  accepted <- runif(1) < a
  if (accepted) nu <- proposal
  if (s >= 2) scale <- scale * sqrt(1 + s^-adaptation[2] * (a - adaptation[1]))
  list(aux_df = nu, adaptive_scale = scale, a = a, accepted = accepted)
}

test_that("sample_df makes the adaptive truncated-normal Metropolis-Hastings step", {
  set.seed(8)
  lambda <- 1 / rgamma(60, shape = 3, rate = 2)
  adaptation <- c(0.44, 0.6)
  cases <- expand.grid(seed = 1:6, s = c(0L, 1L, 2L, 75L), scale = c(0.3, 3), nu = c(2.4, 6))
  outcomes <- logical(0)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    set.seed(case$seed)
    got <- sample_df(case$nu, case$scale, lambda, case$s, adaptation)
    seed_after <- .Random.seed
    set.seed(case$seed)
    want <- df_step_in_r(case$nu, case$scale, lambda, case$s, adaptation)
    expect_identical(seed_after, .Random.seed)
    expect_named(got, c("aux_df", "adaptive_scale"))
    expect_equal(got, want[c("aux_df", "adaptive_scale")], tolerance = 1e-12)
    if (case$s < 2) expect_identical(got$adaptive_scale, case$scale)
    outcomes <- c(outcomes, want$accepted)
  }
  # Both branches of the step were exercised.
  expect_true(any(outcomes) && !all(outcomes))
})

test_that("sample_df accepts a ratio that is not a number and adapts on the capped probability", {
  # A negative scale makes the kernel NaN: the step must accept, with a = 1.
  set.seed(2)
  got <- sample_df(5, 1.2, c(1, -1), 2L, c(0.44, 0.6))
  set.seed(2)
  expect_identical(got$aux_df, RcppTN::rtn(5, 1.2, 2, Inf))
  expect_equal(got$adaptive_scale, 1.2 * sqrt(1 + 2^-0.6 * (1 - 0.44)))
  # Just above 2 with tiny scales the kernel falls steeply, so every
  # proposal has probability 0 of acceptance.
  set.seed(2)
  got <- sample_df(2 + 1e-9, 1, rep(1e-3, 50), 2L, c(0.44, 0.6))
  expect_identical(got, list(aux_df = 2 + 1e-9, adaptive_scale = sqrt(1 - 0.44 * 2^-0.6)))
})

test_that("sample_df leaves the R arguments alone and checks the adaptation settings only when adapting", {
  nu <- 6
  scale <- 1.5
  lambda <- c(0.8, 1.3, 0.9)
  adaptation <- c(0.44, 0.6)
  set.seed(1)
  sample_df(nu, scale, lambda, 10L, adaptation)
  expect_identical(list(nu, scale, lambda, adaptation), list(6, 1.5, c(0.8, 1.3, 0.9), c(0.44, 0.6)))
  expect_error(sample_df(6, 1, lambda, 2L, 0.44), "Mat::operator(): index out of bounds", fixed = TRUE)
  expect_no_error(sample_df(6, 1, lambda, 1L, 0.44))
})

test_that("sample_df rejects a current value or scale that the proposal cannot start from", {
  bad <- list(
    list(nu = -Inf, scale = 1, message = "`nu` must be a finite number, not -Inf."),
    list(nu = c(5, 6), scale = 1, message = "`nu` must be a finite number, not a numeric of length 2."),
    list(nu = 6, scale = -1, message = "`adaptive_scale` must be a positive number, not -1."),
    list(nu = 6, scale = "1", message = "`adaptive_scale` must be a positive number, not \"1\".")
  )
  for (case in bad) {
    expect_error(sample_df(case$nu, case$scale, c(1, 2), 3L), case$message, fixed = TRUE)
  }
})

test_that("a chain of sample_df steps targets the posterior of nu", {
  set.seed(2024)
  lambda <- 1 / rgamma(200, shape = 6 / 2, rate = (6 - 2) / 2)
  n_iter <- 4000
  burn_in <- 500
  state <- list(aux_df = 12, adaptive_scale = 1)
  chain <- numeric(n_iter)
  for (s in seq_len(n_iter) - 1L) {
    state <- sample_df(state$aux_df, state$adaptive_scale, lambda, s, c(0.44, 0.6))
    chain[s + 1] <- state$aux_df
  }
  kept <- chain[-seq_len(burn_in)]

  # Posterior mean by quadrature of the kernel, shifted by its maximum.
  mode <- optimize(log_kernel_df, c(2.01, 100), lambda = lambda, maximum = TRUE)
  density <- function(nu) {
    exp(vapply(nu, log_kernel_df, numeric(1), lambda = lambda) - mode$objective)
  }
  mass <- integrate(density, 2, Inf, rel.tol = 1e-10)$value
  posterior_mean <- integrate(function(nu) nu * density(nu), 2, Inf, rel.tol = 1e-10)$value / mass

  expect_mc_close(mean(kept), posterior_mean, batch_means_se(kept))
  # The adaptation settles the acceptance rate near its target of 0.44.
  acceptance <- mean(diff(kept) != 0)
  expect_gt(acceptance, 0.34)
  expect_lt(acceptance, 0.54)
})

test_that("nu started near 1e14 on normal errors comes back: its density keeps its digits at any nu", {
  # At nu near 1e14 lgamma(nu / 2) is near 1e15, so differences of log-gamma
  # values formed directly carry rounding errors of whole units, summed over
  # the periods: the joint block then accepts moves on noise and nu wanders
  # off (and the latent-scale move's GIG draw fails at nu near 1e16).  With
  # the normalising term and the likelihood formed without that
  # cancellation, the prior's tail brings nu back.
  f <- sampler_fixture(N = 20L, T = 100L, seed = 5)
  start <- f$start
  start$df <- 1e14
  set.seed(11)
  draws <- run_sampler(f, 300, homoskedastic = FALSE, normal_errors = FALSE, start = start)
  df <- as.vector(draws$posterior$df)
  expect_true(all(is.finite(df)))
  expect_lt(max(tail(df, 100)), 1e8)
})
