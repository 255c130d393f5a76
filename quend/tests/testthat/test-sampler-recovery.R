# The whole sampler with stochastic volatility and Student-t errors, run on
# data simulated from that model, recovers what generated the data.

simulate_sv_t_var <- function(N = 5, T = 400, nu = 6, rho = 0.95, sigma_v = 0.25, seed = 71) {
  set.seed(seed)
  A <- cbind(diag(seq(0.3, 0.6, length.out = N)), seq(-0.5, 0.5, length.out = N))
  L <- diag(N)
  L[lower.tri(L)] <- 0.3
  Sigma <- L %*% t(L) * 0.5
  log_sigma2 <- numeric(T)
  log_sigma2[1] <- rnorm(1, 0, sigma_v / sqrt(1 - rho^2))  # sigma_v = 0: no volatility
  for (t in 2:T) log_sigma2[t] <- rho * log_sigma2[t - 1] + rnorm(1, 0, sigma_v)
  lambda <- (nu - 2) / rchisq(T, nu)
  y <- matrix(0, T + 1, N)
  for (t in 1:T) {
    e <- sqrt(lambda[t] * exp(log_sigma2[t])) * (t(chol(Sigma)) %*% rnorm(N))[, 1]
    y[t + 1, ] <- A %*% c(y[t, ], 1) + e
  }
  colnames(y) <- paste0("y", 1:N)
  list(data = y, A = A, Sigma = Sigma, sigma2 = exp(log_sigma2), lambda = lambda, nu = nu)
}

test_that("with Student-t errors the posterior covers the true degrees of freedom", {
  truth <- simulate_sv_t_var(nu = 6, sigma_v = 0, T = 1000)
  set.seed(73)
  fit <- estimate_bvar(truth$data, lags = 1, stochastic_volatility = FALSE, draws = 1000,
                       burn_in = 1000, show_progress = FALSE)
  bounds <- quantile(fit$posterior$df, c(0.025, 0.975))
  expect_true(truth$nu > bounds[1] && truth$nu < bounds[2])
  expect_gt(cor(rowMeans(fit$posterior$lambda), truth$lambda), 0.6)
})

test_that("with volatility and t errors the posterior recovers the volatility path and A", {
  truth <- simulate_sv_t_var(nu = 6, rho = 0.9, sigma_v = 0.3)
  # The level of the volatility is shared with Sigma and the latent scales, so
  # the path is compared after removing each draw's mean log-volatility.
  demean <- function(x) sweep(x, 2, colMeans(x))
  true_path <- log(truth$sigma2) - mean(log(truth$sigma2))
  for (centred in c(FALSE, TRUE)) {
    set.seed(72)
    fit <- estimate_bvar(truth$data, lags = 1, draws = 1500, burn_in = 1500,
                         centred = centred, show_progress = FALSE)
    label <- if (centred) "centred" else "non-centred"
    p <- fit$posterior
    log_path <- demean(log(p$sigma2))
    # The non-centred prior bounds rho by sqrt(1 - sigma2_omega), which
    # shrinks persistent paths more, so its path is recovered less sharply.
    expect_gt(cor(rowMeans(log_path), true_path), if (centred) 0.6 else 0.4, label = label)
    bands <- apply(log_path, 1, quantile, c(0.05, 0.95))
    expect_gt(mean(true_path >= bands[1, ] & true_path <= bands[2, ]), 0.6, label = label)
    A_bounds <- apply(p$A, c(1, 2), quantile, c(0.025, 0.975))
    expect_gte(mean(truth$A >= A_bounds[1, , ] & truth$A <= A_bounds[2, , ]), 0.85,
               label = label)
  }
})
