# Methods of R's modelling functions for estimated models: coefficients,
# their covariance, the number of observations, the log-likelihood and a plot
# of the latent paths and traces.

#' Coefficients, their covariance and the likelihood of an estimated VAR
#'
#' `coef()` gives the posterior mean of the coefficients `A`, laid out like
#' `A`: an N x K matrix with the equations in rows and the regressors (the
#' lags of all variables, then the constant) in columns.  `vcov()` gives the
#' posterior covariance of `vec(A)`, the columns of `A` stacked, so the
#' equations vary fastest; entries are named `equation:regressor`.  `nobs()`
#' is the number of sample periods (the observations after the first
#' `lags`).
#'
#' `logLik()` is the log-likelihood at the posterior mean of `A` and `Sigma`
#' (and of the degrees of freedom `nu`), conditional on the first `lags`
#' observations: normal, or with Student-t errors multivariate t with `nu`
#' degrees of freedom and covariance `Sigma` (the latent scales integrated
#' out).  Under stochastic volatility the likelihood integrates over the
#' volatility path, which has no closed form, and `logLik()` stops with an
#' error.  Its `df` attribute counts the coefficients, the distinct entries
#' of `Sigma` and `nu`.
#'
#' @param object A model from [estimate_bvar()].
#' @param ... Not used.
#' @return `coef()`: an N x K matrix.  `vcov()`: an NK x NK matrix.
#'   `nobs()`: an integer.  `logLik()`: an object of class `logLik`.
#' @name coef.quend_bvar
#' @family methods of fits
#' @importFrom stats coef vcov nobs logLik
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' coef(fit)
#' sqrt(diag(vcov(fit)))[1:4]
#' nobs(fit)
#' logLik(fit)
#' AIC(logLik(fit))
coef.quend_bvar <- function(object, ...) {
  check_dots_empty(...)
  posterior_mean_A(object$posterior)
}

#' @rdname coef.quend_bvar
#' @export
vcov.quend_bvar <- function(object, ...) {
  check_dots_empty(...)
  A <- posterior_in_memory(object, "the coefficients of every draw")$posterior$A
  draws <- matrix(A, ncol = dim(A)[3])
  centred <- draws - rowMeans(draws)
  covariance <- tcrossprod(centred) / (ncol(draws) - 1)
  labels <- paste0(rep(dimnames(A)[[1]], times = dim(A)[2]), ":",
                   rep(dimnames(A)[[2]], each = dim(A)[1]))
  dimnames(covariance) <- list(labels, labels)
  covariance
}

#' @rdname coef.quend_bvar
#' @export
nobs.quend_bvar <- function(object, ...) {
  check_dots_empty(...)
  ncol(object$Y)
}

#' @rdname coef.quend_bvar
#' @export
logLik.quend_bvar <- function(object, ...) {
  check_dots_empty(...)
  s <- object$settings
  if (s$stochastic_volatility) {
    stop(paste0("`logLik()` is not available under stochastic volatility: the likelihood ",
                "integrates over the volatility path, which has no closed form."), call. = FALSE)
  }
  post <- object$posterior
  N <- nrow(object$Y)
  Sigma <- posterior_slice_mean(post$Sigma)
  factor <- chol(Sigma)
  residuals <- object$Y - coef(object) %*% object$X
  q <- colSums(backsolve(factor, residuals, transpose = TRUE)^2)
  log_det <- 2 * sum(log(diag(factor)))
  value <- if (s$student_t) {
    nu <- mean(post$df)
    sum(lgamma((nu + N) / 2) - lgamma(nu / 2) - N / 2 * log(pi * (nu - 2)) - log_det / 2 -
          (nu + N) / 2 * log1p(q / (nu - 2)))
  } else {
    sum(-N / 2 * log(2 * pi) - log_det / 2 - q / 2)
  }
  structure(value, df = length(coef(object)) + N * (N + 1) / 2 + s$student_t,
            nobs = nobs(object), class = "logLik")
}

#' Plot the latent paths and traces of an estimated VAR
#'
#' Panels of the posterior of the volatility path `sigma2_t` (under
#' stochastic volatility) and of the latent scales `lambda_t` (with
#' Student-t errors), each with its median and a central credible band over
#' the sample periods, and trace plots of chosen parameters, one line per
#' chain.  A fit estimated with `keep_paths = FALSE` has no paths to show:
#' its plot holds the trace plots only.
#'
#' @param x A model from [estimate_bvar()].
#' @param type The panels to draw: any of `"volatility"`, `"scales"` and
#'   `"trace"`; by default all that the model has.
#' @param parameters The parameters of the trace plots, named as in
#'   [as.data.frame.quend_bvar()]; by default the estimated scalar parameters
#'   (without `omega`, whose size `sigma2v` shows), or the diagonal of
#'   `Sigma` when there are none, as many as fit on one page of the
#'   current device (with a message when some are left out); more than fit
#'   are drawn on several pages.
#' @param probability Coverage of the bands, one or more.
#' @param ... Graphical parameters for the panels, passed to [plot()].
#' @return `x`, invisibly.  The graphical parameters are restored on exit.
#' @family methods of fits
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      draws = 200, burn_in = 100, show_progress = FALSE)
#' plot(fit)
#' plot(fit, type = "trace", parameters = c("df", "A[GDPC1,GDPC1.l1]"))
plot.quend_bvar <- function(x, type = NULL, parameters = NULL, probability = 0.9, ...) {
  s <- x$settings
  has_path <- c(volatility = s$stochastic_volatility, scales = s$student_t)
  if (any(type %in% names(has_path)[has_path])) {
    check_paths_kept(x, "the volatility and scale panels", ' (`type = "trace"` works without)')
  }
  available <- c(names(has_path)[has_path & keeps_paths(x)], "trace")
  if (is.null(type)) type <- available
  type <- check_names(type, available, what = "panel type", where = "available for this model")
  check_probabilities(probability)
  paths <- list(volatility = list(draws = x$posterior$sigma2, label = "Volatility sigma2_t"),
                scales = list(draws = x$posterior$lambda, label = "Latent scales lambda_t"))
  paths <- paths[intersect(names(paths), type)]
  size <- c(2.2, 1.5)
  if ("trace" %in% type && is.null(parameters)) {
    parameters <- setdiff(estimated_scalars(x), "omega")
    if (length(parameters) == 0) parameters <- sprintf("Sigma[%s,%s]", rownames(x$Y), rownames(x$Y))
    parameters <- plot_selection(NULL, parameters,
                                 max(1, page_capacity(size)[["panels"]] - length(paths)),
                                 "parameters", what = "parameter")
  }
  traces <- if ("trace" %in% type) parameter_draws(x, parameters)
  time <- sample_times(x)
  if (is.null(time)) time <- seq_len(ncol(x$Y))
  index <- draw_index(x)
  chains <- max(index$.chain)
  chain_colours <- if (chains == 1) "grey30" else grDevices::hcl.colors(chains, "Dark 3")
  key <- if (length(paths) > 0) band_key(probability)
  if (chains > 1 && !is.null(traces)) {
    key <- join_keys(key, list(legend = paste("chain", seq_len(chains)), col = chain_colours,
                               lty = 1, lwd = 1, pch = NA, pt.cex = NA))
  }
  layout <- simple_pages(length(paths) + NCOL(traces) * !is.null(traces), page_capacity(size))
  draw_panels(length(paths) + NCOL(traces) * !is.null(traces), ncol = layout$ncol,
              legend = key, pages = layout$pages, draw = function(i) {
    if (i <= length(paths)) {
      q <- band_quantiles(paths[[i]]$draws, probability)
      empty_panel(time, q, list(main = paths[[i]]$label, xlab = "", ylab = ""), list(...))
      draw_bands(time, q)
    } else {
      draw_trace(traces, colnames(traces)[i - length(paths)], index, chain_colours, list(...))
    }
  })
  invisible(x)
}

# The trace panel of parameter `p` (a column of `draws`), a line per chain.
draw_trace <- function(draws, p, index, colours, dots) {
  empty_panel(index$.iteration, draws[, p], list(main = p, xlab = "Iteration", ylab = ""), dots)
  for (k in seq_along(colours)) {
    in_chain <- index$.chain == k
    graphics::lines(index$.iteration[in_chain], draws[in_chain, p],
                    col = grDevices::adjustcolor(colours[k], alpha.f = 0.8))
  }
}
