# Forecasts of US data in levels: the Minnesota prior alone against the
# sum-of-coefficients and initial-observation priors with their weights
# chosen by the marginal likelihood ("auto") or sampled (hierarchical), each
# with homoskedastic normal errors and with common volatility and Student-t
# errors; and BVAR's hierarchical prior (Minnesota, sum-of-coefficients and
# single-unit-root priors, hyper-parameters sampled by Metropolis-Hastings).
# BVAR's predict() draws paths whose spread does not grow with the horizon,
# so its paths are simulated here from its posterior draws of the
# coefficients and covariance, and scored the way evaluate_forecasts() scores
# quend's (the log score as the mixture over paths of the one-step normal
# densities).
#
# The data: log real GDP and log CPI (x 100), the unemployment rate and the
# federal funds rate, quarterly from FRED-QD as BVAR ships it (`fred_qd`, the
# source of the bundled `us_macro`), 1960Q1 to 2019Q4; VAR(4); the last
# `origins` quarters with 8 quarters ahead observed as forecast origins,
# expanding window.
#
# Run from the repository root, with BVAR installed in a separate library:
#   R_LIBS=<quend library>:<peer library> nice Rscript bench/levels.R [origins] [draws]
suppressPackageStartupMessages({
  library(quend)
  library(BVAR)
})
args <- commandArgs(trailingOnly = TRUE)
origins <- if (length(args) > 0) as.integer(args[1]) else 40L
draws <- if (length(args) > 1) as.integer(args[2]) else 1000L
horizon <- 8L
lags <- 4L

data("fred_qd", package = "BVAR")
dates <- as.Date(rownames(fred_qd))
keep <- dates >= as.Date("1960-01-01") & dates <= as.Date("2019-12-31")
y <- cbind(GDP = 100 * log(fred_qd$GDPC1), CPI = 100 * log(fred_qd$CPIAUCSL),
           UNRATE = fred_qd$UNRATE, FEDFUNDS = fred_qd$FEDFUNDS)[keep, ]
y <- stats::ts(y, start = c(1960, 1), frequency = 4)
stopifnot(!anyNA(y))
n <- nrow(y)
positions <- (n - horizon - origins + 1):(n - horizon)

quend_variants <- list(
  "Minnesota, own lag 0" = list(shrinkage = "auto"),
  "Minnesota" = list(shrinkage = "auto", own_lag_mean = "auto"),
  "SOC/DIO auto" = list(shrinkage = "auto", own_lag_mean = "auto",
                        sum_of_coefficients = "auto", initial_observation = "auto"),
  "hierarchical" = list(own_lag_mean = "auto", sum_of_coefficients = 1,
                        initial_observation = 1, hierarchical = TRUE))
models <- list(homoskedastic = c(FALSE, FALSE), "volatility + t" = c(TRUE, TRUE))

set.seed(2027)
results <- list()
cpu <- c()
for (model in names(models)) {
  for (name in names(quend_variants)) {
    if (name == "Minnesota, own lag 0" && model != "homoskedastic") next
    label <- sprintf("quend %s, %s", name, model)
    started <- proc.time()
    ev <- suppressWarnings(evaluate_forecasts(
      y, origins = positions, horizon = horizon, lags = lags, prior = quend_variants[[name]],
      stochastic_volatility = models[[model]][1], student_t = models[[model]][2],
      draws = draws, burn_in = draws / 2))
    cpu[label] <- sum((proc.time() - started)[c("user.self", "sys.self")])
    results[[label]] <- ev$scores[, c("origin", "variable", "horizon", "observed", "mean", "lps")]
    cat(sprintf("%s: %.0f CPU s\n", label, cpu[label]))
  }
}

# BVAR at every origin: its hierarchical prior, paths simulated from its
# draws.  Its coefficient array is draws x (1 + N lags) x N with the constant
# first, then lag 1 of every variable, lag 2, ...
bvar_scores <- function(position) {
  x <- y[seq_len(position), ]
  # The scales psi of BVAR's prior at the same autoregressive residual
  # variances as quend's (BVAR's own choice by ARIMA fits fails on some
  # samples of these series).
  psi <- vapply(seq_len(ncol(x)), function(j) quend:::ar_residual_variance(x[, j], lags),
                numeric(1))
  priors <- bv_priors(hyper = c("lambda", "soc", "sur"), mn = bv_mn(psi = bv_psi(mode = psi)),
                      soc = bv_soc(), sur = bv_sur())
  fit <- bvar(x, lags = lags, n_draw = 2 * draws, n_burn = draws, n_thin = 2, priors = priors,
              mh = bv_mh(scale_hess = 0.05, adjust_acc = TRUE, acc_lower = 0.25,
                         acc_upper = 0.45), verbose = FALSE)
  S <- dim(fit$beta)[1]
  N <- ncol(x)
  stopifnot(identical(fit$explanatories,
                      c("constant", paste0(rep(colnames(x), lags), "-lag",
                                           rep(seq_len(lags), each = N)))))
  means <- variances <- paths <- array(NA_real_, c(S, horizon, N))
  for (s in seq_len(S)) {
    B <- fit$beta[s, , ]
    Sigma <- fit$sigma[s, , ]
    root <- chol(Sigma)
    history <- x[position - seq_len(lags) + 1, , drop = FALSE]  # newest first
    for (h in seq_len(horizon)) {
      mean <- drop(c(1, t(history)) %*% B)
      draw <- mean + drop(stats::rnorm(N) %*% root)
      means[s, h, ] <- mean
      variances[s, h, ] <- diag(Sigma)
      paths[s, h, ] <- draw
      history <- rbind(draw, history[-lags, , drop = FALSE])
    }
  }
  observed <- y[position + seq_len(horizon), , drop = FALSE]
  do.call(rbind, lapply(seq_len(N), function(i) {
    data.frame(origin = position, variable = colnames(y)[i], horizon = seq_len(horizon),
               observed = observed[, i], mean = colMeans(paths[, , i]),
               lps = vapply(seq_len(horizon), function(h) {
                 quend:::log_score_mixture(observed[h, i], means[, h, i], variances[, h, i])
               }, numeric(1)))
  }))
}
started <- proc.time()
results[["BVAR hierarchical (SOC + SUR)"]] <- do.call(rbind, lapply(positions, bvar_scores))
cpu["BVAR hierarchical (SOC + SUR)"] <- sum((proc.time() - started)[c("user.self", "sys.self")])

summarise <- function(scores, label) {
  scores <- scores[scores$horizon %in% c(1, 4, 8), ]
  groups <- split(scores, list(scores$variable, scores$horizon), drop = TRUE)
  do.call(rbind, lapply(groups, function(g) {
    data.frame(model = label, variable = g$variable[1], horizon = g$horizon[1],
               rmsfe = sqrt(mean((g$observed - g$mean)^2)), lps = mean(g$lps))
  }))
}
table <- do.call(rbind, Map(summarise, results, names(results)))
rownames(table) <- NULL
cat(sprintf("\nUS data in levels, 1960Q1-2019Q4, VAR(%d), %d origins (%s to %s), %d draws\n",
            lags, origins, format(time(y)[positions[1]]), format(time(y)[positions[origins]]),
            draws))
wide <- reshape(table, idvar = c("variable", "horizon"), timevar = "model", direction = "wide")
for (score in c("rmsfe", "lps")) {
  cat(sprintf("\n%s by model (columns in the order: %s)\n", toupper(score),
              paste(names(results), collapse = "; ")))
  shown <- wide[, c("variable", "horizon", grep(paste0("^", score, "\\."), names(wide),
                                                 value = TRUE))]
  names(shown) <- c("variable", "horizon", seq_along(results))
  shown[-(1:2)] <- lapply(shown[-(1:2)], round, 3)
  print(shown[order(shown$variable, shown$horizon), ], row.names = FALSE)
}
bvar <- table[table$model == "BVAR hierarchical (SOC + SUR)", ]
quend_rows <- table[table$model != "BVAR hierarchical (SOC + SUR)", ]
cat("\nBest quend variant (by mean log score over the 12 cells) against BVAR, cell by cell:\n")
mean_lps <- tapply(quend_rows$lps, quend_rows$model, mean)
best <- names(which.max(mean_lps))
b <- quend_rows[quend_rows$model == best, ]
m <- merge(b, bvar, by = c("variable", "horizon"), suffixes = c(".quend", ".bvar"))
cat(sprintf("%s: lower RMSFE in %d of %d cells, higher log score in %d of %d cells\n", best,
            sum(m$rmsfe.quend < m$rmsfe.bvar), nrow(m), sum(m$lps.quend > m$lps.bvar), nrow(m)))
cat("\nCPU seconds per model (all origins):\n")
print(data.frame(model = names(cpu), cpu_seconds = round(unname(cpu), 1)), row.names = FALSE)
