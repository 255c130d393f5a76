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
#' variable `j`; the constant gets `constant_variance`.  `S` is
#' `diag(s^2) * (nu - N - 1)`, so that the prior mean of `Sigma` is
#' `diag(s^2)`.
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
#' @param data A numeric matrix or `ts` with observations in rows.
#' @param lags The number of lags.
#' @param shrinkage Overall tightness of the coefficients.
#' @param lag_decay Rate at which the prior variance shrinks with the lag.
#' @param own_lag_mean Prior mean of the own first lag: one number, or one per
#'   variable.
#' @param constant_variance Prior variance factor of the constant.
#' @param nu Degrees of freedom of the inverse-Wishart prior; at least
#'   `N + 2` so that the prior mean of `Sigma` exists.
#' @param sv_a,sv_s Shape of the gamma prior of `sigma2_omega` and scale of
#'   the inverted-gamma-2 prior of its scale `s_` (see Details).
#' @param df_shape,df_scale Shape and scale of the prior of the degrees of
#'   freedom (see Details).
#' @return A list of class `quend_prior` with elements `A`, `V`, `S`, `nu`,
#'   `sv_a`, `sv_s`, `df_shape`, `df_scale` and the settings used.
#' @export
#' @examples
#' prior <- niw_prior(us_macro[, 1:3], lags = 2)
#' prior$A
#' diag(prior$V)
niw_prior <- function(data, lags = 4, shrinkage = 0.2, lag_decay = 2, own_lag_mean = 0,
                      constant_variance = 100, nu = NULL, sv_a = 1, sv_s = 0.1,
                      df_shape = 1, df_scale = 1) {
  data <- as_data_matrix(data)
  check_whole(lags, min = 1)
  check_number(shrinkage, positive = TRUE)
  check_number(lag_decay)
  check_number(constant_variance, positive = TRUE)
  check_number(sv_a, positive = TRUE)
  check_number(sv_s, positive = TRUE)
  check_number(df_shape, positive = TRUE)
  check_number(df_scale, positive = TRUE)
  N <- ncol(data)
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

  K <- N * lags + 1
  s2 <- vapply(seq_len(N), function(j) ar_residual_variance(data[, j], lags), numeric(1))
  names_x <- regressor_names(colnames(data), lags)

  A <- matrix(0, N, K, dimnames = list(colnames(data), names_x))
  A[, seq_len(N)] <- diag(rep_len(own_lag_mean, N), N)
  v <- c(as.vector(outer(1 / s2, seq_len(lags)^lag_decay, function(a, b) a / b)) *
           shrinkage^2, constant_variance)
  V <- diag(v, K)
  dimnames(V) <- list(names_x, names_x)
  S <- diag(s2 * (nu - N - 1), N)
  dimnames(S) <- list(colnames(data), colnames(data))

  structure(list(A = A, V = V, S = S, nu = nu, sv_a = sv_a, sv_s = sv_s,
                 df_shape = df_shape, df_scale = df_scale,
                 settings = list(lags = lags, shrinkage = shrinkage, lag_decay = lag_decay,
                                 own_lag_mean = own_lag_mean,
                                 constant_variance = constant_variance)),
            class = "quend_prior")
}

# Residual variance of an autoregression of order p with a constant.
ar_residual_variance <- function(y, p) {
  X <- cbind(1, stats::embed(y, p + 1)[, -1, drop = FALSE])
  z <- y[-seq_len(p)]
  fit <- stats::lm.fit(X, z)
  v <- sum(fit$residuals^2) / max(length(z) - ncol(X), 1)
  if (!is.finite(v) || v <= 0) v <- max(stats::var(y), 1e-8)
  v
}

regressor_names <- function(variables, lags) {
  c(paste0(rep(variables, lags), ".l", rep(seq_len(lags), each = length(variables))), "const")
}
