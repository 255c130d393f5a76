# The package's main job on its bundled data: a Bayesian VAR with common
# stochastic volatility and Student-t errors for six US quarterly series,
# its posterior summary, a forecast table and a fan chart.
suppressPackageStartupMessages(library(quend))

variables <- c("GDPC1", "PCECC96", "PAYEMS", "CPIAUCSL", "FEDFUNDS", "GS10")
set.seed(2024)
fit <- estimate_bvar(us_macro[, variables], lags = 2, stochastic_volatility = TRUE,
                     student_t = TRUE, draws = 2000, burn_in = 2000, show_progress = TRUE)
print(summary(fit))

forecast <- predict(fit, horizon = 8)
cat("\nForecasts (posterior mean, median and 68% and 90% intervals):\n")
table <- summary(forecast)
table$time <- NULL
print(table, digits = 3)

png_file <- file.path(getwd(), "quend-forecast.png")
grDevices::png(png_file, width = 1200, height = 800, res = 120)
plot(forecast, variables = c("GDPC1", "CPIAUCSL", "FEDFUNDS", "GS10"))
invisible(grDevices::dev.off())
cat("\nFan chart written to", png_file, "\n")
