# Recovery study: data simulated from the model with common stochastic
# volatility and Student-t errors, estimated by the sampler; coverage of the
# 90% posterior intervals of nu, rho, omega^2 and the volatility path.
#
#   Rscript bench/validation/recovery.R [replications] [draws] [centred]
#
# Data-generating process, for each cell (T, nu) with T = 400 or 2,000 and
# nu = 5 or 20, and each replication r = 1, ..., replications (default 20):
#   N = 5 variables, VAR(1) with a constant: y_t = A (y_{t-1}', 1)' + e_t,
#   y_0 = 0, A = [diag(0.3, ..., 0.6), constant -0.5 ... 0.5];
#   e_t = sqrt(lambda_t sigma2_t) chol(Sigma)' z_t, z_t ~ N(0, I_5),
#   Sigma = 0.5 L L' with L unit lower triangular, off-diagonal 0.3;
#   lambda_t ~ inverse gamma (nu / 2, (nu - 2) / 2);
#   log sigma2_t = h_t, h_0 ~ N(0, omega^2), h_t = rho h_{t-1} + N(0, omega^2),
#   rho = 0.95, omega^2 = 0.05.
# Estimation: estimate_bvar(lags = 1, stochastic volatility and Student-t
# errors, non-centred unless the third argument is "centred"), default prior,
# `draws` kept draws (default 3,000) after as many burn-in iterations.
# Reported per cell: the share of replications whose 90% interval covers nu,
# rho and omega^2; the average over replications of the share of periods
# whose pointwise 90% band covers the log-volatility path (demeaned in each
# draw and in the truth: the level of log sigma2_t is shared with Sigma);
# the posterior median of each parameter averaged over replications.  With
# 20 replications a coverage of 0.9 has a Monte Carlo standard error of 0.07.
suppressPackageStartupMessages(library(quend))
args <- commandArgs(TRUE)
replications <- if (length(args) >= 1) as.integer(args[1]) else 20L
draws <- if (length(args) >= 2) as.integer(args[2]) else 3000L
centred <- length(args) >= 3 && args[3] == "centred"

simulate_data <- function(T, nu, rho = 0.95, omega2 = 0.05, N = 5) {
  A <- cbind(diag(seq(0.3, 0.6, length.out = N)), seq(-0.5, 0.5, length.out = N))
  L <- diag(N)
  L[lower.tri(L)] <- 0.3
  chol_sigma <- t(sqrt(0.5) * L)  # upper factor of Sigma = 0.5 L L'
  h <- numeric(T)
  h[1] <- rnorm(1, 0, sqrt(omega2))
  for (t in 2:T) h[t] <- rho * h[t - 1] + rnorm(1, 0, sqrt(omega2))
  lambda <- (nu - 2) / rchisq(T, nu)
  errors <- sqrt(lambda * exp(h)) * (matrix(rnorm(T * N), T, N) %*% chol_sigma)
  y <- matrix(0, T + 1, N)
  for (t in 1:T) y[t + 1, ] <- A %*% c(y[t, ], 1) + errors[t, ]
  colnames(y) <- paste0("y", 1:N)
  list(data = y, h = h, nu = nu, rho = rho, omega2 = omega2)
}

covers <- function(x, truth) {
  q <- stats::quantile(x, c(0.05, 0.95), names = FALSE)
  truth >= q[1] && truth <= q[2]
}

cells <- expand.grid(nu = c(5, 20), T = c(400, 2000))
rows <- list()
for (i in seq_len(nrow(cells))) {
  cell <- cells[i, ]
  result <- matrix(NA_real_, replications, 7,
                   dimnames = list(NULL, c("nu", "rho", "omega2", "path", "median_nu",
                                           "median_rho", "median_omega2")))
  cpu <- system.time(for (r in seq_len(replications)) {
    set.seed(1000 * i + r)
    truth <- simulate_data(cell$T, cell$nu)
    fit <- estimate_bvar(truth$data, lags = 1, centred = centred, draws = draws,
                         burn_in = draws, show_progress = FALSE)
    p <- fit$posterior
    omega2 <- as.vector(p$omega)^2
    log_path <- log(p$sigma2)
    log_path <- sweep(log_path, 2, colMeans(log_path))
    true_path <- truth$h - mean(truth$h)
    band <- apply(log_path, 1, stats::quantile, c(0.05, 0.95))
    result[r, ] <- c(covers(p$df, truth$nu), covers(p$rho, truth$rho),
                     covers(omega2, truth$omega2),
                     mean(true_path >= band[1, ] & true_path <= band[2, ]),
                     stats::median(p$df), stats::median(p$rho), stats::median(omega2))
  })
  rows[[i]] <- data.frame(T = cell$T, nu = cell$nu, replications = replications,
                          cover_nu = mean(result[, "nu"]), cover_rho = mean(result[, "rho"]),
                          cover_omega2 = mean(result[, "omega2"]),
                          cover_path = mean(result[, "path"]),
                          median_nu = mean(result[, "median_nu"]),
                          median_rho = mean(result[, "median_rho"]),
                          median_omega2 = mean(result[, "median_omega2"]),
                          cpu_s = round(cpu[["user.self"]] + cpu[["sys.self"]]))
}
cat(sprintf(paste0("Coverage of 90%% intervals, %s volatility with Student-t errors, N = 5, ",
                   "%d draws after %d burn-in (truth: rho = 0.95, omega^2 = 0.05)\n"),
            if (centred) "centred" else "non-centred", draws, draws))
table <- do.call(rbind, rows)
table[] <- lapply(table, function(x) if (is.numeric(x)) signif(x, 3) else x)
print(table, row.names = FALSE)
