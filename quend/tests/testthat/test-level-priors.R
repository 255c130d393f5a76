# Priors for data in levels: the sum-of-coefficients and initial-observation
# dummy observations, own-lag means chosen from the data, their weights chosen
# by the marginal likelihood, and their hierarchical sampling.
levels_data <- local({
  set.seed(21)
  n <- 80
  trend <- cumsum(rnorm(n, 0.5, 0.6))
  cbind(gdp = 100 + trend + cumsum(rnorm(n, 0, 0.3)),
        prices = 50 + 0.5 * trend + cumsum(rnorm(n, 0.2, 0.4)),
        rate = 4 + as.vector(stats::filter(rnorm(n, 0, 0.4), 0.95, method = "recursive")))
})

# The Minnesota prior without dummies, its dummy observations and the data,
# so that the augmented-data posterior can be formed by hand.
prior_pieces <- function(data, lags, mu, delta) {
  base <- niw_prior(data, lags)
  K <- ncol(base$A)
  y0 <- colMeans(data[seq_len(lags), , drop = FALSE])
  Yd <- cbind(diag(y0) / mu, y0 / delta)
  Xd <- cbind(rbind(do.call(rbind, rep(list(diag(y0) / mu), lags)), 0),
              c(rep(y0, lags), 1) / delta)
  list(base = base, Yd = Yd, Xd = Xd, matrices = quend:::var_matrices(data, lags))
}

# log density of Y (N x T) given X under the normal-inverse-Wishart prior
# (A0, V, S, nu): matrix-variate t, computed in the T x T space.
matrix_t_log_density <- function(Y, X, A0, V, S, nu) {
  N <- nrow(Y)
  T <- ncol(Y)
  Omega <- diag(T) + t(X) %*% V %*% X
  E <- Y - A0 %*% X
  quend:::log_multigamma(N, (nu + T) / 2) - quend:::log_multigamma(N, nu / 2) -
    N * T / 2 * log(pi) - N / 2 * determinant(Omega)$modulus + nu / 2 * determinant(S)$modulus -
    (nu + T) / 2 * determinant(S + E %*% solve(Omega, t(E)))$modulus
}

test_that("the dummy observations give the posterior and marginal likelihood of the augmented data", {
  pieces <- prior_pieces(levels_data, 2, mu = 0.7, delta = 1.6)
  prior <- niw_prior(levels_data, 2, sum_of_coefficients = 0.7, initial_observation = 1.6)
  Y <- pieces$matrices$Y
  X <- pieces$matrices$X
  Ya <- cbind(Y, pieces$Yd)
  Xa <- cbind(X, pieces$Xd)
  base <- pieces$base

  direct <- matrix_t_log_density(Ya, Xa, base$A, base$V, base$S, base$nu) -
    matrix_t_log_density(pieces$Yd, pieces$Xd, base$A, base$V, base$S, base$nu)
  expect_equal(marginal_likelihood(levels_data, 2, prior = prior), as.numeric(direct),
               tolerance = 1e-8)

  # Exact posterior draws (homoskedastic normal errors) against the
  # closed-form posterior of the Minnesota prior given the augmented data.
  P <- solve(base$V)
  W <- P + tcrossprod(Xa)
  A_bar <- (base$A %*% P + tcrossprod(Ya, Xa)) %*% solve(W)
  S_bar <- base$S + tcrossprod(Ya) + base$A %*% P %*% t(base$A) - A_bar %*% W %*% t(A_bar)
  nu_bar <- base$nu + ncol(Ya)
  set.seed(5)
  fit <- estimate_bvar(levels_data, 2, stochastic_volatility = FALSE, student_t = FALSE,
                       prior = prior, draws = 4000, show_progress = FALSE)
  draws_A <- matrix(fit$posterior$A, ncol = 4000)
  expect_mc_close(rowMeans(draws_A), A_bar, apply(draws_A, 1, sd) / sqrt(4000),
                  label = "posterior mean of A")
  draws_Sigma <- matrix(fit$posterior$Sigma, ncol = 4000)
  expect_mc_close(rowMeans(draws_Sigma), S_bar / (nu_bar - 3 - 1),
                  apply(draws_Sigma, 1, sd) / sqrt(4000), label = "posterior mean of Sigma")
  # The dummies are prior information, not sample.
  expect_identical(nobs(fit), ncol(Y))
  expect_identical(dim(fitted(fit)), rev(dim(Y)))
})

test_that("the weights chosen by the data maximise the marginal likelihood times the hyper-prior", {
  auto <- expect_silent(niw_prior(levels_data, 2, shrinkage = "auto",
                                  sum_of_coefficients = "auto", initial_observation = "auto"))
  st <- auto$settings
  expect_setequal(st$chosen, c("shrinkage", "sum_of_coefficients", "initial_observation"))
  expect_equal(auto$log_ml, marginal_likelihood(levels_data, 2, prior = auto))
  log_target <- function(lambda, mu, delta) {
    p <- niw_prior(levels_data, 2, shrinkage = lambda, sum_of_coefficients = mu,
                   initial_observation = delta)
    p$log_ml <- marginal_likelihood(levels_data, 2, prior = p)
    p$log_ml + quend:::log_hyper_prior(c(shrinkage = lambda, sum_of_coefficients = mu,
                                         initial_observation = delta))
  }
  best <- log_target(st$shrinkage, st$sum_of_coefficients, st$initial_observation)
  for (factor in c(0.8, 1.25)) {
    expect_lt(log_target(st$shrinkage * factor, st$sum_of_coefficients, st$initial_observation),
              best)
    expect_lt(log_target(st$shrinkage, st$sum_of_coefficients * factor, st$initial_observation),
              best)
    expect_lt(log_target(st$shrinkage, st$sum_of_coefficients, st$initial_observation * factor),
              best)
  }
  expect_output(print(auto), paste0("sum-of-coefficients prior, weight .* \\(chosen by marginal ",
                                    "likelihood\\).*log marginal likelihood"))
})

test_that("own-lag means chosen from the data put a unit root on the persistent series only", {
  data <- cbind(levels_data, growth = rnorm(nrow(levels_data)))
  prior <- niw_prior(data, 2, own_lag_mean = "auto")
  expect_equal(unname(diag(prior$A[, 1:4])), c(1, 1, 1, 0))
  expect_output(print(prior), "own-lag prior mean gdp 1, prices 1, rate 1, growth 0")
  expect_error(niw_prior(data, 2, own_lag_mean = "yes"),
               '`own_lag_mean` must be one number, 4 numbers \\(one per variable\\) or "auto"')
  expect_error(niw_prior(data, 2, sum_of_coefficients = -1),
               '`sum_of_coefficients` must be a positive number or "auto", not -1')
  expect_error(niw_prior(data, 2, hierarchical = TRUE, hyper_steps = 0),
               "`hyper_steps` must be a positive whole number up to 1,000, not 0")
})

test_that("the sampled shrinkage has the posterior of the marginal likelihood times its hyper-prior", {
  # With only the shrinkage sampled its posterior is one-dimensional: on a
  # grid, the closed-form marginal likelihood times the gamma hyper-prior.
  data <- levels_data[, c("gdp", "rate")]
  grid <- exp(seq(log(0.02), log(3), length.out = 400))
  log_post <- vapply(grid, function(lambda) {
    marginal_likelihood(data, 2, prior = niw_prior(data, 2, shrinkage = lambda)) +
      quend:::log_hyper_prior(c(shrinkage = lambda))
  }, numeric(1))
  weights <- exp(log_post - max(log_post)) * grid  # the grid is uniform in log lambda
  truth <- sum(weights * grid) / sum(weights)

  prior <- niw_prior(data, 2, hierarchical = TRUE)
  set.seed(9)
  fit <- estimate_bvar(data, 2, stochastic_volatility = FALSE, student_t = FALSE, prior = prior,
                       draws = 6000, burn_in = 200, show_progress = FALSE)
  draws <- as.vector(fit$posterior$shrinkage)
  expect_mc_close(mean(draws), truth, batch_means_se(draws), label = "posterior mean of lambda")
  expect_true(all(c("shrinkage") %in% summary(fit)$parameters$parameter))
  expect_null(fit$posterior$sum_of_coefficients)
})

test_that("a hierarchical chain continues in chunks exactly as one run does", {
  prior <- niw_prior(levels_data, 2, sum_of_coefficients = 1, initial_observation = 1,
                     hierarchical = TRUE)
  matrices <- quend:::var_matrices(levels_data, 2)
  start <- quend:::default_starting_values(matrices, prior, FALSE)
  native <- prior[c("A", "S", "nu", "sv_a", "sv_s", "df_shape", "df_scale", "hierarchy")]
  model <- list(stochastic_volatility = TRUE, student_t = TRUE, centred = FALSE)
  run <- function(chunk_bytes) {
    set.seed(8)
    quend:::run_chain(matrices, native, start, quend:::mixture_table(3), model, draws = 20,
                      burn_in = 10, thin = 1, keep_paths = FALSE, show_progress = FALSE,
                      chunk_bytes = chunk_bytes)
  }
  whole <- run(1e9)
  expect_identical(run(1), whole)
  hyper <- whole$posterior[c("shrinkage", "sum_of_coefficients", "initial_observation")]
  expect_true(all(vapply(hyper, function(x) length(unique(x)) > 1 && all(x > 0), logical(1))))
})
