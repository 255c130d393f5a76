# The package's main job on its bundled data: a Bayesian VAR with common
# stochastic volatility and Student-t errors for six US quarterly series,
# its posterior summary, a forecast table and a fan chart; then an
# evaluation of the four model variants (with or without the volatility and
# the t errors) over the last 40 quarters, whose relative scores are
# printed and plotted.  The origins run on two cores.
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

labels <- c(GDPC1 = "Real GDP growth", CPIAUCSL = "CPI inflation",
            FEDFUNDS = "Federal funds rate", GS10 = "10-year Treasury yield")
png_file <- file.path(getwd(), "quend-forecast.png")
grDevices::png(png_file, width = 1200, height = 800, res = 120)
plot(forecast, variables = names(labels), labels = labels,
     units = c(GDPC1 = "percent, q/q", CPIAUCSL = "percent, q/q", FEDFUNDS = "percent",
               GS10 = "percent"))
invisible(grDevices::dev.off())
cat("\nFan chart written to", png_file, "\n")

# Forecast evaluation: four variants of a VAR(4) of four series, re-estimated
# at each of the last 40 quarters, forecasting four quarters ahead.
cat("\nEvaluating four model variants over the last 40 quarters (a few minutes)...\n")
future::plan(future::multisession, workers = 2)
y <- us_macro[, names(labels)]
# The homoskedastic model draws from its exact posterior and needs no burn-in.
variants <- list(
  "homoskedastic" = list(stochastic_volatility = FALSE, student_t = FALSE),
  "stochastic volatility" = list(stochastic_volatility = TRUE, student_t = FALSE, burn_in = 500),
  "Student-t" = list(stochastic_volatility = FALSE, student_t = TRUE, burn_in = 500),
  "volatility and t" = list(stochastic_volatility = TRUE, student_t = TRUE, burn_in = 500))
set.seed(2024)
evaluations <- progressr::with_progress(lapply(variants, function(v) {
  do.call(evaluate_forecasts, c(list(y, origins = 40, horizon = 4, lags = 4, draws = 1000), v))
}))
future::plan(future::sequential)
comparison <- compare_forecasts(evaluations)
print(comparison)

png_file <- file.path(getwd(), "quend-evaluation.png")
grDevices::png(png_file, width = 1400, height = 800, res = 120)
plot(comparison, labels = labels)
invisible(grDevices::dev.off())
cat("\nRelative scores written to", png_file, "\n")
