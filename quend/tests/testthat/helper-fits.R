# Small estimated models for the tests of forecasting and post-estimation:
# two quarterly series, a few draws and a short burn-in.
small_fit <- function(stochastic_volatility = FALSE, student_t = FALSE, centred = FALSE,
                      lags = 2, draws = 100, data = us_macro[, c("GDPC1", "FEDFUNDS")]) {
  start <- NULL
  if (stochastic_volatility) {
    # A log-volatility path that is not constant to start the volatility from.
    start <- estimate_bvar(data, lags, stochastic_volatility = FALSE, student_t = FALSE,
                           draws = 1, burn_in = 0, show_progress = FALSE)$last_draw
    start$h <- sin(seq_along(start$h) / 10)
    start[c("omega", "rho", "sigma2v")] <- list(0.5, 0.9, 0.25)
  }
  estimate_bvar(data, lags, stochastic_volatility = stochastic_volatility,
                student_t = student_t, centred = centred, draws = draws, burn_in = 50,
                starting_values = start, show_progress = FALSE)
}
