# Fixtures for sampler tests: a small VAR(1) with a constant and starting
# values holding every key the sampler reads.

sampler_fixture <- function(N = 2L, T = 60L, seed = 21) {
  set.seed(seed)
  A_true <- cbind(diag(0.5, N), 0.2)
  Y <- matrix(0, N, T + 1)
  for (t in 2:(T + 1)) Y[, t] <- A_true %*% c(Y[, t - 1], 1) + rnorm(N)
  X <- rbind(Y[, 1:T, drop = FALSE], 1)
  Y <- Y[, -1, drop = FALSE]
  K <- N + 1L
  list(Y = Y, X = X, N = N, K = K, T = T,
       prior = list(A = matrix(0, N, K), S = diag(N), nu = N + 3, sv_a = 1, sv_s = 0.1),
       start = list(A = matrix(0, N, K), Sigma = diag(N), V = diag(10, K), h = sin(seq_len(T) / 5),
                    rho = 0.5, omega = 0.1, sigma2v = 0.1, S = rep(2.9, T),
                    sigma2_omega = 0.5, s_ = 0.1, lambda = rep(1, T), df = 8),
       mixture = quend:::mixture_table(N))
}

run_sampler <- function(f, n_draws, homoskedastic = TRUE, centred = FALSE,
                        normal_errors = TRUE, thin = 1L, show_progress = FALSE,
                        start = f$start) {
  .Call("_quend_bvar_mgig_cpp", as.integer(n_draws), f$Y, f$X, f$prior, start, f$mixture,
        homoskedastic, centred, normal_errors, as.integer(thin), show_progress,
        PACKAGE = "quend")
}

state_keys <- c("A", "Sigma", "V", "sigma2", "h", "S", "rho", "omega", "sigma2v",
                "sigma2_omega", "s_", "lambda", "df")
