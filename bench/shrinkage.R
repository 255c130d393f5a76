# Shrinkage chosen by the marginal likelihood (niw_prior(shrinkage = "auto"))
# against a grid search over 200 values from 0.001 to 10 (log-spaced): the
# time of each, the chosen shrinkage and the log marginal likelihood at it.
# Models: VAR(4) of 4 and of all 20 bundled series, and of 100 series (the
# 20 bundled ones and 80 more made of them with independent noise, the same
# observations); also shrinkage and lag decay chosen together.
#
# Run from the repository root:  Rscript bench/shrinkage.R
suppressPackageStartupMessages(library(quend))

set.seed(1)
wide <- do.call(cbind, c(list(unclass(us_macro)), lapply(1:4, function(i) {
  noisy <- unclass(us_macro) + matrix(rnorm(length(us_macro)), nrow(us_macro)) *
    rep(apply(us_macro, 2, sd), each = nrow(us_macro))
  colnames(noisy) <- paste0(colnames(us_macro), "_", i)
  noisy
})))
datasets <- list("N = 4 (bundled)" = us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS", "GS10")],
                 "N = 20 (bundled)" = us_macro,
                 "N = 100" = wide)
grid <- exp(seq(log(1e-3), log(10), length.out = 200))
elapsed <- function(expr) system.time(expr)[["elapsed"]]

rows <- lapply(names(datasets), function(name) {
  y <- datasets[[name]]
  t_auto <- elapsed(auto <- niw_prior(y, lags = 4, shrinkage = "auto"))
  t_both <- elapsed(both <- niw_prior(y, lags = 4, shrinkage = "auto", lag_decay = "auto"))
  t_grid <- elapsed(on_grid <- vapply(grid, function(l) {
    marginal_likelihood(y, lags = 4, prior = list(shrinkage = l))
  }, numeric(1)))
  data.frame(model = name,
             auto_seconds = t_auto, shrinkage = auto$settings$shrinkage, log_ml = auto$log_ml,
             grid_seconds = t_grid, grid_shrinkage = grid[which.max(on_grid)],
             grid_log_ml = max(on_grid),
             both_seconds = t_both, both_shrinkage = both$settings$shrinkage,
             both_lag_decay = both$settings$lag_decay, both_log_ml = both$log_ml)
})
table <- do.call(rbind, rows)
table[-1] <- lapply(table[-1], signif, 5)
cat("Marginal-likelihood shrinkage, VAR(4); grid: 200 values from 0.001 to 10\n")
print(t(table), quote = FALSE)
