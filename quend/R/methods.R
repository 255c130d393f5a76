# print and summary methods of estimated models.

#' @export
print.quend_bvar <- function(x, ...) {
  s <- x$settings
  cat("Bayesian VAR estimated by Gibbs sampling\n")
  cat(sprintf("  %d variables, %d lags, %d observations, %d kept draws (burn-in %d, thin %d)\n",
              nrow(x$Y), x$lags, ncol(x$Y), s$draws, s$burn_in, s$thin))
  cat(sprintf("  errors: %s%s\n", if (s$student_t) "Student-t" else "normal",
              if (s$stochastic_volatility) {
                sprintf(", common stochastic volatility (%s)",
                        if (s$centred) "centred" else "non-centred")
              } else ", homoskedastic"))
  if (s$student_t) {
    cat(sprintf("  degrees of freedom: posterior mean %.2f\n", mean(x$posterior$df)))
  }
  cat("  variables:", paste(rownames(x$Y), collapse = ", "), "\n")
  invisible(x)
}

#' Summarise the posterior of an estimated VAR
#'
#' Posterior means, standard deviations and equal-tailed intervals of the
#' coefficients, the error covariance, the degrees of freedom and the
#' volatility path.
#'
#' @param object A model from [estimate_bvar()].
#' @param probability Coverage of the intervals.
#' @param ... Not used.
#' @return An object of class `summary.quend_bvar` with data frames
#'   `priors` (the prior of each block of parameters in use, in words),
#'   `coefficients`, `Sigma`, `parameters` (degrees of freedom and volatility
#'   parameters, when estimated; in the non-centred form the size `|omega|`,
#'   as the sign of `omega` is not identified) and `volatility` (the volatility
#'   `lambda_t sigma2_t` scaling `Sigma` in each period is not included; the
#'   path `sigma2_t`).
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      draws = 100, burn_in = 100, show_progress = FALSE)
#' summary(fit)$coefficients
summary.quend_bvar <- function(object, probability = 0.9, ...) {
  check_probabilities(probability)
  bounds <- c((1 - probability) / 2, 1 - (1 - probability) / 2)
  post <- object$posterior
  variables <- rownames(object$Y)
  regressors <- rownames(object$X)

  describe_draws <- function(draws_by_row) {
    q <- apply(draws_by_row, 1, stats::quantile, probs = bounds, names = FALSE)
    data.frame(mean = rowMeans(draws_by_row),
               sd = apply(draws_by_row, 1, stats::sd),
               lower = q[1, ], upper = q[2, ])
  }

  A <- matrix(post$A, ncol = dim(post$A)[3])
  coefficients <- cbind(
    equation = rep(variables, times = length(regressors)),
    regressor = rep(regressors, each = length(variables)),
    describe_draws(A))
  coefficients <- coefficients[order(match(coefficients$equation, variables)), ]
  rownames(coefficients) <- NULL

  lower <- lower.tri(diag(length(variables)), diag = TRUE)
  Sigma <- matrix(post$Sigma, ncol = dim(post$Sigma)[3])[as.vector(lower), , drop = FALSE]
  Sigma <- cbind(row = variables[row(lower)[lower]], column = variables[col(lower)[lower]],
                 describe_draws(Sigma))

  s <- object$settings
  scalars <- c(if (s$student_t) "df",
               if (s$stochastic_volatility) c("rho", "omega", "sigma2v", "sigma2_omega"))
  draws_of <- lapply(post[scalars], as.vector)
  if (s$stochastic_volatility && !s$centred) {
    # The sign of omega is drawn at random in every sweep (only omega * h is
    # identified), so its size is what is worth summarising.
    draws_of$omega <- abs(draws_of$omega)
    scalars[scalars == "omega"] <- "|omega|"
  }
  parameters <- if (length(scalars) > 0) {
    cbind(parameter = scalars, describe_draws(do.call(rbind, unname(draws_of))))
  }
  volatility <- if (s$stochastic_volatility) {
    v <- describe_draws(post$sigma2)
    if (!is.null(object$time)) v <- cbind(time = utils::tail(as.vector(object$time), nrow(v)), v)
    v
  }
  structure(list(priors = prior_table(object), coefficients = coefficients, Sigma = Sigma,
                 parameters = parameters,
                 volatility = volatility, probability = probability, model = object),
            class = "summary.quend_bvar")
}

#' @export
print.summary.quend_bvar <- function(x, digits = 3, ...) {
  print(x$model)
  cat("\nPriors:\n")
  width <- max(nchar(x$priors$parameter))
  cat(sprintf("  %-*s  %s\n", width, x$priors$parameter, x$priors$prior), sep = "")
  pct <- format(100 * x$probability)
  cat(sprintf("\nCoefficients (posterior mean, sd and %s%% interval):\n", pct))
  for (eq in unique(x$coefficients$equation)) {
    cat(sprintf("\n  Equation %s\n", eq))
    rows <- x$coefficients[x$coefficients$equation == eq, -1]
    rownames(rows) <- rows$regressor
    print(round(rows[, -1], digits))
  }
  cat("\nError covariance Sigma (lower triangle):\n")
  print(cbind(x$Sigma[, 1:2], round(x$Sigma[, -(1:2)], digits)), row.names = FALSE)
  if (!is.null(x$parameters)) {
    cat("\nOther parameters:\n")
    print(cbind(x$parameters[1], round(x$parameters[, -1], digits)), row.names = FALSE)
  }
  if (!is.null(x$volatility)) {
    v <- x$volatility$mean
    cat(sprintf("\nVolatility sigma2_t: posterior mean ranges from %.3g to %.3g",
                min(v), max(v)))
    if (!is.null(x$volatility$time)) {
      labels <- period_labels(x$volatility$time, stats::frequency(x$model$time))
      cat(sprintf(" (lowest %s, highest %s)", labels[which.min(v)], labels[which.max(v)]))
    }
    cat("\n")
  }
  invisible(x)
}

# The priors of a fitted model in words, one row per block of parameters.
prior_table <- function(object) {
  p <- object$prior
  st <- p$settings
  s <- object$settings
  N <- nrow(object$Y)
  rows <- c(
    "A | Sigma" = sprintf(paste0(
      "matrix normal, mean %s, row covariance Sigma, column covariance V ",
      "(Minnesota: shrinkage %s, lag decay %s, constant variance %s%s)%s"),
      if (all(st$own_lag_mean == 0)) "0" else
        paste0("own first lag ", paste(format(unique(st$own_lag_mean)), collapse = "/"),
               ", else 0"),
      format(signif(st$shrinkage, 4)), format(signif(st$lag_decay, 4)),
      format(st$constant_variance),
      if (length(st$exogenous) > 0) {
        sprintf(", exogenous variance %s",
                paste(format(unique(st$exogenous_variance)), collapse = "/"))
      } else "",
      if (length(st$chosen) > 0) {
        sprintf("; %s chosen by marginal likelihood",
                paste(sub("_", " ", st$chosen), collapse = " and "))
      } else ""),
    "Sigma" = sprintf(paste0("inverse Wishart, %s degrees of freedom, scale S ",
                             "(prior mean of Sigma: AR residual variances)"), format(p$nu)))
  if (s$stochastic_volatility) {
    rows <- c(rows,
      "log sigma2_t" = paste0("omega * htilde_t; htilde AR(1) with coefficient rho, ",
                              "unit innovations, htilde_0 ~ N(0, 1)"),
      "rho" = "uniform on (-1, 1)",
      "omega" = "normal, mean 0, variance sigma2_omega (sigma2v = omega^2)",
      "sigma2_omega" = sprintf("gamma, shape %s, scale s_", format(p$sv_a)),
      "s_" = sprintf("inverted gamma 2, scale %s, 3 degrees of freedom", format(p$sv_s)))
  }
  if (s$student_t) {
    nu_prior <- if (p$df_shape == 1 && p$df_scale == 1) {
      "density (nu - 1)^-2 on nu > 2 (median 3)"
    } else {
      sprintf("nu - 2 Lomax, shape %s, scale %s (median of nu %.3g)", format(p$df_shape),
              format(p$df_scale), 2 + p$df_scale * (2^(1 / p$df_shape) - 1))
    }
    rows <- c(rows, "lambda_t" = "inverse gamma, shape nu / 2, scale (nu - 2) / 2",
              "nu" = nu_prior)
  }
  data.frame(parameter = names(rows), prior = unname(rows))
}
