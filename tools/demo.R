# The package's main job on its bundled data: a Bayesian VAR with common
# stochastic volatility and Student-t errors for six US quarterly series.
suppressPackageStartupMessages(library(quend))

variables <- c("GDPC1", "PCECC96", "PAYEMS", "CPIAUCSL", "FEDFUNDS", "GS10")
set.seed(2024)
fit <- estimate_bvar(us_macro[, variables], lags = 2, stochastic_volatility = TRUE,
                     student_t = TRUE, draws = 2000, burn_in = 2000, show_progress = TRUE)
print(summary(fit))
