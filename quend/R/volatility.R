#' Low-level routine: one sweep of the common stochastic volatility sampler
#'
#' `svar_nc1()` runs one Gibbs sweep of the non-centred volatility block, in
#' which the log-volatility of period t is `omega * h[t]` with `h` a
#' standardised AR(1) path, followed by an ancillarity-sufficiency
#' interweaving step that redraws `omega` through the centred path.
#' `svar_ce1()` runs the centred sweep, in which `h` is the log-volatility
#' path itself with innovation variance `sigma2v`.
#'
#' The measurement equation is `u[t] = omega * h[t] + e[t]` (non-centred) or
#' `u[t] = h[t] + e[t]` (centred), where `e[t]`, distributed as
#' `log(chi2(N) / N)` for N variables, is approximated by the 10-component
#' normal mixture `aux_mix`.  Both sweeps target the same model: in the
#' non-centred form `h` is an AR(1) path with unit innovations started from
#' `N(0, 1)`, in the centred form it is `omega` times that path, with
#' innovation variance `sigma2v = omega^2`; `rho` is flat on `(-1, 1)`,
#' `omega` is normal with mean 0 and variance `sigma2_omega`, `sigma2_omega`
#' is gamma with shape `sv_a` and scale `s_`, and `s_` is inverted-gamma-2
#' with scale `sv_s` and 3 degrees of freedom.  A path without variation
#' carries no information about `rho`, which is then drawn from its prior.
#'
#' @param state The current state: a list with `h` (length T), `rho`,
#'   `omega`, `sigma2v`, `sigma2_omega` and `s_`, and optionally the
#'   indicators `S`, which are not read. The list returned by a previous
#'   sweep (keys starting with `aux_`) is accepted as well, so sweeps chain
#'   as `state <- svar_nc1(state, ...)`.
#' @param u The transformed observations, a numeric vector of length T: the
#'   logarithm of the average over the N variables of the squared
#'   standardised residuals `z^2` (standardised by the error covariance and
#'   the latent scales).
#' @param prior A list with the numeric scalars `sv_a` (shape of the gamma
#'   prior of `sigma2_omega`) and `sv_s` (scale of the prior of `s_`).
#' @param aux_mix The mixture table: 3 rows (weights, means, variances) by at
#'   least 10 columns.
#' @param sample_s_ Whether to redraw `s_`; when `FALSE` it is held fixed.
#' @param trace Whether to print a line before each step.
#' @return A list with the updated state: `aux_h` (T x 1 matrix), `aux_rho`,
#'   `aux_omega`, `aux_sigma2v`, `aux_sigma2_omega`, `aux_s_` and `aux_S`
#'   (T x 1 matrix of 0-based mixture components).
#' @family low-level routines
#' @export
#' @importFrom RcppTN rtn
#' @examples
#' # 10-component mixture for log chi-square(1) (Omori et al., 2007)
#' aux_mix <- rbind(
#'   c(0.00609, 0.04775, 0.13057, 0.20674, 0.22715, 0.18842, 0.12047,
#'     0.05591, 0.01575, 0.00115),
#'   c(1.92677, 1.34744, 0.73504, 0.02266, -0.85173, -1.97278, -3.46788,
#'     -5.55246, -8.68384, -14.65000),
#'   c(0.11265, 0.17788, 0.26768, 0.40611, 0.62699, 0.98583, 1.57469,
#'     2.54498, 4.16591, 7.33342))
#' set.seed(1)
#' log_vol <- as.vector(arima.sim(list(ar = 0.95), 200, sd = 0.3))
#' u <- log_vol + log(rnorm(200)^2)
#' prior <- list(sv_a = 1, sv_s = 0.1)
#' state <- list(h = log_vol / 0.3, rho = 0.9, omega = 0.3, sigma2v = 0.09,
#'               sigma2_omega = 0.1, s_ = 0.1)
#' for (i in 1:20) state <- svar_nc1(state, u, prior, aux_mix)
#' state$aux_rho
#' state <- list(h = log_vol, rho = 0.9, omega = 0.3, sigma2v = 0.09,
#'               sigma2_omega = 0.1, s_ = 0.1)
#' for (i in 1:20) state <- svar_ce1(state, u, prior, aux_mix)
#' state$aux_sigma2v
svar_nc1 <- function(state, u, prior, aux_mix, sample_s_ = TRUE, trace = FALSE) {
  s <- volatility_state(state)
  check_volatility_inputs(s, u, prior, aux_mix)
  .Call(`_quend_svar_nc1`, s[[1]], s[[2]], s[[3]], s[[4]], s[[5]], s[[6]], numeric(0), u,
        prior, aux_mix, sample_s_, trace)
}

#' @rdname svar_nc1
#' @export
svar_ce1 <- function(state, u, prior, aux_mix, sample_s_ = TRUE) {
  s <- volatility_state(state)
  check_volatility_inputs(s, u, prior, aux_mix)
  .Call(`_quend_svar_ce1`, s[[1]], s[[2]], s[[3]], s[[4]], s[[5]], s[[6]], numeric(0), u,
        prior, aux_mix, sample_s_)
}

# The values of a sweep's state `s` (in the order of volatility_keys), the
# observations, the prior and the mixture table, checked so that a wrong
# length or value is named before the native sweep draws anything.
check_volatility_inputs <- function(s, u, prior, aux_mix) {
  if (!(is.numeric(u) && length(u) > 0 && all(is.finite(u)))) {
    stop("`u` must be a vector of finite numbers.", call. = FALSE)
  }
  check_path(s[[1]], length(u), "state$h")
  check_scalar(s[[2]], "state$rho", "a number strictly between -1 and 1",
               function(x) abs(x) < 1)
  check_scalar(s[[3]], "state$omega", "a finite number", function(x) TRUE)
  for (i in 4:6) {
    check_scalar(s[[i]], paste0("state$", volatility_keys[i]), "a positive number",
                 function(x) x > 0)
  }
  if (!(is.list(prior) && all(c("sv_a", "sv_s") %in% names(prior)))) {
    stop("`prior` must be a list with the entries `sv_a` and `sv_s`.", call. = FALSE)
  }
  for (name in c("sv_a", "sv_s")) {
    check_scalar(prior[[name]], paste0("prior$", name), "a positive number",
                 function(x) x > 0)
  }
  if (!has_mixture_shape(aux_mix)) {
    stop("`aux_mix` must be a mixture table of 3 rows and at least 10 columns.", call. = FALSE)
  }
  check_mixture_table(aux_mix)
}

volatility_keys <- c("h", "rho", "omega", "sigma2v", "sigma2_omega", "s_")
volatility_result_keys <- paste0("aux_", c(volatility_keys, "S"))

# The values of the volatility state in the order of volatility_keys, whether
# the state comes under its plain keys or as the "aux_"-prefixed result of a
# previous sweep; the first entry of a key wins.  The indicators S are left
# out: a sweep draws them afresh without reading them, so the wrappers pass
# none and spare their conversion.  Sweeps chain through this function: a
# previous sweep's result, whose first entries are already in that order, is
# returned as it is, and other states avoid regular expressions and set
# operations, which would cost more than a whole sweep on a short series.
volatility_state <- function(state) {
  if (!is.list(state)) stop("`state` must be a list")
  if (identical(names(state), volatility_result_keys)) return(state)
  keys <- names(state)
  if (is.null(keys)) keys <- character(length(state))
  prefixed <- which(startsWith(keys, "aux_"))
  keys[prefixed] <- substring(keys[prefixed], 5L)
  at <- match(volatility_keys, keys)
  missing_keys <- volatility_keys[is.na(at)]
  if (length(missing_keys) > 0) {
    stop("`state` lacks ", paste0("`", missing_keys, "`", collapse = ", "))
  }
  .subset(state, at)
}
