# Structural analysis: impulse responses and forecast error variance
# decompositions for every posterior draw, through the companion package's
# routines.

#' Impulse responses of an estimated Bayesian VAR
#'
#' Computes the responses of the variables to structural shocks for every
#' posterior draw, with the companion package's [felmor::felmor_ir()], and
#' summarises them by the posterior median and a central credible band.
#'
#' With `identification = "cholesky"` the shocks are orthogonal and
#' identified recursively: the impact responses are the lower Cholesky factor
#' of the error covariance of the variables in the order `ordering`, so the
#' first variable of the ordering responds on impact to its own shock only,
#' the second to the first two shocks, and so on.  Shocks are named after the
#' variable they are ordered with.  With `identification = "none"` the shocks
#' are the reduced-form errors, each raising its own variable by one unit and
#' leaving the others unchanged on impact (the non-orthogonalised responses).
#'
#' `shock_size = "sd"` gives the responses to shocks of one standard
#' deviation; `shock_size = "unit"` rescales every shock so that it moves its
#' own variable by one unit on impact.
#'
#' The error covariance of period t is `sigma2_t Sigma` under stochastic
#' volatility (the latent scales of Student-t errors have mean one and do
#' not change it).  A shock of one standard deviation is therefore measured
#' at a volatility level, set by `volatility`: `"mean"` scales `Sigma` of each
#' draw by its volatility `sigma2_t` averaged over the sample periods (the
#' average error covariance of the sample, which [summary.quend_bvar()]
#' reports too), `"last"` by the volatility of the last sample period (the
#' current state, from which forecasts start).  Without stochastic volatility
#' the two are the same.  Responses to unit shocks do not depend on the
#' volatility level.  A fit estimated with `keep_paths = FALSE` keeps both
#' levels of every draw, so either works without the paths.
#'
#' quend names this function `impulse_responses()` rather than `irf()`: the
#' packages 'vars' and 'BVAR' each export a generic `irf()`, and a third one
#' would mask theirs for users who load them together.
#'
#' @param object A model from [estimate_bvar()].
#' @param horizon The last horizon; responses are computed for horizons 0
#'   (impact) to `horizon`.
#' @param shock,response Names of the shocks and of the responding variables
#'   to keep; all by default.  Shocks are named after the variables.
#' @param identification `"cholesky"` for recursively identified orthogonal
#'   shocks, `"none"` for the reduced-form errors.
#' @param ordering The order of the variables for the Cholesky factor: all
#'   variable names, or the names of the variables to put first, the others
#'   following in the order of the data; by default the order of the data.
#' @param shock_size `"sd"` for shocks of one standard deviation, `"unit"` for
#'   shocks that move their own variable by one unit on impact.
#' @param volatility The volatility level a standard deviation is measured
#'   at under stochastic volatility: `"mean"` or `"last"` (see Details).
#' @param probability Coverage of the central credible band.
#' @return An object of class `quend_irf`: a list with `responses`, an array
#'   of responses x shocks x horizons (`"0"`, `"1"`, ...) x draws, and the
#'   settings `identification`, `ordering`, `shock_size`, `volatility` and
#'   `probability`.
#' @seealso [summary.quend_irf()] for the median and bands as a data frame,
#'   [plot.quend_irf()].
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      draws = 200, burn_in = 200, show_progress = FALSE)
#' ir <- impulse_responses(fit, horizon = 12)
#' ir
#' head(summary(ir))
#' plot(ir, shock = "FEDFUNDS")
#'
#' # The interest rate first, responses to a shock of one percentage point.
#' ir_rate <- impulse_responses(fit, horizon = 12, shock = "FEDFUNDS",
#'                              ordering = "FEDFUNDS", shock_size = "unit")
#' summary(ir_rate)[summary(ir_rate)$horizon == 0, ]
impulse_responses <- function(object, horizon = 20, shock = NULL, response = NULL,
                              identification = c("cholesky", "none"), ordering = NULL,
                              shock_size = c("sd", "unit"), volatility = c("mean", "last"),
                              probability = 0.68) {
  check_model(object)
  horizon <- check_whole(horizon, min = 0)
  N <- nrow(object$Y)
  check_memory(8 * 2 * N^2 * (horizon + 1) * dim(object$posterior$A)[3],
               "the responses of every draw", "Choose a shorter `horizon`")
  identification <- match.arg(identification)
  shock_size <- match.arg(shock_size)
  volatility <- match.arg(volatility)
  check_probability(probability)
  identified <- structural_matrices(object, identification, ordering, shock_size, volatility)
  shock <- check_names(shock, identified$shocks, what = "shock")
  response <- check_names(response, rownames(object$Y))

  responses <- responses_by_draw(object, identified, horizon)
  if (!identical(response, rownames(object$Y)) || !identical(shock, identified$shocks)) {
    responses <- responses[response, shock, , , drop = FALSE]
  }
  structure(list(responses = responses, identification = identification,
                 ordering = identified$ordering, shock_size = shock_size,
                 volatility = if (isTRUE(object$settings$stochastic_volatility)) volatility,
                 probability = probability),
            class = "quend_irf")
}

# Impulse responses of every draw for the structural matrices of
# `identified` (from structural_matrices()): an array of responses x shocks x
# horizons x draws named after the variables, the shocks and the horizons.
responses_by_draw <- function(object, identified, horizon) {
  N <- dim(identified$B)[1]
  S <- dim(identified$B)[3]
  by_draw <- standardised_responses(object, identified, horizon)
  # Back from standardised units: response i times the scale of variable i.
  scale <- identified$scale[rep(seq_len(N), N * (horizon + 1)), , drop = FALSE]
  array(unlist(by_draw, use.names = FALSE) * as.vector(scale), c(N, N, horizon + 1, S),
        dimnames = list(response = rownames(object$Y), shock = rownames(identified$B),
                        horizon = as.character(0:horizon), draw = NULL))
}

# The companion's responses of every draw computed for the variables divided
# by their error standard deviations (`identified$scale`, N x S), so that
# series of very different magnitudes (1e12 next to 1e-8) do not make the
# structural matrices numerically singular.  With D_s the diagonal of the
# scales, the standardised system has the lag matrices D_s^-1 A_l D_s and the
# structural matrix B_s D_s, and its responses are D_s^-1 times those of the
# data: the same shares of forecast error variance, the responses up to the
# scale of each responding variable.
standardised_responses <- function(object, identified, horizon) {
  scale <- identified$scale
  N <- nrow(scale)
  A <- object$posterior$A
  K <- dim(A)[2]
  lagged <- N * object$lags
  # Factor of A[i, k, s]: the scale of the variable of regressor k (one for
  # the constant and the exogenous variables) over the scale of variable i.
  regressor_scale <- rbind(scale[rep(rep(seq_len(N), object$lags), each = N), , drop = FALSE],
                           matrix(1, N * (K - lagged), ncol(scale)))
  A <- A * as.vector(regressor_scale / scale[rep(seq_len(N), K), , drop = FALSE])
  B <- identified$B * as.vector(scale[rep(seq_len(N), each = N), , drop = FALSE])
  felmor::felmor_ir(B, A, horizon, object$lags, FALSE)
}

# The structural matrices B_s of every draw, N x N x S with B_s u_t the
# structural shocks: rows named after the shocks, columns after the
# variables; B_s Sigma_s B_s' = I / v_s, with v_s the volatility level of
# the draw, for shocks of one standard deviation.  Recursive shocks come from
# the Cholesky factor L_s of the reordered covariance, B_s = L_s^-1 P with P
# the permutation of the ordering, so that the impact responses B_s^-1 =
# P' L_s hold the variables in the order of the data and the shocks in the
# chosen order.  With `volatility = NULL` the standard deviations are those
# of Sigma itself, for results that do not depend on the level.  `scale`
# (N x S) holds the error standard deviations of every draw, sqrt(diag(Sigma_s)):
# the factors are taken of the correlation matrices, L_s = D_s C_s with C_s
# the factor of the correlations and D_s the diagonal of the scales, which
# stays accurate whatever the units of the series.
structural_matrices <- function(object, identification = "cholesky", ordering = NULL,
                                shock_size = "sd", volatility = "mean") {
  variables <- rownames(object$Y)
  N <- length(variables)
  Sigma <- object$posterior$Sigma
  S <- dim(Sigma)[3]
  scale <- sqrt(matrix(Sigma[cbind(rep(seq_len(N), S), rep(seq_len(N), S),
                                   rep(seq_len(S), each = N))], N, S))
  if (identification == "none") {
    if (!is.null(ordering)) {
      stop("`ordering` must be NULL when the shocks are not identified recursively.",
           call. = FALSE)
    }
    B <- array(diag(N), c(N, N, S))
    dimnames(B) <- list(variables, variables, NULL)
    return(list(B = B, shocks = variables, ordering = NULL, scale = scale))
  }
  ordering <- complete_ordering(ordering, variables)
  position <- match(ordering, variables)
  # Entry [i, j, s] over scale[i, s] * scale[j, s].
  outer_scale <- scale[rep(seq_len(N), N), , drop = FALSE] *
    scale[rep(seq_len(N), each = N), , drop = FALSE]
  correlation <- array(Sigma / as.vector(outer_scale), dim(Sigma))
  # B_s = C_s^-1 D_s^-1 in the chosen order: column j over the scale of the
  # j-th variable of the ordering.
  inverse_factors <- structural_native(correlation[position, position, , drop = FALSE]) /
    as.vector(scale[rep(position, each = N), , drop = FALSE])
  B <- array(0, c(N, N, S))
  B[, position, ] <- inverse_factors
  if (shock_size == "unit") {
    # Row j scaled by the impact response of its own variable, L_s[j, j] =
    # 1 / B_s[j, position[j]].
    own <- matrix(inverse_factors[cbind(rep(seq_len(N), S), rep(seq_len(N), S),
                                        rep(seq_len(S), each = N))], N, S)
    B <- B / as.vector(own[rep(seq_len(N), N), , drop = FALSE])
  } else if (!is.null(volatility)) {
    B <- B / rep(sqrt(volatility_level(object, volatility)), each = N * N)
  }
  dimnames(B) <- list(ordering, variables, NULL)
  list(B = B, shocks = ordering, ordering = ordering, scale = scale)
}

# The full ordering of the variables from the names to put first.
complete_ordering <- function(ordering, variables) {
  if (is.null(ordering)) return(variables)
  ordering <- check_names(ordering, variables)
  c(ordering, setdiff(variables, ordering))
}

# The volatility level of every draw at which the error covariance is
# `level * Sigma`: the volatility sigma2_t averaged over the sample periods
# ("mean") or that of the last sample period ("last"); one without
# stochastic volatility.  Fits without the paths (`keep_paths = FALSE`) keep
# the mean of every draw and its last h, from which the last level follows.
volatility_level <- function(object, volatility = c("mean", "last")) {
  volatility <- match.arg(volatility)
  post <- object$posterior
  S <- dim(post$Sigma)[3]
  if (!isTRUE(object$settings$stochastic_volatility)) return(rep(1, S))
  if (!is.null(post$sigma2)) {
    sigma2 <- post$sigma2
    return(if (volatility == "mean") colMeans(sigma2) else sigma2[nrow(sigma2), ])
  }
  if (volatility == "mean") {
    if (is.null(post$mean_sigma2)) {
      stop(paste0("`object` must keep the volatility paths for the mean volatility level: ",
                  "estimate it with `keep_paths = TRUE` or use `volatility = \"last\"`."),
           call. = FALSE)
    }
    return(as.vector(post$mean_sigma2))
  }
  # The log-volatility is h itself in the centred parameterisation and omega
  # times the standardised h in the non-centred one.
  h_T <- as.vector(post$last_h)
  exp(if (isTRUE(object$settings$centred)) h_T else as.vector(post$omega) * h_T)
}

#' Forecast error variance decompositions
#'
#' The share of the forecast error variance of each variable that is due to
#' each structural shock, with the shocks identified recursively (the lower
#' Cholesky factor of the error covariance) in the order of the variables or
#' in `ordering`: the first variable responds on impact to the first shock
#' only, the second to the first two, and so on.  The shares are computed for
#' every posterior draw by the companion package's
#' [felmor::felmor_fevd_homosk()]; the object holds their posterior mean and
#' the draws, from which [summary()] gives medians and credible bands.  The
#' shares do not depend on the volatility level.
#'
#' @param object A model from [estimate_bvar()].
#' @param horizon The last horizon.  Horizon h is the forecast error h + 1
#'   periods ahead, so horizon 0 gives the shares on impact.
#' @param ordering The order of the variables for the Cholesky factor, as in
#'   [impulse_responses()].
#' @param probability Coverage of the credible bands of [summary()].
#' @return An object of class `quend_fevd`: a list with `shares`, an N x N x
#'   (`horizon` + 1) array of posterior mean shares in percent (element
#'   `[i, j, h + 1]` is the share of variable i's error at horizon h due to
#'   the shock of variable j; the shares of a variable sum to 100 at every
#'   horizon), `share_draws`, the shares of every draw (a fourth dimension),
#'   `draws`, the number of posterior draws, `ordering` and `probability`.
#' @seealso [summary.quend_fevd()], [plot.quend_fevd()]
#' @family structural analysis
#' @order 1
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 100, burn_in = 100,
#'                      show_progress = FALSE)
#' fevd <- variance_decomposition(fit, horizon = 8)
#' fevd
#' fevd$shares["GDPC1", , "8"]
#' subset(summary(fevd), variable == "GDPC1" & horizon == 8)
#' plot(fevd)
variance_decomposition <- function(object, horizon = 12, ordering = NULL, probability = 0.68) {
  check_model(object)
  horizon <- check_whole(horizon, min = 0)
  check_memory(8 * 3 * nrow(object$Y)^2 * (horizon + 1) * dim(object$posterior$A)[3],
               "the decompositions of every draw", "Choose a shorter `horizon`")
  check_probability(probability)
  identified <- structural_matrices(object, ordering = ordering, volatility = NULL)
  B <- identified$B
  # The shares do not depend on the units of the responses.
  by_draw <- felmor::felmor_fevd_homosk(standardised_responses(object, identified, horizon))
  variables <- rownames(object$Y)
  N <- length(variables)
  share_draws <- array(unlist(by_draw, use.names = FALSE),
                       c(N, N, horizon + 1, length(by_draw)),
                       dimnames = list(variable = variables, shock = rownames(B),
                                       horizon = as.character(0:horizon), draw = NULL))
  structure(list(shares = rowMeans(share_draws, dims = 3), share_draws = share_draws,
                 draws = length(by_draw), ordering = rownames(B), probability = probability),
            class = "quend_fevd")
}
