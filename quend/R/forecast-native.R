# Internal wrappers of the native forecasting and post-estimation routines.
# Arrays follow the sampler's orientation: variables and regressors are rows,
# periods are columns and the posterior draw is the last index.  The exported
# functions that work on an estimation object are built on top of these.

# Predictive paths, one per draw: list(forecasts = N x H x S,
# forecast_mean = N x H x S, forecast_cov = list of S arrays N x N x H).
# Non-finite entries of `cond_forecasts` (H x N) leave a variable free; an
# `exogenous_forecasts` (H x d) holding any non-finite value is ignored.
forecast_paths_native <- function(posterior_Sigma, posterior_A, variance_scale, x_T,
                                  exogenous_forecasts, cond_forecasts, horizon) {
  .Call(`_quend_forecast_bvarGIG`, posterior_Sigma, posterior_A, variance_scale, x_T,
        exogenous_forecasts, cond_forecasts, horizon)
}

# The paths and means of forecast_paths_native() from the same random
# numbers, without the covariances, which would take N x N x H per draw:
# list(forecasts = N x H x S, forecast_mean = N x H x S).
forecast_draws_native <- function(posterior_Sigma, posterior_A, variance_scale, x_T,
                                  exogenous_forecasts, cond_forecasts, horizon) {
  .Call(`_quend_forecast_paths`, posterior_Sigma, posterior_A, variance_scale, x_T,
        exogenous_forecasts, cond_forecasts, as.integer(horizon))
}

# Future volatilities exp(h), h an AR(1) without intercept: horizon x S.
forecast_sigma2_native <- function(h_T, rho, omega, horizon) {
  .Call(`_quend_forecast_sigma2_sv1`, h_T, rho, omega, horizon)
}

# Future latent scales (nu - 2) / chi2(nu) of Student-t errors: horizon x S.
forecast_lambda_native <- function(nu, horizon) {
  .Call(`_quend_forecast_lambda_t1`, nu, horizon)
}

# Simulated in-sample data, N x T x S: A_s X plus N(0, w_ts Sigma_s) errors.
fitted_values_native <- function(posterior_A, posterior_Sigma, variance_scale, X) {
  .Call(`_quend_compute_fitted_values`, posterior_A, posterior_Sigma, variance_scale, X)
}

# Residuals Y - A_s X, N x T x S.
shocks_native <- function(posterior_A, Y, X) {
  .Call(`_quend_compute_shocks`, posterior_A, Y, X)
}

# Structural matrices B_s = inverse lower Cholesky factor of Sigma_s.
structural_native <- function(posterior_Sigma) {
  .Call(`_quend_Sigma2B`, posterior_Sigma)
}

# Impulse responses to the shocks at positions `shocks` of `ordering` (both
# 1-based; `ordering` holds positions of variables), N x shocks x
# (horizon + 1) x S: recursive shocks from the leading columns of the
# Cholesky factor of each reordered Sigma_s, of standard deviation `level`
# (one per draw) or, with `unit`, moving their own variable by one on impact;
# without `recursive` the unit reduced-form errors of the variables.
shock_responses_native <- function(posterior_Sigma, posterior_A, ordering, shocks, level,
                                   horizon, lags, recursive, unit) {
  .Call(`_quend_shock_responses`, posterior_Sigma, posterior_A, ordering - 1, shocks - 1,
        as.double(level), as.integer(horizon), as.integer(lags), recursive, unit)
}

# Forecast error variance decompositions (percentages) of the recursively
# identified model over horizons 0..horizon, p lags.
variance_decompositions_native <- function(posterior_Sigma, posterior_A, horizon, p) {
  .Call(`_quend_compute_variance_decompositions`, posterior_Sigma, posterior_A, horizon, p)
}
