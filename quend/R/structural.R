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
#' For variables that enter the model in differences (growth rates,
#' changes), `cumulative` sums the responses over the horizons, so that they
#' read as responses of the level (of the log level for log differences):
#' the response at horizon h is the sum of those at horizons 0 to h, draw by
#' draw, before the posterior summaries are taken.
#'
#' With `identification = "sign"` the shocks are identified by the signs of
#' their responses: `restrictions` is an array of responses x shocks x
#' horizons 0, 1, ... (a matrix for impact only) holding `1` (the response
#' is positive), `-1` (negative), `0` (zero, see below) or `NA` (free), with
#' the variables' names on the rows and the shocks' names, used in every result, on the columns.
#' `restrictions_structural` restricts in the same way, as a variables x
#' shocks matrix, the sign of each variable's coefficient in the equation of
#' each shock (the rows of the structural matrix `B`, whose inverse holds the
#' impact responses).  For every posterior draw the impact responses are
#' `L Q`, `L` the lower Cholesky factor of `Sigma` and `Q` orthogonal, drawn
#' uniformly (from the Haar distribution) until a rotation satisfies all
#' restrictions or `max_tries` have failed (Rubio-Ramirez, Waggoner and Zha
#' 2010; Arias, Rubio-Ramirez and Waggoner 2018).  The reduced-form
#' posterior is kept and, given it, the rotation is uniform on the set the
#' restrictions allow.  Only the restricted shocks are identified: their
#' columns of `Q` alone are drawn and checked, so the cost per draw grows
#' with the number of restricted shocks and of restricted responses, not
#' with the cube of the number of variables; a shock whose column is all
#' `NA` is left out.  Posterior draws without an accepted rotation are left
#' out with a warning saying how many they were (an error when none is
#' left).  The acceptance rate of the rotations and the effective sample
#' size are kept in `identified` and printed.
#'
#' `narrative` adds narrative restrictions (Antolin-Diaz and Rubio-Ramirez
#' 2018): a data frame with one row per restriction and columns `shock` (a
#' restricted shock), `period` and optionally `end` (the first and last
#' sample periods, named as in [fitted()]), `sign` (1 or -1), and optionally
#' `variable` and `type`.  Without a variable the restriction is that the
#' shock has that sign in every period from `period` to `end`.  With one, it
#' restricts the shock's contribution to the unexpected change of the
#' variable over those periods (the error of the forecast of its value in
#' `end` made before `period`), by `type`: `"sign"` (the default), that the
#' contribution has that sign; `"most"`, that the shock is the most important
#' contributor, its contribution larger in absolute value than that of every
#' other shock; `"overwhelming"`, that it is the overwhelming contributor,
#' its contribution larger in absolute value than the sum of the absolute
#' contributions of all other shocks.  For the last two `sign` may be `NA`
#' (no restriction on the sign of the contribution).  These compare the
#' shock with all others, unidentified ones included, so the rotation is
#' completed by columns drawn uniformly on the complement of the restricted
#' ones, at a cost growing with the cube of the number of variables per
#' rotation tried.  Draws are weighted by the inverse of the probability of
#' the narrative restrictions given the draw's parameters, over standard
#' normal shocks of the restricted periods (estimated from 1,000 simulated
#' sets of shocks), and resampled by these weights; the effective sample
#' size reports the loss.
#'
#' A `0` in `restrictions` sets a response to zero, at any horizon, and a `0`
#' in `restrictions_structural` a coefficient of the structural matrix.  The
#' restricted shocks are drawn in decreasing order of their number of zeros
#' (over horizons and both arrays): the column of `Q` of the j-th is drawn
#' uniformly on the unit sphere of the columns orthogonal to the j - 1 drawn
#' before it and meeting its zeros, so it can have at most N - j zeros for N
#' variables (an error otherwise), and the sign restrictions are checked as
#' above.  These draws do not follow the posterior of the structural
#' parameters restricted to the zeros, so each is weighted by the ratio of
#' the volume elements of the two (Arias, Rubio-Ramirez and Waggoner 2018),
#' computed in closed form: the square root of the determinant of the Gram
#' matrix of the zeros' gradients in the structural parameters over the
#' product, shock by shock, of the volumes the zeros leave to the sphere the
#' column is drawn on.  The draws are resampled by their weights; the
#' effective sample size reports the loss.
#'
#' With `parallel = TRUE` the posterior draws are split into one block per
#' worker of the user's [future::plan()] and identified through
#' [future.apply::future_lapply()], each block with its own L'Ecuyer-CMRG
#' random stream, so the results depend on the seed and the number of
#' workers but not on where the blocks run.
#'
#' quend names this function `impulse_responses()` rather than `irf()`: the
#' packages 'vars' and 'BVAR' each export a generic `irf()`, and a third one
#' would mask theirs for users who load them together.  Their argument names
#' `n.ahead`, `impulse` and `ci` are refused with a message naming quend's
#' `horizon`, `shock` and `probability`.
#'
#' @param object A model from [estimate_bvar()].
#' @param horizon The last horizon; responses are computed for horizons 0
#'   (impact) to `horizon`.
#' @param shock,response Names of the shocks and of the responding variables
#'   to keep; all by default.  Shocks are named after the variables.  With
#'   recursive or no identification only the responses to the chosen shocks
#'   are computed, so that a few shocks of a large model take little time
#'   and memory.
#' @param identification `"cholesky"` for recursively identified orthogonal
#'   shocks, `"none"` for the reduced-form errors.
#' @param ordering The order of the variables for the Cholesky factor: all
#'   variable names, or the names of the variables to put first, the others
#'   following in the order of the data; by default the order of the data.
#' @param shock_size `"sd"` for shocks of one standard deviation, `"unit"` for
#'   shocks that move their own variable by one unit on impact.
#' @param volatility The volatility level a standard deviation is measured
#'   at under stochastic volatility: `"mean"` or `"last"` (see Details).
#' @param probability Coverage of the central credible bands, one or more
#'   (for example `c(0.68, 0.9)`), used by [summary()] and [plot()].
#' @param cumulative `FALSE`, `TRUE` to accumulate the responses of all
#'   variables over the horizons, or the names of the responding variables
#'   to accumulate (those in differences), the others staying as they are.
#' @param restrictions,restrictions_structural Sign and zero restrictions on the
#'   responses (responses x shocks x horizons) and on the structural matrix
#'   (variables x shocks) for `identification = "sign"` (see Details).
#' @param narrative Narrative restrictions on the signs of shocks in given
#'   periods and on their contributions to the unexpected changes of
#'   variables, a data frame (see Details).
#' @param max_tries The number of rotations tried per posterior draw before
#'   it is given up.
#' @param parallel Whether to identify blocks of posterior draws through
#'   the 'future' framework.
#' @param ... Not used.
#' @return An object of class `quend_irf`: a list with `responses`, an array
#'   of responses x shocks x horizons (`"0"`, `"1"`, ...) x draws, and the
#'   settings `identification`, `ordering`, `shock_size`, `volatility`,
#'   `probability` and `cumulative` (the names of the accumulated responses,
#'   `NULL` for none).  With sign restrictions also `impact`, the impact
#'   responses of all restricted shocks (variables x shocks x draws), and
#'   `identified`: `acceptance` (accepted rotations per rotation tried),
#'   `ess` (effective sample size of the weighted draws), `failed` (share of
#'   posterior draws without an accepted rotation) and `draws` (the posterior
#'   draw behind each identified draw).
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
#'
#' # Output growth accumulated to the response of (log) output, with 68 and
#' # 90 percent bands.
#' ir_level <- impulse_responses(fit, horizon = 12, shock = "FEDFUNDS",
#'                               probability = c(0.68, 0.9), cumulative = "GDPC1")
#' head(summary(ir_level))
#' plot(ir_level)
#'
#' # A monetary policy shock: the rate up, prices and output down for two quarters.
#' restrictions <- array(NA, c(3, 3, 2),
#'                       dimnames = list(c("GDPC1", "CPIAUCSL", "FEDFUNDS"),
#'                                       c("policy", "other 1", "other 2"), NULL))
#' restrictions["FEDFUNDS", "policy", ] <- 1
#' restrictions[c("GDPC1", "CPIAUCSL"), "policy", ] <- -1
#' ir_sign <- impulse_responses(fit, horizon = 12, identification = "sign",
#'                              restrictions = restrictions)
#' ir_sign
#'
#' # The same shock leaving output unchanged on impact.
#' restrictions["GDPC1", "policy", ] <- c(0, NA)
#' impulse_responses(fit, horizon = 12, identification = "sign", restrictions = restrictions)
impulse_responses <- function(object, horizon = 20, shock = NULL, response = NULL,
                              identification = c("cholesky", "none", "sign"), ordering = NULL,
                              shock_size = c("sd", "unit"), volatility = c("mean", "last"),
                              probability = 0.68, cumulative = FALSE, restrictions = NULL,
                              restrictions_structural = NULL, narrative = NULL,
                              max_tries = 1000, parallel = FALSE, ...) {
  check_model(object)
  check_dots_empty(..., .renamed = c("n.ahead", "impulse", "ci"), .fun = "impulse_responses")
  horizon <- check_whole(horizon, min = 0)
  N <- nrow(object$Y)
  identification <- match.arg(identification)
  shock_size <- match.arg(shock_size)
  volatility <- match.arg(volatility)
  check_probabilities(probability)
  check_restrictions_use(identification, restrictions, restrictions_structural, narrative,
                         ordering)
  extra <- NULL
  if (identification == "sign") {
    if (shock_size != "sd") {
      stop("`shock_size` must be \"sd\" with sign restrictions, not \"unit\".", call. = FALSE)
    }
    check_memory(8 * 2 * N^2 * (horizon + 1) * dim(object$posterior$A)[3],
                 "the responses of every draw", "Choose a shorter `horizon`")
    identified <- identify_by_restrictions(object, restrictions, restrictions_structural,
                                           narrative, horizon, max_tries, parallel = parallel)
    shock <- check_names(shock, identified$shocks, what = "shock")
    response <- check_names(response, rownames(object$Y))
    scale <- sqrt(volatility_level(object, volatility)[identified$draws])
    responses <- identified$responses[response, shock, , , drop = FALSE] *
      rep(scale, each = length(response) * length(shock) * (horizon + 1))
    extra <- list(impact = identified$impact * rep(scale, each = prod(dim(identified$impact)[1:2])),
                  identified = identified[c("acceptance", "ess", "failed", "draws")])
    ordering <- NULL
  } else {
    # The names of the shocks and the ordering do not depend on the draws.
    first <- posterior_draws_of(object, 1)
    identified <- structural_matrices(first, identification, ordering, shock_size, volatility)
    shock <- check_names(shock, identified$shocks, what = "shock")
    response <- check_names(response, rownames(object$Y))
    ordering <- identified$ordering
    S <- dim(object$posterior$A)[3]
    # The responses of every draw, twice when all shocks are taken at once.
    check_memory(8 * length(response) * length(shock) * (horizon + 1) * as.double(S) *
                   (1 + (length(shock) == N)),
                 "the responses of every draw",
                 "Choose a shorter `horizon`, fewer shocks (`shock`) or fewer responses (`response`)")
    # Draws are taken a block at a time, with the structural matrices, the
    # responses of every shock when all are asked for and the results.
    per_draw <- 8 * (dim(object$posterior$A)[2] * N + 3 * N^2 +
                       N * length(shock) * (horizon + 1) * (1 + (length(shock) == N)))
    responses <- NULL
    for (draws in draw_blocks(object, per_draw)) {
      block <- posterior_draws_of(object, draws)
      by_draw <- if (length(shock) == N) {
        identified <- structural_matrices(block, identification, ordering, shock_size,
                                          volatility)
        responses_by_draw(block, identified, horizon)[response, shock, , , drop = FALSE]
      } else {
        shock_responses_by_draw(block, horizon, shock, identification, ordering, shock_size,
                                volatility)[response, , , , drop = FALSE]
      }
      if (length(draws) == S) {
        responses <- by_draw
      } else {
        if (is.null(responses)) {
          responses <- array(0, c(dim(by_draw)[1:3], S), dimnames = dimnames(by_draw))
        }
        responses[, , , draws] <- by_draw
      }
    }
  }
  cumulative <- if (isTRUE(cumulative)) response else if (isFALSE(cumulative)) NULL else
    check_names(cumulative, response, where = "among the responses")
  if (length(cumulative) > 0) {
    # Running sums over the horizons (the third dimension), in place.
    rows <- match(cumulative, response)
    for (h in seq_len(horizon)) {
      responses[rows, , h + 1, ] <- responses[rows, , h + 1, , drop = FALSE] +
        responses[rows, , h, , drop = FALSE]
    }
  }
  structure(c(list(responses = responses, identification = identification,
                   ordering = ordering, shock_size = shock_size,
                   volatility = if (isTRUE(object$settings$stochastic_volatility)) volatility,
                   probability = probability, cumulative = cumulative), extra),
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

# Impulse responses of every draw to the shocks `shock` only (names among
# the shocks of structural_matrices(), in `ordering` for recursive shocks), as
# responses_by_draw() gives them for all shocks, computed natively: the
# impact columns of the chosen shocks from the leading columns of the
# Cholesky factor of each draw's correlation matrix (accurate whatever the
# units of the series, see structural_matrices()), carried through the lag
# matrices in one pass over them per horizon, so that a few shocks of a large
# model cost neither the N x N responses of every shock nor a full
# factorisation of every Sigma_s.
shock_responses_by_draw <- function(object, horizon, shock, identification, ordering,
                                    shock_size, volatility) {
  variables <- rownames(object$Y)
  post <- object$posterior
  recursive <- identification == "cholesky"
  level <- if (recursive && shock_size == "sd") {
    sqrt(volatility_level(object, volatility))
  } else rep(1, dim(post$A)[3])
  positions <- if (recursive) match(ordering, variables) else seq_along(variables)
  out <- shock_responses_native(post$Sigma, post$A, positions,
                                match(shock, variables[positions]), level, horizon,
                                object$lags, recursive, shock_size == "unit")
  dimnames(out) <- list(response = variables, shock = shock,
                        horizon = as.character(0:horizon), draw = NULL)
  out
}

# The companion's responses of every draw computed for the variables divided
# by their error standard deviations (`identified$scale`, N x S), so that
# series of very different magnitudes (1e12 next to 1e-8) do not make the
# structural matrices numerically singular.  With D_s the diagonal of the
# scales, the standardised system has the lag matrices D_s^-1 A_l D_s and the
# structural matrix B_s D_s, and its responses are D_s^-1 times those of the
# data: the same shares of forecast error variance, the responses up to the
# scale of each responding variable.
standardised_responses <- function(object, identified, horizon, A = object$posterior$A) {
  scale <- identified$scale
  N <- nrow(scale)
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
  scale <- error_scales(Sigma)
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
    own <- slice_diagonals(inverse_factors)
    B <- B / as.vector(own[rep(seq_len(N), N), , drop = FALSE])
  } else if (!is.null(volatility)) {
    B <- B / rep(sqrt(volatility_level(object, volatility)), each = N * N)
  }
  dimnames(B) <- list(ordering, variables, NULL)
  list(B = B, shocks = ordering, ordering = ordering, scale = scale)
}

# The diagonals of the slices of an N x N x S array, in the columns of an
# N x S matrix.
slice_diagonals <- function(x) {
  N <- dim(x)[1]
  S <- dim(x)[3]
  matrix(x[cbind(rep(seq_len(N), S), rep(seq_len(N), S), rep(seq_len(S), each = N))], N, S)
}

# The error standard deviations of every draw of the covariance matrices
# (N x N x S): sqrt(diag(Sigma_s)) in the columns of an N x S matrix.
error_scales <- function(Sigma) sqrt(slice_diagonals(Sigma))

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
#' @param identification,restrictions,restrictions_structural,narrative,max_tries,parallel
#'   The identification of the shocks: `"cholesky"` (recursive, in
#'   `ordering`) or `"sign"` with restrictions, as in [impulse_responses()].
#'   Under sign restrictions the shocks left free are reported together as
#'   `"unidentified"`.
#' @return An object of class `quend_fevd`: a list with `shares`, an N x N x
#'   (`horizon` + 1) array of posterior mean shares in percent (element
#'   `[i, j, h + 1]` is the share of variable i's error at horizon h due to
#'   the shock of variable j; the shares of a variable sum to 100 at every
#'   horizon), `share_draws`, the shares of every draw (a fourth dimension),
#'   `draws`, the number of posterior draws, `ordering`, `probability`,
#'   `identification` and, under sign restrictions, `identified` as in
#'   [impulse_responses()].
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
variance_decomposition <- function(object, horizon = 12, ordering = NULL, probability = 0.68,
                                   identification = c("cholesky", "sign"), restrictions = NULL,
                                   restrictions_structural = NULL, narrative = NULL,
                                   max_tries = 1000, parallel = FALSE) {
  check_model(object)
  horizon <- check_whole(horizon, min = 0)
  check_memory(8 * 3 * nrow(object$Y)^2 * (horizon + 1) * dim(object$posterior$A)[3],
               "the decompositions of every draw", "Choose a shorter `horizon`")
  check_probability(probability)
  identification <- match.arg(identification)
  # Recursive shocks are taken a block of draws at a time (one block for a
  # fit in memory); sign restrictions resample among all draws at once.
  blocks <- if (identification == "sign") list(NULL) else
    draw_blocks(object, 8 * (dim(object$posterior$A)[2] * nrow(object$Y) +
                               5 * nrow(object$Y)^2 * (horizon + 1)))
  by_draw <- NULL
  for (draws in blocks) {
    block <- if (is.null(draws)) object else posterior_draws_of(object, draws)
    structural <- identified_structure(block, identification, ordering, restrictions,
                                       restrictions_structural, narrative, max_tries, parallel)
    # The shares do not depend on the units of the responses.
    by_draw <- c(by_draw, felmor::felmor_fevd_homosk(
      standardised_responses(block, structural, horizon, structural$A)))
  }
  B <- structural$B
  variables <- rownames(object$Y)
  N <- length(variables)
  share_draws <- array(unlist(by_draw, use.names = FALSE),
                       c(N, N, horizon + 1, length(by_draw)),
                       dimnames = list(variable = variables, shock = rownames(B),
                                       horizon = as.character(0:horizon), draw = NULL))
  share_draws <- combine_unidentified(share_draws)
  structure(list(shares = rowMeans(share_draws, dims = 3), share_draws = share_draws,
                 draws = length(by_draw),
                 ordering = if (identification == "cholesky") rownames(B),
                 probability = probability, identification = identification,
                 identified = structural$identified),
            class = "quend_fevd")
}

# The structural matrices (B, N x N x draws), autoregressive draws (A) and
# error standard deviations (`scale`, N x draws) of recursive or sign
# identification; for sign identification the draws
# with an accepted rotation (resampled by their weights), the restricted
# shocks followed by "unidentified" ones, and the acceptance figures in
# `identified`.
identified_structure <- function(object, identification, ordering, restrictions,
                                 restrictions_structural, narrative, max_tries, parallel) {
  check_restrictions_use(identification, restrictions, restrictions_structural, narrative,
                         ordering)
  if (identification != "sign") {
    recursive <- structural_matrices(object, identification, ordering, volatility = NULL)
    return(list(B = recursive$B, A = object$posterior$A, scale = recursive$scale,
                identified = NULL))
  }
  identified <- identify_by_restrictions(object, restrictions, restrictions_structural,
                                         narrative, 0, max_tries, parallel = parallel)
  list(B = completed_structural_matrices(object, identified),
       A = object$posterior$A[, , identified$draws, drop = FALSE],
       scale = error_scales(object$posterior$Sigma[, , identified$draws, drop = FALSE]),
       identified = identified[c("acceptance", "ess", "failed", "draws")])
}

# Restrictions belong to sign identification, orderings to recursive ones.
check_restrictions_use <- function(identification, restrictions, restrictions_structural,
                                   narrative, ordering) {
  if (identification == "sign") {
    if (!is.null(ordering)) {
      stop("`ordering` must be NULL with sign restrictions.", call. = FALSE)
    }
  } else if (!is.null(restrictions) || !is.null(restrictions_structural) ||
             !is.null(narrative)) {
    stop(sprintf(paste0("`restrictions`, `restrictions_structural` and `narrative` must be ",
                        "NULL unless `identification = \"sign\"`, not with \"%s\"."),
                 identification), call. = FALSE)
  }
}
