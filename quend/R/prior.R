#' Normal-inverse-Wishart prior for a VAR
#'
#' Builds a Minnesota-style normal-inverse-Wishart prior for the VAR
#' `y_t = A x_t + e_t`, where `x_t` stacks the `lags` lags of all variables
#' (lag 1 first) and a constant.  Given `Sigma`, the prior of `A` is
#' matrix-normal with mean `A` and column covariance `V` (so the prior
#' covariance of `vec(A)` is `V %x% Sigma`); `Sigma` is inverse-Wishart with
#' scale `S` and `nu` degrees of freedom.
#'
#' The prior mean of each variable's own first lag is `own_lag_mean`, all
#' other coefficients 0.  The default 0 centres every variable on white
#' noise around its mean, which suits data transformed to stationarity
#' (growth rates, changes), as in the bundled `us_macro`.  Persistent series
#' in levels, such as interest rates, unemployment or log price levels, are
#' better centred on a random walk with 1 (the original Minnesota prior), or
#' on a value just below 1; give one value per variable when the data mix
#' both, for example `own_lag_mean = c(0, 0, 1, 1)`.  `print()` shows the
#' means in use.  `V` is diagonal: the coefficient of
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
#' For data in levels, `sum_of_coefficients = mu` and `initial_observation
#' = delta` add the sum-of-coefficients prior (Doan, Litterman and Sims,
#' 1984) and the dummy-initial-observation prior (Sims, 1993) as dummy
#' observations, as in Giannone, Lenza and Primiceri (2015, "Prior selection
#' for vector autoregressions"), built from `y0`, the average of the first
#' `lags` observations: `N` observations `diag(y0) / mu` with the same
#' matrix as every lag and a zero constant (each variable's own lags sum to 1
#' and the others' to 0: a unit root without drift), and one observation
#' `y0 / delta` with `y0 / delta` at every lag and `1 / delta` as the
#' constant (all variables at their initial level stay there).  Smaller
#' weights pull harder; `NULL` leaves a prior out.  The dummies are prior
#' information, not sample: they are absorbed into `A`, `V`, `S` and `nu`
#' (the prior is then still normal-inverse-Wishart, with a `V` that is no
#' longer diagonal and `nu` larger by the number of dummies), so they enter
#' the posterior and the marginal likelihood, while [nobs()], fitted values,
#' shocks and decompositions see only the data.
#'
#' `own_lag_mean = "auto"` sets the own-lag mean to 1 for the persistent
#' series (least-squares AR(1) coefficient, with a constant, of at least
#' 0.9: log levels of activity and prices, interest rates, unemployment) and
#' to 0 for the others; `print()` shows the choice.
#'
#' `"auto"` for `sum_of_coefficients` or `initial_observation` chooses the
#' values given as `"auto"` jointly by maximising the log marginal likelihood
#' plus the log hyper-prior of Giannone, Lenza and Primiceri: gamma densities
#' with mode 0.2 and standard deviation 0.4 for `shrinkage`, and mode 1 and
#' standard deviation 1 for `mu` and `delta` (the weights are searched in
#' `[1e-3, 1e3]`; `lag_decay` has a flat hyper-prior).  With only
#' `shrinkage` or `lag_decay` as `"auto"` the choice is by the marginal
#' likelihood alone.
#'
#' With `hierarchical = TRUE`, [estimate_bvar()] samples `shrinkage` and the
#' weights of the dummy priors that are switched on at every iteration of
#' the Gibbs sampler, for every model: given the volatility and the latent
#' scales the weighted model is conjugate, so a random-walk Metropolis step
#' on their logarithms targets the closed-form marginal likelihood times the
#' hyper-priors above, and the coefficients are drawn from the posterior at
#' the accepted values.  The step starts at the values chosen as with
#' `"auto"`; its proposal is scaled by the curvature of the homoskedastic
#' model's posterior there.  In the homoskedastic model, whose target does not
#' change between iterations, each proposal is first screened by the normal
#' approximation of that posterior and evaluated exactly only when it passes
#' (delayed acceptance, which keeps the exact posterior), so that most
#' rejected proposals cost no evaluation.  Each iteration takes three steps
#' where they cost little next to the rest of the iteration: in the
#' homoskedastic model, and in the others up to about 25 variables with 4
#' lags and 250 observations (an evaluation costing less than a fifth of the
#' coefficient step).  There, against one step, they give two to three times
#' the effective draws of the hyper-parameters per second of computing.
#' Larger models take one step.  `hyper_steps` sets another number: more steps
#' give more effective draws of the hyper-parameters at a higher cost per
#' iteration.  The draws are kept as `posterior$shrinkage`,
#' `posterior$sum_of_coefficients` and `posterior$initial_observation` and
#' summarised by [summary()].  The lag decay stays fixed.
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
#' @param own_lag_mean Prior mean of the own first lag: one number, one per
#'   variable, or `"auto"` (1 for persistent series, 0 for the others; see
#'   Details: 0 suits stationary data, 1 persistent series in levels).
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
#' @param sum_of_coefficients,initial_observation `NULL` (the default: no
#'   such prior), the weight `mu` of the sum-of-coefficients prior or `delta`
#'   of the initial-observation prior (a positive number), or `"auto"` to
#'   choose it by the marginal likelihood.
#' @param hierarchical `TRUE` to sample the shrinkage and the weights of the
#'   dummy priors in the Gibbs sampler.
#' @param hyper_steps With `hierarchical = TRUE`, the number of Metropolis
#'   steps for the hyper-parameters per iteration (a positive whole number),
#'   or `NULL` (the default): three in the homoskedastic model and in
#'   small models with volatility or Student-t errors, one in larger ones.
#' @return A list of class `quend_prior` with elements `A`, `V`, `S`, `nu`,
#'   `sv_a`, `sv_s`, `df_shape`, `df_scale`, `log_ml` (the log marginal
#'   likelihood when a value was chosen, else `NULL`), `hierarchy` (what the
#'   sampler needs to sample the hyper-parameters, or `NULL`) and the
#'   settings used (`settings$chosen` names the values chosen by the marginal
#'   likelihood).
#' @export
#' @examples
#' prior <- niw_prior(us_macro[, 1:3], lags = 2)
#' prior$A
#' diag(prior$V)
#'
#' # Shrinkage chosen by the marginal likelihood.
#' niw_prior(us_macro[, 1:3], lags = 2, shrinkage = "auto")
#'
#' # A random-walk prior mean for the interest rate, which is in levels.
#' niw_prior(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 2, own_lag_mean = c(0, 1))
#'
#' # Series in levels: own-lag means of 1 where persistent, and the
#' # sum-of-coefficients and initial-observation priors chosen by the data.
#' levels <- cbind(gdp = cumsum(us_macro[, "GDPC1"]) / 4, rate = us_macro[, "FEDFUNDS"])
#' niw_prior(levels, lags = 4, shrinkage = "auto", own_lag_mean = "auto",
#'           sum_of_coefficients = "auto", initial_observation = "auto")
niw_prior <- function(data, lags = 4, shrinkage = 0.2, lag_decay = 2, own_lag_mean = 0,
                      constant_variance = 100, nu = NULL, sv_a = 1, sv_s = 0.1,
                      df_shape = 1, df_scale = 1, exogenous = NULL,
                      exogenous_variance = 100, sum_of_coefficients = NULL,
                      initial_observation = NULL, hierarchical = FALSE,
                      hyper_steps = NULL) {
  inputs <- inputs_in_date_order(data, exogenous)
  given <- inputs$data
  exogenous <- inputs$exogenous
  data <- as_data_matrix(given)
  check_variation(data)
  exogenous <- align_exogenous(exogenous, given, colnames(data))
  check_whole(lags, min = 1)
  dummies_on <- c(sum_of_coefficients = !is.null(sum_of_coefficients),
                  initial_observation = !is.null(initial_observation))
  chosen <- c(shrinkage = check_number_or_auto(shrinkage, positive = TRUE),
              lag_decay = check_number_or_auto(lag_decay),
              sum_of_coefficients = if (dummies_on[[1]]) {
                check_number_or_auto(sum_of_coefficients, positive = TRUE)
              } else 0,
              initial_observation = if (dummies_on[[2]]) {
                check_number_or_auto(initial_observation, positive = TRUE)
              } else 0)
  if (isTRUE(chosen[["lag_decay"]] < 0)) {
    stop(sprintf(paste0("`lag_decay` must be a non-negative number or \"auto\", not %s: ",
                        "the prior variance must not grow with the lag."), format(lag_decay)),
         call. = FALSE)
  }
  check_flag(hierarchical)
  if (!is.null(hyper_steps)) check_whole(hyper_steps, min = 1, max = 1000)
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
  if (!(identical(own_lag_mean, "auto") ||
        (is.numeric(own_lag_mean) && length(own_lag_mean) %in% c(1, N) &&
         all(is.finite(own_lag_mean))))) {
    stop(sprintf("`own_lag_mean` must be one number, %d numbers (one per variable) or \"auto\".",
                 N), call. = FALSE)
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
  if (identical(own_lag_mean, "auto")) own_lag_mean <- persistent_series(data)
  own_lag_mean <- rep_len(own_lag_mean, N)
  names(own_lag_mean) <- colnames(data)

  A0 <- matrix(0, N, K, dimnames = list(colnames(data), names_x))
  A0[, seq_len(N)] <- diag(own_lag_mean, N)
  variances <- function(shrinkage, lag_decay) {
    c(as.vector(outer(1 / s2, seq_len(lags)^lag_decay, function(a, b) a / b)) * shrinkage^2,
      constant_variance, rep_len(exogenous_variance, m))
  }
  S0 <- diag(s2 * (nu - N - 1), N)
  dimnames(S0) <- list(colnames(data), colnames(data))
  # The dummy observations are built from the average of the first `lags`
  # observations, which the likelihood conditions on.
  initial_mean <- colMeans(data[seq_len(lags), , drop = FALSE])
  dummies <- function(values) {
    dummy_observations(initial_mean, lags, K,
                       if (dummies_on[[1]]) values[["sum_of_coefficients"]],
                       if (dummies_on[[2]]) values[["initial_observation"]])
  }

  sampled <- c("shrinkage", names(dummies_on)[dummies_on])
  # The hyper-priors of the weights enter when the data choose or sample a
  # dummy weight; shrinkage and lag decay alone are chosen by the marginal
  # likelihood alone.
  with_hyper_prior <- hierarchical || any(is.na(chosen[names(dummies_on)[dummies_on]]))
  free <- is.na(chosen)
  if (hierarchical) free[sampled] <- TRUE
  log_ml <- NULL
  proposal <- NULL
  if (any(free)) {
    matrices <- var_matrices(data, lags, exogenous)
    cross <- cross_products(matrices$Y, matrices$X)
    log_target <- function(values, hyper_prior = with_hyper_prior) {
      log_ml <- dummy_log_ml(cross, dummies(values), A0,
                             variances(values[["shrinkage"]], values[["lag_decay"]]), S0, nu)
      if (hyper_prior) log_ml <- log_ml + log_hyper_prior(values[sampled])
      log_ml
    }
    best <- maximise_marginal_likelihood(log_target, chosen, free)
    chosen <- best$values
    log_ml <- log_target(chosen, hyper_prior = FALSE)
    if (hierarchical) proposal <- hyper_proposal(log_target, chosen, sampled)
  }
  diagonal <- variances(chosen[["shrinkage"]], chosen[["lag_decay"]])
  if (!all(is.finite(diagonal) & diagonal > 0)) {
    stop(sprintf(paste0("`shrinkage` (%s) and `lag_decay` (%s) must give finite positive prior ",
                        "variances; choose smaller values."),
                 format(chosen[["shrinkage"]]), format(chosen[["lag_decay"]])), call. = FALSE)
  }
  combined <- absorb_dummies(A0, diagonal, S0, nu, dummies(chosen))
  dimnames(combined$V) <- list(names_x, names_x)
  dimnames(combined$A) <- dimnames(A0)
  dimnames(combined$S) <- dimnames(S0)

  # For the sampler: the diagonal of the Minnesota prior's V is shrinkage^2
  # times `unit_variance` plus `fixed_variance`.
  unit <- variances(1, chosen[["lag_decay"]]) * c(rep(1, N * lags), rep(0, K - N * lags))
  fixed <- diagonal - unit * chosen[["shrinkage"]]^2
  fixed[seq_len(N * lags)] <- 0
  base <- dummy_observations(initial_mean, lags, K, if (dummies_on[[1]]) 1,
                             if (dummies_on[[2]]) 1)
  hierarchy <- if (hierarchical) {
    list(unit_variance = unit, fixed_variance = fixed, A = A0, S = S0, nu = nu,
         dummy_Y = base$Y, dummy_X = base$X,
         dummy_group = c(rep(1, N * dummies_on[[1]]), rep(2, dummies_on[[2]])),
         start = unname(c(chosen[["shrinkage"]],
                          if (dummies_on[[1]]) chosen[["sum_of_coefficients"]] else 0,
                          if (dummies_on[[2]]) chosen[["initial_observation"]] else 0)),
         sampled = c(TRUE, dummies_on), hyper_shape = hyper_priors$shape,
         hyper_scale = hyper_priors$scale, proposal = proposal$proposal,
         surrogate_mode = proposal$surrogate_mode,
         surrogate_precision = proposal$surrogate_precision,
         steps = if (is.null(hyper_steps)) 0L else as.integer(hyper_steps))
  }

  structure(list(A = combined$A, V = combined$V, S = combined$S, nu = combined$nu,
                 sv_a = sv_a, sv_s = sv_s, df_shape = df_shape, df_scale = df_scale,
                 log_ml = log_ml, hierarchy = hierarchy,
                 settings = list(lags = lags, shrinkage = chosen[["shrinkage"]],
                                 lag_decay = chosen[["lag_decay"]],
                                 own_lag_mean = own_lag_mean,
                                 sum_of_coefficients = if (dummies_on[[1]]) {
                                   chosen[["sum_of_coefficients"]]
                                 },
                                 initial_observation = if (dummies_on[[2]]) {
                                   chosen[["initial_observation"]]
                                 },
                                 hierarchical = hierarchical,
                                 initial_mean = initial_mean,
                                 constant_variance = constant_variance,
                                 exogenous = colnames(exogenous),
                                 exogenous_variance = exogenous_variance,
                                 chosen = setdiff(names(chosen)[free],
                                                  if (hierarchical) sampled))),
            class = "quend_prior")
}

#' @export
print.quend_prior <- function(x, ...) {
  st <- x$settings
  N <- nrow(x$A)
  cat(sprintf("Normal-inverse-Wishart prior for %s, %s%s\n", count_of(N, "variable"),
              count_of(st$lags, "lag"),
              if (length(st$exogenous) > 0) {
                sprintf(" and %s", count_of(length(st$exogenous), "exogenous variable"))
              } else ""))
  sampled <- if (isTRUE(st$hierarchical)) {
    c("shrinkage", c("sum_of_coefficients", "initial_observation")[
      !vapply(st[c("sum_of_coefficients", "initial_observation")], is.null, logical(1))])
  }
  by_ml <- function(name) {
    if (name %in% sampled) return(" (sampled; starts at its posterior mode)")
    if (name %in% st$chosen) " (chosen by marginal likelihood)" else ""
  }
  cat(sprintf("  shrinkage %.4g%s, lag decay %.4g%s\n", st$shrinkage, by_ml("shrinkage"),
              st$lag_decay, by_ml("lag_decay")))
  own <- st$own_lag_mean
  if (all(own == own[1])) {
    cat(sprintf("  own-lag prior mean %s for every variable\n", format(own[1])))
  } else {
    cat(sprintf("  own-lag prior mean %s\n",
                paste(sprintf("%s %s", names(own), format(own)), collapse = ", ")))
  }
  for (name in c("sum_of_coefficients", "initial_observation")) {
    if (!is.null(st[[name]])) {
      cat(sprintf("  %s prior, weight %.4g%s\n", gsub("_", "-", name), st[[name]],
                  by_ml(name)))
    }
  }
  cat(sprintf("  constant variance %s, inverse-Wishart degrees of freedom %s\n",
              format(st$constant_variance), format(x$nu)))
  if (!is.null(x$log_ml)) cat(sprintf("  log marginal likelihood %.2f\n", x$log_ml))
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

# "auto" own-lag prior means: 1 for a persistent series, whose least-squares
# AR(1) coefficient (with a constant) over the sample is at least 0.9 (series
# in levels: log GDP and prices, interest rates, unemployment), else 0 (growth
# rates and other series that revert quickly to their mean).
persistent_series <- function(data) {
  coefficient <- apply(data, 2, function(y) {
    x <- y[-length(y)] - mean(y[-length(y)])
    sum(x * (y[-1] - mean(y[-1]))) / sum(x^2)
  })
  as.numeric(coefficient >= 0.9)
}

# The dummy observations of the sum-of-coefficients prior (N of them, weight
# 1 / mu: each variable's coefficients on its own lags sum to 1 with the
# others' summing to 0, a unit root without drift) and of the dummy-initial-
# observation prior (one, weight 1 / delta: all variables at their initial
# mean stay there, a common stochastic trend or stationarity around it),
# built from the initial mean `y0` (Giannone, Lenza and Primiceri, 2015).
# Columns are observations: Y is N x n, X K x n; NULL weights leave theirs out.
dummy_observations <- function(y0, lags, K, mu = NULL, delta = NULL) {
  N <- length(y0)
  Y <- matrix(0, N, 0)
  X <- matrix(0, K, 0)
  if (!is.null(mu)) {
    D <- diag(y0, N) / mu
    Y <- cbind(Y, D)
    X <- cbind(X, rbind(D[rep(seq_len(N), lags), , drop = FALSE],
                        matrix(0, K - N * lags, N)))
  }
  if (!is.null(delta)) {
    Y <- cbind(Y, y0 / delta)
    X <- cbind(X, c(rep(y0, lags), 1, rep(0, K - N * lags - 1)) / delta)
  }
  list(Y = Y, X = X)
}

# The normal-inverse-Wishart prior (A, V, S, nu) with the dummy observations
# absorbed: the posterior of the prior (A0, diag(v), S, nu) given the dummies,
# so that the model keeps its conjugate form and the dummies never enter the
# sample.  S is formed as a sum of positive semi-definite terms.
absorb_dummies <- function(A0, v, S, nu, dummies) {
  if (ncol(dummies$Y) == 0) return(list(A = A0, V = diag(v, length(v)), S = S, nu = nu))
  V <- chol2inv(chol(diag(1 / v, length(v)) + tcrossprod(dummies$X)))
  A <- (sweep(A0, 2, v, "/") + tcrossprod(dummies$Y, dummies$X)) %*% V
  scaled <- sweep(A - A0, 2, sqrt(v), "/")
  S <- S + tcrossprod(dummies$Y - A %*% dummies$X) + tcrossprod(scaled)
  list(A = A, V = (V + t(V)) / 2, S = (S + t(S)) / 2, nu = nu + ncol(dummies$Y))
}

# The hyper-priors of Giannone, Lenza and Primiceri (2015): gamma densities
# with mode 0.2 and standard deviation 0.4 for the shrinkage and with mode 1
# and standard deviation 1 for the weights of the sum-of-coefficients and
# initial-observation priors.  Shape k and scale s from the mode (k - 1) s and
# the variance k s^2.
gamma_from_mode <- function(mode, sd) {
  scale <- (-mode + sqrt(mode^2 + 4 * sd^2)) / 2
  c(shape = mode / scale + 1, scale = scale)
}
hyper_priors <- local({
  table <- rbind(shrinkage = gamma_from_mode(0.2, 0.4),
                 sum_of_coefficients = gamma_from_mode(1, 1),
                 initial_observation = gamma_from_mode(1, 1))
  list(shape = table[, "shape"], scale = table[, "scale"])
})

log_hyper_prior <- function(values) {
  name <- names(values)
  sum(stats::dgamma(values, shape = hyper_priors$shape[name], scale = hyper_priors$scale[name],
                    log = TRUE))
}
