# Posterior draws of a fit as a matrix of named parameters, and their export
# to data frames and to the 'posterior' and 'coda' packages.

# The number of chains of a fit, and the chain and iteration of every draw
# (chains one after the other).
n_chains <- function(object) {
  chains <- object$settings$chains
  if (is.null(chains)) 1L else chains
}

draw_index <- function(object) {
  chains <- n_chains(object)
  per_chain <- dim(object$posterior$A)[3] / chains
  data.frame(.chain = rep(seq_len(chains), each = per_chain),
             .iteration = rep(seq_len(per_chain), times = chains),
             .draw = seq_len(per_chain * chains))
}

# The scalar parameters the model estimates.
estimated_scalars <- function(object) {
  s <- object$settings
  c(if (s$student_t) "df",
    if (s$stochastic_volatility) c("rho", "omega", "sigma2v", "sigma2_omega", "s_"),
    hyperparameter_names(object$prior$hierarchy))
}

# Whether the fit keeps the T-length paths of every draw (volatility,
# latent scales), and a clear stop for what needs them when it does not.
keeps_paths <- function(object) !isFALSE(object$settings$keep_paths)

check_paths_kept <- function(object, what, instead = "") {
  if (!keeps_paths(object)) {
    stop(sprintf(paste0("`object` must keep the volatility and latent scale paths for %s, ",
                        "but it was estimated with `keep_paths = FALSE`: estimate it with ",
                        "`keep_paths = TRUE`%s."), what, instead), call. = FALSE)
  }
  invisible(object)
}

# Makers of the S x P draw matrices of the parameter groups the model has,
# columns named "A[equation,regressor]", "Sigma[row,column]" (lower
# triangle), the scalar names, "sigma2[period]" and "lambda[period]" (when
# the fit keeps the paths).
parameter_groups <- function(object) {
  post <- object$posterior
  variables <- rownames(object$Y)
  regressors <- rownames(object$X)
  S <- dim(post$A)[3]
  lower <- lower.tri(diag(length(variables)), diag = TRUE)
  named <- function(draws, names) {
    colnames(draws) <- names
    draws
  }
  periods <- function(name) sprintf("%s[%s]", name, sample_period_names(object))
  groups <- list(
    A = function() {
      named(t(posterior_rows(post$A)),
            sprintf("A[%s,%s]", variables, rep(regressors, each = length(variables))))
    },
    Sigma = function() {
      named(t(posterior_rows(post$Sigma, which(lower))),
            sprintf("Sigma[%s,%s]", variables[row(lower)[lower]], variables[col(lower)[lower]]))
    },
    scalars = function() {
      scalars <- estimated_scalars(object)
      matrix(vapply(post[scalars], as.vector, numeric(S)), S,
             dimnames = list(NULL, scalars))
    })
  if (object$settings$stochastic_volatility && keeps_paths(object)) {
    groups$sigma2 <- function() named(t(post$sigma2), periods("sigma2"))
  }
  if (object$settings$student_t && keeps_paths(object)) {
    groups$lambda <- function() named(t(post$lambda), periods("lambda"))
  }
  groups
}

# The draws of `parameters` (names of groups or of single parameters) as an
# S x P matrix.
parameter_draws <- function(object, parameters) {
  groups <- parameter_groups(object)
  if (!(is.character(parameters) && length(parameters) > 0 && !anyNA(parameters))) {
    stop(sprintf("`parameters` must be a character vector of parameter or group names, not %s.",
                 describe(parameters)), call. = FALSE)
  }
  scalars <- estimated_scalars(object)
  group_of <- ifelse(parameters %in% names(groups), parameters,
                     ifelse(parameters %in% scalars, "scalars", sub("\\[.*$", "", parameters)))
  unknown <- parameters[!group_of %in% names(groups)]
  s <- object$settings
  if (any(group_of %in% c(if (s$stochastic_volatility) "sigma2", if (s$student_t) "lambda"))) {
    check_paths_kept(object, "the draws of `sigma2` and `lambda`")
  }
  if (length(unknown) > 0) {
    stop(sprintf(paste0("`parameters` names parameters the model does not have: %s.\n",
                        "The groups are %s; single parameters are named like %s."),
                 quote_names(unknown), quote_names(names(groups)),
                 quote_names(c(colnames(groups$A())[1], colnames(groups$Sigma())[1]))),
         call. = FALSE)
  }
  built <- lapply(groups[unique(group_of)], function(make) make())
  pieces <- lapply(seq_along(parameters), function(i) {
    all <- built[[group_of[i]]]
    if (parameters[i] == group_of[i]) return(all)
    if (!parameters[i] %in% colnames(all)) {
      stop(sprintf("`parameters` names a parameter the model does not have: %s.",
                   quote_names(parameters[i])), call. = FALSE)
    }
    all[, parameters[i], drop = FALSE]
  })
  draws <- do.call(cbind, pieces)
  draws[, !duplicated(colnames(draws)), drop = FALSE]
}

#' Posterior draws of an estimated VAR as a data frame or for other packages
#'
#' `as.data.frame()` gives one row per posterior draw, with the chain, the
#' iteration within the chain and the draw number in the columns `.chain`,
#' `.iteration` and `.draw` (the names the 'posterior' package uses), then
#' one column per parameter.  `as_draws_array()` and `as.mcmc.list()` hand
#' the draws to the 'posterior' and 'coda' packages for their diagnostics and
#' summaries; they need those packages, which quend suggests but does not
#' require.
#'
#' Parameters are chosen by group or by name.  The groups are `"A"` (the
#' coefficients, named `A[equation,regressor]`), `"Sigma"` (the lower
#' triangle of the error covariance at unit volatility, named
#' `Sigma[row,column]`), `"scalars"` (the estimated scalar parameters: `df`
#' with Student-t errors; `rho`, `omega`, `sigma2v`, `sigma2_omega` and `s_`
#' with stochastic volatility), and the latent paths `"sigma2"` (volatility)
#' and `"lambda"` (latent scales), named by sample period.  The draws are
#' those the sampler kept: in the non-centred volatility model the sign of
#' `omega` is not identified and flips between draws.
#'
#' @param x A model from [estimate_bvar()].
#' @param row.names,optional Not used.
#' @param parameters A character vector of group names and names of single
#'   parameters.  By default `as.data.frame()` takes the scalar parameters
#'   when the model has any and `Sigma` otherwise (the homoskedastic normal
#'   model has no scalar parameters); the other functions take `A`, `Sigma`
#'   and the scalars.
#' @param ... Not used.
#' @return `as.data.frame()`: a data frame.  `as_draws_array()`: a
#'   `draws_array` of iterations x chains x parameters.  `as.mcmc.list()`: an
#'   `mcmc.list` with one `mcmc` object per chain, its iterations numbered as
#'   the sampler's after the burn-in.
#' @family diagnostics
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1,
#'                      draws = 200, burn_in = 100, show_progress = FALSE)
#' head(as.data.frame(fit))
#' head(as.data.frame(fit, parameters = c("df", "Sigma[FEDFUNDS,FEDFUNDS]")))
#' posterior::summarise_draws(posterior::as_draws_array(fit, parameters = "scalars"))
#' if (requireNamespace("coda", quietly = TRUE)) {
#'   coda::effectiveSize(coda::as.mcmc.list(fit, parameters = "Sigma"))
#' }
as.data.frame.quend_bvar <- function(x, row.names = NULL, optional = FALSE,
                                     parameters = NULL, ...) {
  check_dots_empty(...)
  if (is.null(parameters)) {
    parameters <- if (length(estimated_scalars(x)) > 0) "scalars" else "Sigma"
  }
  draws <- parameter_draws(x, parameters)
  cbind(draw_index(x), as.data.frame(draws, optional = TRUE))
}

#' @rdname as.data.frame.quend_bvar
#' @exportS3Method posterior::as_draws_array
as_draws_array.quend_bvar <- function(x, parameters = c("A", "Sigma", "scalars"), ...) {
  check_dots_empty(...)
  draws <- parameter_draws(x, parameters)
  chains <- n_chains(x)
  arr <- array(draws, c(nrow(draws) / chains, chains, ncol(draws)),
               dimnames = list(iteration = NULL, chain = NULL, variable = colnames(draws)))
  posterior::as_draws_array(arr)
}

#' @rdname as.data.frame.quend_bvar
#' @exportS3Method posterior::as_draws
as_draws.quend_bvar <- function(x, parameters = c("A", "Sigma", "scalars"), ...) {
  as_draws_array.quend_bvar(x, parameters = parameters, ...)
}

#' @rdname as.data.frame.quend_bvar
#' @exportS3Method coda::as.mcmc.list
as.mcmc.list.quend_bvar <- function(x, parameters = c("A", "Sigma", "scalars"), ...) {
  check_dots_empty(...)
  require_suggested("coda")
  draws <- parameter_draws(x, parameters)
  chain <- draw_index(x)$.chain
  thin <- x$settings$thin
  coda::mcmc.list(lapply(split(seq_len(nrow(draws)), chain), function(rows) {
    coda::mcmc(draws[rows, , drop = FALSE], start = x$settings$burn_in + thin, thin = thin)
  }))
}

require_suggested <- function(package) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop(sprintf("The package '%s' is needed for this: install it with install.packages(\"%s\").",
                 package, package), call. = FALSE)
  }
  invisible(TRUE)
}
