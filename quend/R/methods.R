# print and summary methods of estimated models.

#' @export
print.quend_bvar <- function(x, ...) {
  s <- x$settings
  cat("Bayesian VAR estimated by Gibbs sampling\n")
  chains <- n_chains(x)
  cat(sprintf("  %s, %s, %s, %s (burn-in %d, thin %d)\n",
              count_of(nrow(x$Y), "variable"), count_of(x$lags, "lag"),
              count_of(ncol(x$Y), "observation"),
              if (chains == 1) sprintf("%d kept draws", s$draws) else
                sprintf("%d chains of %d kept draws", chains, s$draws),
              s$burn_in, s$thin))
  cat(sprintf("  errors: %s%s\n", if (s$student_t) "Student-t" else "normal",
              if (s$stochastic_volatility) {
                sprintf(", common stochastic volatility (%s)",
                        if (s$centred) "centred" else "non-centred")
              } else ", homoskedastic"))
  if (s$student_t) {
    cat(sprintf("  degrees of freedom: posterior mean %.2f\n", mean(x$posterior$df)))
  }
  cat("  variables:", paste(rownames(x$Y), collapse = ", "), "\n")
  if (stored_on_disk(x)) {
    cat(sprintf("  coefficients and covariances of the draws on disk under %s\n",
                x$posterior$A$directory))
  }
  invisible(x)
}

#' Summarise the posterior of an estimated VAR
#'
#' Posterior means, standard deviations and equal-tailed intervals of the
#' coefficients, the error covariance, the degrees of freedom and the
#' volatility parameters and path, with the bulk and tail effective sample
#' sizes and the R-hat of every parameter.
#'
#' The convergence measures are the rank-normalised ones of Vehtari et al.
#' (2021, Bayesian Analysis 16(2)), computed by the 'posterior' package over
#' all chains together: the bulk effective sample size
#' ([posterior::ess_bulk()]) tells how well the centre of the posterior is
#' estimated, the tail effective sample size ([posterior::ess_tail()]) how
#' well its 5% and 95% quantiles are, and R-hat ([posterior::rhat()])
#' compares the halves of every chain, so it is near 1 when the chains, or
#' the halves of a single chain, agree.  Mixing is flagged as poor where the
#' bulk or the tail effective sample size is below 100 or R-hat above 1.01
#' (several chains) or 1.05 (one chain, whose R-hat only compares its halves
#' and among hundreds of parameters exceeds 1.01 now and then by chance):
#' more draws, a longer burn-in or more thinning are then needed before the
#' bands of that parameter can be trusted.
#'
#' Under stochastic volatility the error covariance of period t is
#' `sigma2_t Sigma`, so the level of `Sigma` alone depends on where the
#' volatility path sits and is not the covariance of the errors.  The summary
#' then reports `covariance`, the error covariance at the mean volatility
#' level: `Sigma` times the volatility averaged over the sample periods,
#' draw by draw, which is the average error covariance of the sample.  With
#' Student-t errors the latent scales have mean one and leave the covariance
#' unchanged.
#'
#' @param object A model from [estimate_bvar()].
#' @param probability Coverage of the intervals.
#' @param ... Not used.
#' @return An object of class `summary.quend_bvar` with data frames
#'   `priors` (the prior of each block of parameters in use, in words),
#'   `coefficients`, `covariance` (under stochastic volatility: the error
#'   covariance at the mean volatility level; otherwise `NULL`), `Sigma`,
#'   `parameters` (degrees of freedom, volatility parameters and the
#'   hyper-parameters of a hierarchical prior, when estimated; in the non-centred form the size `|omega|`, as the sign of
#'   `omega` is not identified), `volatility` (the path `sigma2_t`; `NULL` for a fit
#'   estimated with `keep_paths = FALSE`) and, for
#'   several chains, `chains` (the posterior mean, `ess_bulk`, `ess_tail` and
#'   `rhat` of every chain on its own for the parameters of `parameters`, or
#'   the diagonal of the covariance when there are none).  Each data frame of
#'   parameters has the columns `mean`, `sd`, `lower`, `upper`, `ess_bulk`,
#'   `ess_tail` and `rhat` (`NA` for a constant parameter).
#' @family diagnostics
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      draws = 100, burn_in = 100, show_progress = FALSE)
#' summary(fit)$coefficients
#' summary(fit)$covariance
summary.quend_bvar <- function(object, probability = 0.9, ...) {
  check_dots_empty(...)
  check_probability(probability)
  post <- object$posterior
  variables <- rownames(object$Y)
  regressors <- rownames(object$X)
  chains <- n_chains(object)
  S <- dim(post$A)[3]

  describe_draws <- function(draws_by_row) {
    cbind(summarise_rows(draws_by_row, probability, c("mean", "sd")),
          mixing_table(draws_by_row, chains))
  }

  coefficients <- cbind(
    equation = rep(variables, times = length(regressors)),
    regressor = rep(regressors, each = length(variables)),
    by_row_blocks(post$A, function(rows) describe_draws(posterior_rows(post$A, rows))))
  coefficients <- coefficients[order(match(coefficients$equation, variables)), ]
  rownames(coefficients) <- NULL

  lower <- lower.tri(diag(length(variables)), diag = TRUE)
  # The lower triangle of the draws of Sigma, each draw times `level`.
  describe_covariance <- function(level = 1) {
    cbind(row = variables[row(lower)[lower]], column = variables[col(lower)[lower]],
          by_row_blocks(post$Sigma, function(rows) {
            describe_draws(posterior_rows(post$Sigma, rows) *
                             rep(level, each = length(rows)))
          }, rows = which(lower)))
  }
  Sigma <- describe_covariance()

  s <- object$settings
  covariance <- if (s$stochastic_volatility) {
    describe_covariance(volatility_level(object, "mean"))
  }
  scalars <- intersect(estimated_scalars(object), c("df", "rho", "omega", "sigma2v", "sigma2_omega",
                                                        hyperparameter_keys))
  draws_of <- lapply(post[scalars], as.vector)
  if (s$stochastic_volatility && !s$centred) {
    # The sign of omega is drawn at random in every sweep (only omega * h is
    # identified), so its size is what is worth summarising.
    draws_of$omega <- abs(draws_of$omega)
    scalars[scalars == "omega"] <- "|omega|"
  }
  parameter_rows <- if (length(scalars) > 0) do.call(rbind, unname(draws_of))
  parameters <- if (length(scalars) > 0) {
    cbind(parameter = scalars, describe_draws(parameter_rows))
  }
  volatility <- if (s$stochastic_volatility && keeps_paths(object)) {
    v <- describe_draws(post$sigma2)
    times <- sample_times(object)
    if (!is.null(times)) v <- cbind(time = times, v)
    v
  }
  per_chain <- if (chains > 1) {
    if (is.null(parameter_rows)) {
      on_diagonal <- as.vector(diag(length(variables)) == 1)
      parameter_rows <- posterior_rows(post$Sigma, which(on_diagonal))
      scalars <- sprintf("Sigma[%s,%s]", variables, variables)
    }
    chain_table(parameter_rows, scalars, chains)
  }
  structure(list(priors = prior_table(object), coefficients = coefficients,
                 covariance = covariance, Sigma = Sigma, parameters = parameters,
                 volatility = volatility, chains = per_chain, probability = probability,
                 model = object),
            class = "summary.quend_bvar")
}

# Posterior mean and mixing of every parameter (rows of `draws`) in every
# chain on its own.
chain_table <- function(draws, parameters, chains) {
  per_chain <- ncol(draws) / chains
  do.call(rbind, lapply(seq_len(chains), function(k) {
    in_chain <- draws[, (k - 1) * per_chain + seq_len(per_chain), drop = FALSE]
    cbind(data.frame(chain = k, parameter = parameters, mean = rowMeans(in_chain)),
          mixing_table(in_chain))
  }))
}

#' @export
print.summary.quend_bvar <- function(x, digits = 3, ...) {
  chains <- n_chains(x$model)
  print(x$model)
  cat("\nPriors:\n")
  width <- max(nchar(x$priors$parameter))
  cat(sprintf("  %-*s  %s\n", width, x$priors$parameter, x$priors$prior), sep = "")
  pct <- format(100 * x$probability)
  cat(sprintf(paste0("\nCoefficients (posterior mean, sd, %s%% interval, bulk and tail ",
                     "effective sample size, R-hat):\n"), pct))
  for (eq in unique(x$coefficients$equation)) {
    cat(sprintf("\n  Equation %s\n", eq))
    rows <- x$coefficients[x$coefficients$equation == eq, -1]
    rownames(rows) <- rows$regressor
    print(format_described(rows[, -1], digits, chains))
  }
  if (!is.null(x$covariance)) {
    cat(paste0("\nError covariance at the mean volatility level (Sigma times the volatility ",
               "sigma2_t averaged over the sample; lower triangle):\n"))
    print(format_described(x$covariance, digits, chains), row.names = FALSE)
    cat("Sigma itself (the covariance at sigma2_t = 1) is in `$Sigma`.\n")
  } else {
    cat("\nError covariance Sigma (lower triangle):\n")
    print(format_described(x$Sigma, digits, chains), row.names = FALSE)
  }
  if (!is.null(x$parameters)) {
    cat("\nOther parameters:\n")
    print(format_described(x$parameters, digits, chains), row.names = FALSE)
  }
  if (x$model$settings$stochastic_volatility && is.null(x$volatility)) {
    cat("\nVolatility sigma2_t: the paths were not kept (`keep_paths = FALSE`).\n")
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
  if (!is.null(x$chains)) {
    cat("\nBy chain (posterior mean / bulk effective sample size / tail effective sample size):\n")
    by_chain <- stats::reshape(
      data.frame(parameter = x$chains$parameter, chain = x$chains$chain,
                 value = sprintf("%.*f / %.0f / %.0f", digits, x$chains$mean,
                                 x$chains$ess_bulk, x$chains$ess_tail)),
      idvar = "parameter", timevar = "chain", direction = "wide")
    names(by_chain) <- c("parameter", paste("chain", unique(x$chains$chain)))
    print(by_chain, row.names = FALSE)
  }
  report_mixing(x)
  invisible(x)
}

# The numeric columns of a summary table rounded, the effective sample sizes
# to whole draws, and a column `mix` marking poor mixing with "*".
format_described <- function(rows, digits, chains) {
  rows$mix <- ifelse(poor_mixing(rows$ess_bulk, rows$ess_tail, rows$rhat, chains), "*", "")
  numeric <- vapply(rows, is.numeric, logical(1))
  rows[numeric] <- lapply(rows[numeric], round, digits)
  ess <- c("ess_bulk", "ess_tail")
  rows[ess] <- lapply(rows[ess], round)
  rows
}

# A closing line on mixing: how many of the summarised parameters mix
# poorly and the worst of them.
report_mixing <- function(x) {
  tables <- list(coefficient = x$coefficients, covariance = x$covariance, Sigma = x$Sigma,
                 parameter = x$parameters, volatility = x$volatility)
  tables <- tables[!vapply(tables, is.null, logical(1))]
  labels <- unlist(lapply(names(tables), function(kind) {
    t <- tables[[kind]]
    switch(kind,
           coefficient = sprintf("A[%s,%s]", t$equation, t$regressor),
           covariance = sprintf("covariance[%s,%s]", t$row, t$column),
           Sigma = sprintf("Sigma[%s,%s]", t$row, t$column),
           parameter = t$parameter,
           volatility = sprintf("sigma2[%s]", sample_period_names(x$model)))
  }))
  m <- do.call(rbind, unname(lapply(tables, `[`, c("ess_bulk", "ess_tail", "rhat"))))
  chains <- n_chains(x$model)
  limit <- rhat_limit(chains)
  poor <- poor_mixing(m$ess_bulk, m$ess_tail, m$rhat, chains)
  if (!any(poor)) {
    cat(sprintf(paste0("\nMixing: every bulk and tail effective sample size is at least 100 ",
                       "and every R-hat at most %s.\n"), limit))
    return(invisible())
  }
  # The worst first: the smallest effective sample size, then the largest R-hat.
  lowest <- pmin(m$ess_bulk, m$ess_tail, na.rm = TRUE)
  worst <- which(poor)[order(lowest[poor], -m$rhat[poor])][seq_len(min(5, sum(poor)))]
  cat(sprintf(paste0("\nPoor mixing (*: bulk or tail effective sample size below 100 or ",
                     "R-hat above %s) in %d of %d parameters; the worst (bulk ESS, tail ESS, ",
                     "R-hat): %s.\n",
                     "Run more draws, a longer burn-in or more thinning before relying on them.\n"),
              limit, sum(poor), length(poor),
              paste(sprintf("%s (%.0f, %.0f, %.3f)", labels[worst], m$ess_bulk[worst],
                            m$ess_tail[worst], m$rhat[worst]), collapse = ", ")))
  invisible()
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
      "(Minnesota: shrinkage %s, lag decay %s, constant variance %s%s)%s%s"),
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
                paste(gsub("_", " ", st$chosen), collapse = " and "))
      } else "",
      paste0(dummy_prior_text(st), if (isTRUE(st$hierarchical)) {
        "; shrinkage and dummy weights sampled (hierarchical)"
      } else "")),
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

# The dummy-observation priors of a prior's settings in words.
dummy_prior_text <- function(settings) {
  parts <- c(if (!is.null(settings$sum_of_coefficients)) {
    sprintf("sum-of-coefficients weight %s", format(signif(settings$sum_of_coefficients, 4)))
  }, if (!is.null(settings$initial_observation)) {
    sprintf("initial-observation weight %s", format(signif(settings$initial_observation, 4)))
  })
  if (length(parts) == 0) "" else paste0("; ", paste(parts, collapse = ", "))
}
