#' Marginal likelihood of a VAR with a normal-inverse-Wishart prior
#'
#' The log density of the data `Y` given the regressors `X` with the
#' coefficients and the error covariance integrated out, for the model with
#' homoskedastic normal errors `y_t = A x_t + e_t`, `e_t ~ N(0, Sigma)`,
#' `A | Sigma` matrix normal with mean `A0` and column covariance `V`, and
#' `Sigma` inverse Wishart with scale `S` and `nu` degrees of freedom.  With
#' `Vp = (V^-1 + X X')^-1`, `Ap = (A0 V^-1 + Y X') Vp` and
#' `Sp = S + Y Y' + A0 V^-1 A0' - Ap Vp^-1 Ap'`, it is
#'
#' `log p(Y) = -N T / 2 log(pi) + log Gamma_N((nu + T) / 2) - log Gamma_N(nu / 2)
#'   - N / 2 log(|V| / |Vp|) + nu / 2 log|S| - (nu + T) / 2 log|Sp|`,
#'
#' `Gamma_N` the multivariate gamma function.  [niw_prior()] maximises it to
#' choose the shrinkage.
#'
#' The likelihood conditions on the first observations, which serve as
#' lags.  To compare lag lengths, compute it on the same observations for
#' every lag length: give each the same `presample`, at least the largest
#' number of lags.
#'
#' @param x A model from [estimate_bvar()] with homoskedastic normal errors
#'   (its data, regressors and prior are used), or data as in
#'   [estimate_bvar()].
#' @param lags The number of lags (when `x` is data).
#' @param prior A prior from [niw_prior()], or a list of its arguments, as in
#'   [estimate_bvar()] (when `x` is data).
#' @param exogenous Exogenous variables, as in [estimate_bvar()] (when `x` is
#'   data).
#' @param presample The number of first observations that only serve as
#'   lags; at least `lags` (when `x` is data).
#' @return The log marginal likelihood, a number.
#' @export
#' @examples
#' y <- us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")]
#' # Lag lengths compared on the same observations.
#' sapply(1:4, function(p) marginal_likelihood(y, lags = p, presample = 4))
#'
#' fit <- estimate_bvar(y, lags = 2, stochastic_volatility = FALSE, student_t = FALSE,
#'                      draws = 100, burn_in = 100, show_progress = FALSE)
#' marginal_likelihood(fit)
marginal_likelihood <- function(x, lags = 4, prior = NULL, exogenous = NULL,
                                presample = lags) {
  if (inherits(x, "quend_bvar")) {
    if (x$settings$stochastic_volatility || x$settings$student_t) {
      stop(paste0("`x` must be a model with homoskedastic normal errors: the marginal ",
                  "likelihood has a closed form only for them.\nGive the data instead ",
                  "to get it for the homoskedastic normal model."), call. = FALSE)
    }
    return(niw_log_ml(cross_products(x$Y, x$X), x$prior$A, x$prior$V, x$prior$S,
                      x$prior$nu))
  }
  lags <- check_whole(lags, min = 1)
  presample <- check_whole(presample, min = lags)
  inputs <- inputs_in_date_order(x, exogenous)
  given <- inputs$data
  exogenous <- inputs$exogenous
  data <- as_data_matrix(given)
  if (nrow(data) <= presample + 1) {
    stop(sprintf("`x` must have more than `presample` + 1 = %d rows, not %d.",
                 presample + 1, nrow(data)), call. = FALSE)
  }
  exogenous <- align_exogenous(exogenous, given, colnames(data))
  built <- is.null(prior) || (is.list(prior) && !inherits(prior, "quend_prior"))
  if (built) prior <- do.call(niw_prior, c(list(given, lags, exogenous = exogenous), prior))
  matrices <- var_matrices(data, lags, exogenous)
  if (!inherits(prior, "quend_prior") ||
      !identical(colnames(prior$A), rownames(matrices$X))) {
    stop("`prior` must be made by `niw_prior()` for the same variables, `lags` and exogenous variables.",
         call. = FALSE)
  }
  if (!built) check_prior(prior, nrow(matrices$Y), nrow(matrices$X))
  kept <- seq.int(presample - lags + 1, ncol(matrices$Y))
  niw_log_ml(cross_products(matrices$Y[, kept, drop = FALSE],
                            matrices$X[, kept, drop = FALSE]),
             prior$A, prior$V, prior$S, prior$nu)
}

# The sums of cross-products that the marginal likelihood needs, with the
# sample itself for the residuals.
cross_products <- function(Y, X) {
  list(XX = tcrossprod(X), XY = tcrossprod(X, Y), Y = Y, X = X, N = nrow(Y), T = ncol(Y))
}

# The log marginal likelihood from the cross-products; V is a matrix or the
# vector of its diagonal.  Sp is formed as S plus the sums of squares of the
# residuals and of the departures from the prior mean, which are positive
# semi-definite term by term: the textbook difference S + Y Y' + ... - Ap
# Vp^-1 Ap' loses all its digits to cancellation when the data explode or
# the series differ in size by many orders of magnitude.  For the same reason
# every factorisation is taken of the matrix scaled to a unit diagonal.
niw_log_ml <- function(cross, A0, V, S, nu) {
  N <- cross$N
  T <- cross$T
  if (is.matrix(V)) {
    V_chol <- chol(V)
    V_inv <- chol2inv(V_chol)
    log_det_V <- 2 * sum(log(diag(V_chol)))
  } else {
    V_inv <- diag(1 / V, length(V))
    log_det_V <- sum(log(V))
  }
  B0 <- t(A0)
  precision <- V_inv + cross$XX
  d <- sqrt(diag(precision))
  L <- chol(precision / outer(d, d))
  rhs <- V_inv %*% B0 + cross$XY
  B_post <- backsolve(L, forwardsolve(t(L), rhs / d)) / d
  E <- cross$Y - crossprod(B_post, cross$X)
  departure <- B_post - B0
  S_post <- S + tcrossprod(E) + crossprod(departure, V_inv %*% departure)
  log_det_precision <- 2 * sum(log(diag(L))) + 2 * sum(log(d))
  -N * T / 2 * log(pi) + log_multigamma(N, (nu + T) / 2) - log_multigamma(N, nu / 2) -
    N / 2 * (log_det_V + log_det_precision) + nu / 2 * log_det_scaled(S) -
    (nu + T) / 2 * log_det_scaled(S_post)
}

# log|M| of a symmetric positive definite M through the factor of M scaled to
# a unit diagonal.
log_det_scaled <- function(M) {
  d <- sqrt(diag(M))
  2 * sum(log(diag(chol((M + t(M)) / 2 / outer(d, d))))) + 2 * sum(log(d))
}

log_multigamma <- function(N, a) {
  N * (N - 1) / 4 * log(pi) + sum(lgamma(a + (1 - seq_len(N)) / 2))
}

# The log marginal likelihood with dummy observations as prior information:
# log p(Y, Y_d) - log p(Y_d) under the prior without them, which equals the
# marginal likelihood of Y under the prior with the dummies absorbed.  `v` is
# the diagonal of V.
dummy_log_ml <- function(cross, dummies, A0, v, S, nu) {
  if (ncol(dummies$Y) == 0) return(niw_log_ml(cross, A0, v, S, nu))
  dummy_cross <- cross_products(dummies$Y, dummies$X)
  augmented <- list(XX = cross$XX + dummy_cross$XX, XY = cross$XY + dummy_cross$XY,
                    Y = cbind(cross$Y, dummies$Y), X = cbind(cross$X, dummies$X), N = cross$N,
                    T = cross$T + dummy_cross$T)
  niw_log_ml(augmented, A0, v, S, nu) - niw_log_ml(dummy_cross, A0, v, S, nu)
}

# The search scale and range of each hyper-parameter: the shrinkage and the
# dummy weights on the log scale, the lag decay as it is.
search_ranges <- data.frame(
  row.names = c("shrinkage", "lag_decay", "sum_of_coefficients", "initial_observation"),
  log = c(TRUE, FALSE, TRUE, TRUE), start = c(log(0.2), 2, 0, 0),
  lower = c(log(1e-4), 0, log(1e-3), log(1e-3)), upper = c(log(10), 6, log(1e3), log(1e3)))

# Maximises `log_target(values)` over the `free` entries of `values`
# (shrinkage, lag decay and the dummy weights), jointly, on the search scale
# of `search_ranges`.
maximise_marginal_likelihood <- function(log_target, values, free) {
  ranges <- search_ranges[names(values)[free], , drop = FALSE]
  fill <- function(theta) {
    v <- values
    v[free] <- ifelse(ranges$log, exp(theta), theta)
    v
  }
  objective <- function(theta) -log_target(fill(theta))
  if (sum(free) == 1) {
    best <- stats::optimize(objective, c(ranges$lower, ranges$upper), tol = 1e-5)
    theta <- best$minimum
  } else {
    best <- stats::optim(ranges$start, objective, method = "L-BFGS-B", lower = ranges$lower,
                         upper = ranges$upper)
    theta <- best$par
  }
  at_bound <- abs(theta - ranges$lower) < 1e-3 | abs(theta - ranges$upper) < 1e-3
  if (any(at_bound)) {
    warning(sprintf("The marginal likelihood is highest at the bound of the search for %s.",
                    paste(rownames(ranges)[at_bound], collapse = " and ")), call. = FALSE)
  }
  list(values = fill(theta))
}

# The random-walk proposal of the sampled hyper-parameters on the log scale
# and the normal approximation of their posterior that screens its moves:
# the negative Hessian Q of the log posterior of the log hyper-parameters
# (marginal likelihood, hyper-prior and Jacobian) at `values`, the curvature
# of the homoskedastic model, which the weighted models share closely enough;
# directions where the posterior is not curved get the precision 4 (a step
# of 0.5).  The proposal is the lower Cholesky factor of 2.38^2 / d times
# Q^-1; the approximation has precision Q and its mode one Newton step from
# `values` (the maximum on the original scale), where the Jacobian moves it.
hyper_proposal <- function(log_target, values, sampled) {
  objective <- function(theta) {
    v <- values
    v[sampled] <- exp(theta)
    log_target(v) + sum(theta)
  }
  at <- log(values[sampled])
  H <- stats::optimHess(at, objective)
  decomposition <- eigen(-(H + t(H)) / 2, symmetric = TRUE)
  curvatures <- pmax(decomposition$values, 4)
  covariance <- decomposition$vectors %*% (t(decomposition$vectors) / curvatures)
  precision <- decomposition$vectors %*% (t(decomposition$vectors) * curvatures)
  gradient <- vapply(seq_along(at), function(k) {
    e <- replace(numeric(length(at)), k, 1e-4)
    (objective(at + e) - objective(at - e)) / 2e-4
  }, numeric(1))
  step <- drop(covariance %*% gradient)
  list(proposal = unname(t(chol(2.38^2 / length(sampled) * covariance))),
       surrogate_mode = unname(at + if (all(is.finite(step))) step else 0),
       surrogate_precision = unname((precision + t(precision)) / 2))
}
