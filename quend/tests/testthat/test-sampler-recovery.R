# The whole sampler with stochastic volatility and Student-t errors, run on
# data simulated from that model, recovers what generated the data.

simulate_sv_t_var <- function(N = 5, T = 400, nu = 6, rho = 0.95, sigma_v = 0.25, seed = 71) {
  set.seed(seed)
  A <- cbind(diag(seq(0.3, 0.6, length.out = N)), seq(-0.5, 0.5, length.out = N))
  L <- diag(N)
  L[lower.tri(L)] <- 0.3
  Sigma <- L %*% t(L) * 0.5
  log_sigma2 <- numeric(T)
  log_sigma2[1] <- rnorm(1, 0, sigma_v / sqrt(1 - rho^2))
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

test_that("with volatility and t errors the posterior covers the true nu, volatility path and A", {
  truth <- simulate_sv_t_var()
  for (centred in c(FALSE, TRUE)) {
    set.seed(72)
    fit <- estimate_bvar(truth$data, lags = 1, draws = 1500, burn_in = 1500,
                         centred = centred, show_progress = FALSE)
    label <- if (centred) "centred" else "non-centred"
    p <- fit$posterior
    nu_bounds <- quantile(p$df, c(0.025, 0.975))
    expect_true(truth$nu >= nu_bounds[1] && truth$nu <= nu_bounds[2], label = label)

    # Row t + 1 of the data carries the volatility of period t.
    true_path <- truth$sigma2
    estimate <- rowMeans(p$sigma2)
    expect_gt(cor(log(estimate), log(true_path)), 0.8, label = label)
    bands <- apply(p$sigma2, 1, quantile, c(0.05, 0.95))
    covered <- mean(true_path >= bands[1, ] & true_path <= bands[2, ])
    expect_gt(covered, 0.75, label = label)

    A_bounds <- apply(p$A, c(1, 2), quantile, c(0.025, 0.975))
    inside <- truth$A >= A_bounds[1, , ] & truth$A <= A_bounds[2, , ]
    expect_gte(mean(inside), 0.85, label = label)
  }
})
