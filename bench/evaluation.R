# Wall time of a forecast evaluation of the four model variants (with or
# without common stochastic volatility, normal or Student-t errors) on four
# bundled series, VAR(4), over the last 40 quarters as origins, forecasting
# 4 quarters ahead with 2,000 kept draws after 1,000 burn-in iterations at
# every origin: once under plan(sequential) and once under
# plan(multisession, workers = 2), from the same seed.  The two runs must
# give the same scores.  Then the log scores and RMSFE of the variants
# relative to the homoskedastic model at horizons 1 and 4.
#
# Run from the repository root:  Rscript bench/evaluation.R [origins] [draws]
suppressPackageStartupMessages(library(quend))

args <- commandArgs(trailingOnly = TRUE)
origins <- if (length(args) > 0) as.integer(args[1]) else 40L
draws <- if (length(args) > 1) as.integer(args[2]) else 2000L
y <- us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS", "GS10")]
variants <- list(
  "homoskedastic" = list(stochastic_volatility = FALSE, student_t = FALSE),
  "stochastic volatility" = list(stochastic_volatility = TRUE, student_t = FALSE),
  "Student-t" = list(stochastic_volatility = FALSE, student_t = TRUE),
  "volatility and t" = list(stochastic_volatility = TRUE, student_t = TRUE))

evaluate_all <- function() {
  set.seed(2024)
  lapply(variants, function(v) {
    do.call(evaluate_forecasts, c(list(y, origins = origins, horizon = 4, lags = 4,
                                       draws = draws, burn_in = draws / 2), v))
  })
}

future::plan(future::sequential)
sequential <- system.time(by_plan <- list(sequential = evaluate_all()))[["elapsed"]]
future::plan(future::multisession, workers = 2)
multisession <- system.time(by_plan$multisession <- evaluate_all())[["elapsed"]]
future::plan(future::sequential)

same <- identical(lapply(by_plan$sequential, `[[`, "scores"),
                  lapply(by_plan$multisession, `[[`, "scores"))
cat(sprintf("Evaluation of 4 variants x %d origins, N = 4, p = 4, %d draws (+ %d burn-in), horizon 4\n",
            origins, draws, draws / 2))
print(data.frame(plan = c("sequential", "multisession, 2 workers"),
                 wall_seconds = round(c(sequential, multisession), 1),
                 speed_up = round(c(1, sequential / multisession), 2)), row.names = FALSE)
cat("Same scores under both plans:", same, "\n\n")

comparison <- compare_forecasts(by_plan$sequential)
table <- summary(comparison)
table <- table[table$horizon %in% c(1, 4), c("model", "variable", "horizon", "rmsfe",
                                              "relative_rmsfe", "lps", "lps_difference")]
cat("Relative to the homoskedastic model, horizons 1 and 4:\n")
table[-(1:3)] <- lapply(table[-(1:3)], round, 3)
print(table, row.names = FALSE)
