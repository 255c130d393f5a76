# Posterior of the volatility and Student-t parameters on the bundled US data,
# for every model variant, with bulk effective sample sizes; the centred and the
# non-centred parameterisation of the volatility must agree.
#
#   Rscript bench/validation/real-data.R [draws] [series]
#
# Data: `us_macro`, quarterly 1959Q2-2023Q2; the four series of the README
# (GDPC1, CPIAUCSL, FEDFUNDS, GS10) and all 20 series, VAR with 4 lags and a
# constant, the default prior of niw_prior() (Minnesota shrinkage 0.2, lag
# decay 2; volatility: sv_a = 1, sv_s = 0.1; degrees of freedom: density
# (nu - 1)^-2 on nu > 2).  Each run keeps `draws` draws (default 5,000) after
# as many burn-in iterations.
#
# Printed per data set and variant: posterior mean and 90% interval of rho,
# omega^2 (= sigma2v), nu; the quarter of the highest posterior mean
# volatility lambda_t sigma2_t and of the highest sigma2_t; the smallest
# posterior mean latent scale; rank-normalised bulk effective sample sizes
# (posterior::ess_bulk()) per 1,000 draws of rho, omega^2, nu, Sigma[1, 1],
# A[1, 1] and the log-volatility at its highest quarter; and the CPU time per
# 1,000 iterations.
suppressPackageStartupMessages(library(quend))
args <- commandArgs(TRUE)
draws <- if (length(args) >= 1) as.integer(args[1]) else 5000L
series <- if (length(args) >= 2) args[2] else "both"

datasets <- list(
  "README's four series" = us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS", "GS10")],
  "all 20 series" = us_macro)
if (series == "four") datasets <- datasets[1]
if (series == "all") datasets <- datasets[2]
variants <- data.frame(
  name = c("t", "volatility (non-centred)", "volatility (centred)",
           "volatility (non-centred) and t", "volatility (centred) and t"),
  sv = c(FALSE, TRUE, TRUE, TRUE, TRUE), t = c(TRUE, FALSE, FALSE, TRUE, TRUE),
  centred = c(FALSE, FALSE, TRUE, FALSE, TRUE))

interval <- function(x) {
  q <- stats::quantile(x, c(0.05, 0.95), names = FALSE)
  sprintf("%.3g [%.3g, %.3g]", mean(x), q[1], q[2])
}
per_1000 <- function(x) round(1000 * posterior::ess_bulk(as.vector(x)) / length(x))

for (label in names(datasets)) {
  data <- datasets[[label]]
  cat(sprintf("\n== %s: N = %d, T = %d, lags 4, %d draws after %d burn-in\n", label,
              ncol(data), nrow(data) - 4, draws, draws))
  rows <- list()
  for (i in seq_len(nrow(variants))) {
    v <- variants[i, ]
    set.seed(100 + i)
    cpu <- system.time(fit <- estimate_bvar(data, lags = 4, stochastic_volatility = v$sv,
                                            student_t = v$t, centred = v$centred,
                                            draws = draws, burn_in = draws,
                                            show_progress = FALSE))
    p <- fit$posterior
    quarters <- utils::tail(as.vector(stats::time(data)), ncol(fit$Y))
    label_of <- function(k) sprintf("%dQ%d", floor(quarters[k] + 1e-6),
                                    round((quarters[k] %% 1) * 4) + 1)
    scale <- p$lambda * p$sigma2
    top_total <- which.max(rowMeans(scale))
    top_volatility <- which.max(rowMeans(p$sigma2))
    omega2 <- as.vector(p$omega)^2
    rows[[i]] <- data.frame(
      variant = v$name,
      rho = if (v$sv) interval(p$rho) else "",
      omega2 = if (v$sv) interval(omega2) else "",
      nu = if (v$t) interval(p$df) else "",
      highest = sprintf("%s / %s", label_of(top_total),
                        if (v$sv) label_of(top_volatility) else "-"),
      min_lambda = if (v$t) sprintf("%.2g", min(rowMeans(p$lambda))) else "",
      ess_rho = if (v$sv) per_1000(p$rho) else NA,
      ess_omega2 = if (v$sv) per_1000(omega2) else NA,
      ess_nu = if (v$t) per_1000(p$df) else NA,
      ess_Sigma11 = per_1000(p$Sigma[1, 1, ]),
      ess_A11 = per_1000(p$A[1, 1, ]),
      ess_log_vol = if (v$sv) per_1000(log(p$sigma2[top_volatility, ])) else NA,
      cpu_s_per_1000 = round(1000 * (cpu[["user.self"]] + cpu[["sys.self"]]) / (2 * draws), 2))
  }
  table <- do.call(rbind, rows)
  print(table[, 1:6], row.names = FALSE, right = FALSE)
  cat("\nBulk effective sample size per 1,000 draws (goal >= 100) and CPU seconds per 1,000 iterations:\n")
  print(table[, c(1, 7:13)], row.names = FALSE, right = FALSE)
}
