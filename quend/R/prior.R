#' Normal-inverse-Wishart prior for a VAR
#'
#' Builds a Minnesota-style normal-inverse-Wishart prior for the VAR
#' `y_t = A x_t + e_t`, where `x_t` stacks the `lags` lags of all variables
#' (lag 1 first) and a constant.  Given `Sigma`, the prior of `A` is
#' matrix-normal with mean `A` and column covariance `V` (so the prior
#' covariance of `vec(A)` is `V %x% Sigma`); `Sigma` is inverse-Wishart with
#' scale `S` and `nu` degrees of freedom.
#'
#' The prior mean of each variable's own first lag is `own_lag_mean` (0 for
#' data transformed to stationarity, 1 for a random-walk prior on series in
#' levels), all other coefficients 0.  `V` is diagonal: the coefficient of
#' variable `j` at lag `l` gets `shrinkage^2 / (l^lag_decay * s_j^2)`, where
#' `s_j^2` is the residual variance of an autoregression of order `lags` of
#' variable `j` (with a constant and the exogenous variables); the constant
#' gets `constant_variance` and each exogenous variable `exogenous_variance`,
#' a loose prior centred on 0.  `S` is `diag(s^2) * (nu - N - 1)`, so that
#' the prior mean of `Sigma` is `diag(s^2)`.
#'
#' With `shrinkage = "auto"` (and optionally `lag_decay = "auto"`) the
#' values are chosen by maximising the marginal likelihood of the model with
#' homoskedastic normal errors, which has a closed form (see
#' [marginal_likelihood()]), over `shrinkage` in `[1e-4, 10]` and
#' `lag_decay` in `[0, 6]`.  The prior then reports the chosen values and the
#' log marginal likelihood at them; it is computed on the estimation sample,
#' the observations after the first `lags`.
#'
#' `sv_a` and `sv_s` set the prior of the common stochastic volatility.  The
#' log-volatility is `log(sigma2_t) = omega * htilde_t`, where `htilde` is an
#' autoregression of order one with unit innovations started from
#' `htilde_0 ~ N(0, 1)` and coefficient `rho`, flat on `(-1, 1)`; in the
#' centred parameterisation the same model is written for
#' `h_t = omega * htilde_t`, whose innovation variance is
#' `sigma2v = omega^2`.  The volatility scale `omega` is normal with mean 0
#' and variance `sigma2_omega`, which is gamma with shape `sv_a` and scale
#' `s_`, itself inverted-gamma-2 with scale `sv_s` and 3 degrees of freedom
#' (`s_ = sv_s / chi2(3)`).  Small `sv_s` shrinks the volatility toward a
#' constant.
#'
#' `df_shape` and `df_scale` set the prior of the degrees of freedom `nu` of
#' Student-t errors: `nu - 2` has the Lomax (Pareto type II) density
#' `(a / b) (1 + (nu - 2) / b)^-(a + 1)` with shape `a = df_shape` and scale
#' `b = df_scale`.  The default `a = b = 1` is the density `(nu - 1)^-2` on
#' `nu > 2`, whose median is 3 and which puts probability 1/9 above 10;
#' the prior median of `nu` is `2 + b * (2^(1 / a) - 1)`, so a larger
#' `df_scale` leans toward lighter tails.  Given `nu`, the latent scales
#' `lambda_t` are inverse-gamma with shape `nu / 2` and scale `(nu - 2) / 2`.
#'
#' @param data Data as in [estimate_bvar()]: a numeric matrix, data frame,
#'   `ts`, `xts` or `zoo` series with observations in rows.
#' @param lags The number of lags.
#' @param shrinkage Overall tightness of the coefficients, or `"auto"` to
#'   choose it by the marginal likelihood.
#' @param lag_decay Rate at which the prior variance shrinks with the lag, a
#'   non-negative number, or `"auto"` to choose it by the marginal likelihood.
#' @param own_lag_mean Prior mean of the own first lag: one number, or one per
#'   variable.
#' @param constant_variance Prior variance factor of the constant.
#' @param nu Degrees of freedom of the inverse-Wishart prior; at least
#'   `N + 2` so that the prior mean of `Sigma` exists.
#' @param sv_a,sv_s Shape of the gamma prior of `sigma2_omega` and scale of
#'   the inverted-gamma-2 prior of its scale `s_` (see Details).
#' @param df_shape,df_scale Shape and scale of the prior of the degrees of
#'   freedom (see Details).
#' @param exogenous `NULL`, or the exogenous variables of the model, aligned
#'   with `data` as in [estimate_bvar()].
#' @param exogenous_variance Prior variance factor of the coefficients of the
#'   exogenous variables: one number, or one per exogenous variable.
#' @return A list of class `quend_prior` with elements `A`, `V`, `S`, `nu`,
#'   `sv_a`, `sv_s`, `df_shape`, `df_scale`, `log_ml` (the log marginal
#'   likelihood when a value was chosen, else `NULL`) and the settings used
#'   (`settings$chosen` names the values chosen by the marginal likelihood).
#' @export
#' @examples
#' prior <- niw_prior(us_macro[, 1:3], lags = 2)
#' prior$A
#' diag(prior$V)
#'
#' # Shrinkage chosen by the marginal likelihood.
#' niw_prior(us_macro[, 1:3], lags = 2, shrinkage = "auto")
niw_prior <- function(data, lags = 4, shrinkage = 0.2, lag_decay = 2, own_lag_mean = 0,
                      constant_variance = 100, nu = NULL, sv_a = 1, sv_s = 0.1,
                      df_shape = 1, df_scale = 1, exogenous = NULL,
                      exogenous_variance = 100) {
  inputs <- inputs_in_date_order(data, exogenous)
  given <- inputs$data
  exogenous <- inputs$exogenous
  data <- as_data_matrix(given)
  check_variation(data)
  exogenous <- align_exogenous(exogenous, given, colnames(data))
  check_whole(lags, min = 1)
  chosen <- c(shrinkage = check_number_or_auto(shrinkage, positive = TRUE),
              lag_decay = check_number_or_auto(lag_decay))
  if (isTRUE(chosen[["lag_decay"]] < 0)) {
    stop(sprintf(paste0("`lag_decay` must be a non-negative number or \"auto\", not %s: ",
                        "the prior variance must not grow with the lag."), format(lag_decay)),
         call. = FALSE)
  }
  check_number(constant_variance, positive = TRUE)
  check_number(sv_a, positive = TRUE)
  check_number(sv_s, positive = TRUE)
  check_number(df_shape, positive = TRUE)
  check_number(df_scale, positive = TRUE)
  N <- ncol(data)
  m <- NCOL(exogenous) * !is.null(exogenous)
  if (!(is.numeric(exogenous_variance) && length(exogenous_variance) %in% c(1, m) &&
        all(is.finite(exogenous_variance)) && all(exogenous_variance > 0))) {
    stop(sprintf("`exogenous_variance` must be one positive number or %d, one per exogenous variable.",
                 m), call. = FALSE)
  }
  if (!(is.numeric(own_lag_mean) && length(own_lag_mean) %in% c(1, N) &&
        all(is.finite(own_lag_mean)))) {
    stop(sprintf("`own_lag_mean` must be one number or %d numbers, one per variable.", N),
         call. = FALSE)
  }
  if (is.null(nu)) nu <- N + 2
  check_number(nu)
  if (nu <= N + 1) {
    stop(sprintf("`nu` must be greater than N + 1 = %d, not %s.", N + 1, format(nu)),
         call. = FALSE)
  }
  if (nrow(data) <= lags + 1) {
    stop(sprintf("`data` must have more than `lags` + 1 = %d rows, not %d.", lags + 1,
                 nrow(data)), call. = FALSE)
  }

  K <- N * lags + 1 + m
  s2 <- vapply(seq_len(N), function(j) ar_residual_variance(data[, j], lags, exogenous),
               numeric(1))
  names_x <- c(regressor_names(colnames(data), lags), colnames(exogenous))

  A <- matrix(0, N, K, dimnames = list(colnames(data), names_x))
  A[, seq_len(N)] <- diag(rep_len(own_lag_mean, N), N)
  # The diagonal of V.
  variances <- function(shrinkage, lag_decay) {
    c(as.vector(outer(1 / s2, seq_len(lags)^lag_decay, function(a, b) a / b)) * shrinkage^2,
      constant_variance, rep_len(exogenous_variance, m))
  }
  S <- diag(s2 * (nu - N - 1), N)
  dimnames(S) <- list(colnames(data), colnames(data))

  log_ml <- NULL
  free <- is.na(chosen)
  if (any(free)) {
    best <- maximise_marginal_likelihood(var_matrices(data, lags, exogenous), A, variances,
                                         S, nu, chosen)
    chosen <- best$values
    log_ml <- best$log_ml
  }
  diagonal <- variances(chosen[["shrinkage"]], chosen[["lag_decay"]])
  if (!all(is.finite(diagonal) & diagonal > 0)) {
    stop(sprintf(paste0("`shrinkage` (%s) and `lag_decay` (%s) must give finite positive prior ",
                        "variances; choose smaller values."),
                 format(chosen[["shrinkage"]]), format(chosen[["lag_decay"]])), call. = FALSE)
  }
  V <- diag(diagonal, K)
  dimnames(V) <- list(names_x, names_x)

  structure(list(A = A, V = V, S = S, nu = nu, sv_a = sv_a, sv_s = sv_s,
                 df_shape = df_shape, df_scale = df_scale, log_ml = log_ml,
                 settings = list(lags = lags, shrinkage = chosen[["shrinkage"]],
                                 lag_decay = chosen[["lag_decay"]],
                                 own_lag_mean = own_lag_mean,
                                 constant_variance = constant_variance,
                                 exogenous = colnames(exogenous),
                                 exogenous_variance = exogenous_variance,
                                 chosen = names(chosen)[free])),
            class = "quend_prior")
}

#' @export
print.quend_prior <- function(x, ...) {
  st <- x$settings
  N <- nrow(x$A)
  cat(sprintf("Normal-inverse-Wishart prior for %d variables, %d lags%s
", N, st$lags,
              if (length(st$exogenous) > 0) {
                sprintf(" and %d exogenous variables", length(st$exogenous))
              } else ""))
  by_ml <- function(name) if (name %in% st$chosen) " (chosen by marginal likelihood)" else ""
  cat(sprintf("  shrinkage %.4g%s, lag decay %.4g%s
", st$shrinkage, by_ml("shrinkage"),
              st$lag_decay, by_ml("lag_decay")))
  cat(sprintf("  constant variance %s, inverse-Wishart degrees of freedom %s
",
              format(st$constant_variance), format(x$nu)))
  if (!is.null(x$log_ml)) cat(sprintf("  log marginal likelihood %.2f
", x$log_ml))
  invisible(x)
}

# Residual variance of an autoregression of order p with a constant and the
# exogenous variables.
ar_residual_variance <- function(y, p, exogenous = NULL) {
  X <- cbind(1, stats::embed(y, p + 1)[, -1, drop = FALSE],
             exogenous[-seq_len(p), , drop = FALSE])
  z <- y[-seq_len(p)]
  fit <- stats::lm.fit(X, z)
  v <- sum(fit$residuals^2) / max(length(z) - ncol(X), 1)
  if (!is.finite(v) || v <= 0) v <- max(stats::var(y), 1e-8)
  v
}

regressor_names <- function(variables, lags) {
  c(paste0(rep(variables, lags), ".l", rep(seq_len(lags), each = length(variables))), "const")
}
