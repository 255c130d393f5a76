# Choice of the lag order: the marginal likelihood of the Bayesian VAR and
# the information criteria of the least-squares VAR, all lag orders compared
# on the same observations.

#' Choose the number of lags of a VAR
#'
#' Compares the lag orders 1 to `max_lags` by the log marginal likelihood of
#' the homoskedastic normal-inverse-Wishart model (see
#' [marginal_likelihood()]) and by the information criteria of the VAR
#' estimated by least squares, as `vars::VARselect()` reports them.  Every
#' lag order is evaluated on the same observations, those after the first
#' `max_lags`, which serve as lags only; the criteria are comparable across
#' lag orders only then.
#'
#' For lag order p with `k = N p` lag coefficients per equation, `K`
#' coefficients per equation in all (the lags, the constant and the
#' exogenous variables), `T` observations and the least-squares residual
#' covariance `Sigma_p` (the cross-product of the residuals divided by `T`),
#' the criteria are `AIC = log|Sigma_p| + 2 N k / T`,
#' `HQ = log|Sigma_p| + 2 log(log T) N k / T`,
#' `BIC = log|Sigma_p| + log(T) N k / T` (Schwarz's criterion, `SC` in
#' 'vars') and `FPE = ((T + K) / (T - K))^N |Sigma_p|`; smaller is better.  A
#' criterion is `NA` for lag orders with too few observations for least
#' squares (`T <= K`).  The marginal likelihood, larger is better, exists for
#' every lag order, since the prior makes the posterior proper; it depends
#' on the prior, whose arguments `...` sets.  The name `lag.max` of
#' `vars::VARselect()` is refused with a message naming `max_lags`.
#'
#' @param data A numeric matrix, data frame or `ts`, as in [estimate_bvar()].
#' @param max_lags The largest number of lags to consider.
#' @param exogenous Exogenous variables, as in [estimate_bvar()].
#' @param ... Arguments of [niw_prior()] other than `data`, `lags` and
#'   `exogenous`, for example `shrinkage = "auto"` or `own_lag_mean = 1`; the
#'   prior of each lag order is built with them.
#' @return An object of class `quend_lag_selection`: a list with `criteria`,
#'   a data frame with one row per lag order and columns `lags`, `log_ml`,
#'   `AIC`, `HQ`, `BIC` and `FPE`; `selection`, the lag order each of these
#'   chooses (named by the column); `lags`, the order with the highest
#'   marginal likelihood; and `observations`, the number of observations the
#'   criteria are computed on.
#' @seealso [marginal_likelihood()], [niw_prior()]
#' @export
#' @examples
#' y <- us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")]
#' choice <- select_lags(y, max_lags = 6)
#' choice
#' choice$criteria
#' fit <- estimate_bvar(y, lags = choice$lags, stochastic_volatility = FALSE,
#'                      student_t = FALSE, draws = 100, show_progress = FALSE)
select_lags <- function(data, max_lags = 8, exogenous = NULL, ...) {
  max_lags <- check_whole(max_lags, min = 1)
  prior_arguments <- list(...)
  if ("lag.max" %in% names(prior_arguments)) {
    stop_renamed("lag.max", prior_arguments$lag.max, "select_lags")
  }
  check_argument_names(prior_arguments, setdiff(names(formals(niw_prior)),
                                                c("data", "lags", "exogenous")),
                       "niw_prior")
  given <- data
  matrix_data <- as_data_matrix(data)
  check_variation(matrix_data)
  if (nrow(matrix_data) <= max_lags + 1) {
    stop(sprintf("`data` must have more than `max_lags` + 1 = %d rows, not %d.", max_lags + 1,
                 nrow(matrix_data)), call. = FALSE)
  }
  aligned <- align_exogenous(exogenous, given, colnames(matrix_data))
  N <- ncol(matrix_data)
  n_obs <- nrow(matrix_data) - max_lags
  criteria <- lapply(seq_len(max_lags), function(p) {
    log_ml <- marginal_likelihood(given, lags = p, prior = prior_arguments,
                                  exogenous = exogenous, presample = max_lags)
    matrices <- var_matrices(matrix_data, p, aligned)
    kept <- seq.int(max_lags - p + 1, ncol(matrices$Y))
    c(lags = p, log_ml = log_ml,
      least_squares_criteria(matrices$Y[, kept, drop = FALSE],
                             matrices$X[, kept, drop = FALSE], N * p))
  })
  criteria <- as.data.frame(do.call(rbind, criteria))
  criteria$lags <- as.integer(criteria$lags)
  best <- function(values, larger = FALSE) {
    if (all(is.na(values))) return(NA_integer_)
    criteria$lags[if (larger) which.max(values) else which.min(values)]
  }
  selection <- c(log_ml = best(criteria$log_ml, larger = TRUE),
                 vapply(criteria[c("AIC", "HQ", "BIC", "FPE")], best, integer(1)))
  structure(list(criteria = criteria, selection = selection, lags = selection[["log_ml"]],
                 observations = n_obs),
            class = "quend_lag_selection")
}

# AIC, HQ, BIC and FPE of the least-squares VAR of Y (N x T) on X (K x T)
# with `k` lag coefficients per equation; NA without enough observations.
least_squares_criteria <- function(Y, X, k) {
  N <- nrow(Y)
  T <- ncol(Y)
  K <- nrow(X)
  missing <- c(AIC = NA_real_, HQ = NA_real_, BIC = NA_real_, FPE = NA_real_)
  if (T <= K) return(missing)
  qr_X <- qr(t(X))
  if (qr_X$rank < K) return(missing)
  residuals <- qr.resid(qr_X, t(Y))
  log_det <- determinant(crossprod(residuals) / T)$modulus[[1]]
  penalty <- N * k / T
  c(AIC = log_det + 2 * penalty, HQ = log_det + 2 * log(log(T)) * penalty,
    BIC = log_det + log(T) * penalty, FPE = ((T + K) / (T - K))^N * exp(log_det))
}

#' @export
print.quend_lag_selection <- function(x, digits = 4, ...) {
  cat(sprintf("Lag orders 1 to %d compared on the same %d observations\n",
              nrow(x$criteria), x$observations))
  shown <- x$criteria
  shown$lags <- NULL
  rownames(shown) <- x$criteria$lags
  print(signif(shown, digits))
  cat(sprintf("Chosen: %s\n",
              paste(sprintf("%s %s", c("marginal likelihood", names(x$selection)[-1]),
                            ifelse(is.na(x$selection), "-", x$selection)), collapse = ", ")))
  if (isTRUE(x$lags == nrow(x$criteria))) {
    cat("The marginal likelihood is highest at the largest order considered: try a larger `max_lags`.\n")
  }
  invisible(x)
}
