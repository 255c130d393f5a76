# Checks of user-supplied starting values and priors against the model, so
# that a wrong key, length or value is named before the sampler starts
# (inside it the same faults surface as dimension errors of Armadillo, as
# NaN draws, or as a truncated-normal draw that never returns).

# Keys of a chain state that the sampler reads, with what each must be.  T is
# the number of sample periods, N the variables, K the regressors.
# The coefficient covariance V is the prior's, not the state's.
state_keys <- c("A", "Sigma", "h", "S", "lambda", "rho", "omega", "sigma2v",
                "sigma2_omega", "s_", "df")

# Stops naming the first offending key of `start` (`arg` is how the caller
# refers to it, for example "starting_values[[2]]").
check_starting_values <- function(start, N, K, T, arg = "starting_values") {
  if (!is.list(start) || is.null(names(start))) {
    stop(sprintf("`%s` must be a named list with the keys of a fit's `last_draw`, not %s.",
                 arg, describe(start)), call. = FALSE)
  }
  missing_keys <- setdiff(state_keys, names(start))
  if (length(missing_keys) > 0) {
    stop(sprintf("`%s` must have the keys of a fit's `last_draw`; it lacks %s.", arg,
                 paste0("`", missing_keys, "`", collapse = ", ")), call. = FALSE)
  }
  key <- function(name) sprintf("%s$%s", arg, name)
  check_finite_matrix(start$A, N, K, key("A"))
  check_covariance(start$Sigma, N, key("Sigma"))
  check_path(start$h, T, key("h"))
  check_path(start$S, T, key("S"), what = "mixture components (whole numbers 0 to 9)",
             ok = function(x) x == round(x) & x >= 0 & x <= 9)
  check_path(start$lambda, T, key("lambda"), what = "positive numbers",
             ok = function(x) x > 0)
  check_scalar(start$rho, key("rho"), "a number strictly between -1 and 1",
               function(x) abs(x) < 1)
  check_scalar(start$omega, key("omega"), "a finite number", function(x) TRUE)
  for (name in c("sigma2v", "sigma2_omega", "s_")) {
    check_scalar(start[[name]], key(name), "a positive number", function(x) x > 0)
  }
  check_scalar(start$df, key("df"), "a number greater than 2", function(x) x > 2)
  invisible(start)
}

check_scalar <- function(x, arg, what, ok) {
  if (!(is.numeric(x) && length(x) == 1 && is.finite(x) && ok(x))) {
    stop(sprintf("`%s` must be %s, not %s.", arg, what, describe(x)), call. = FALSE)
  }
}

# A vector (or one-column matrix) of one finite value per sample period.
check_path <- function(x, T, arg, what = "finite numbers", ok = function(x) TRUE) {
  shape_ok <- is.numeric(x) && length(x) == T && (is.null(dim(x)) || NCOL(x) == 1)
  if (!shape_ok) {
    stop(sprintf("`%s` must hold one value per sample period (T = %d), not %s.", arg, T,
                 describe(x)), call. = FALSE)
  }
  if (!all(is.finite(x) & ok(x))) {
    stop(sprintf("`%s` must hold %s.", arg, what), call. = FALSE)
  }
}

check_finite_matrix <- function(x, rows, cols, arg) {
  if (!(is.numeric(x) && is.matrix(x) && identical(dim(x), as.integer(c(rows, cols))))) {
    got <- if (is.matrix(x)) sprintf("a %d x %d matrix", nrow(x), ncol(x)) else describe(x)
    stop(sprintf("`%s` must be a %d x %d numeric matrix, not %s.", arg, rows, cols, got),
         call. = FALSE)
  }
  if (!all(is.finite(x))) stop(sprintf("`%s` must hold finite numbers.", arg), call. = FALSE)
}

check_covariance <- function(x, n, arg) {
  check_finite_matrix(x, n, n, arg)
  if (!isSymmetric(unname(x)) ||
      inherits(tryCatch(chol(x), error = function(e) e), "error")) {
    stop(sprintf("`%s` must be symmetric positive definite.", arg), call. = FALSE)
  }
}

# The entries of a prior from niw_prior() that the sampler reads, checked
# when a prior is passed in (and possibly edited by hand) rather than built.
check_prior <- function(prior, N, K) {
  check_finite_matrix(prior$A, N, K, "prior$A")
  check_covariance(prior$V, K, "prior$V")
  check_covariance(prior$S, N, "prior$S")
  check_scalar(prior$nu, "prior$nu", sprintf("a number greater than N + 1 = %d", N + 1),
               function(x) x > N + 1)
  for (name in c("sv_a", "sv_s", "df_shape", "df_scale")) {
    check_scalar(prior[[name]], paste0("prior$", name), "a positive number", function(x) x > 0)
  }
  invisible(prior)
}

# Every variable must vary, and by more than rounding at its level: a
# constant column makes the regressors collinear with the constant, and a
# series whose range is below 1e-4 of its level (a series in levels around
# 1e6 that moves by a few units) loses its variation in the cross products
# with the constant.  Both end in singular systems deep inside the sampler.
check_variation <- function(data, arg = "data") {
  level <- apply(abs(data), 2, max)
  spread <- apply(data, 2, function(x) max(x) - min(x))
  constant <- colnames(data)[spread == 0]
  if (length(constant) > 0) {
    stop(sprintf("`%s` must vary in every column: %s %s constant.", arg,
                 quote_names(constant), if (length(constant) == 1) "is" else "are"),
         call. = FALSE)
  }
  flat <- colnames(data)[spread < 1e-4 * level]
  if (length(flat) > 0) {
    stop(sprintf(paste0("`%s` must vary in every column by more than 1/10,000 of its level: ",
                        "%s barely %s. Subtract the mean, take differences or change the units."),
                 arg, quote_names(flat), if (length(flat) == 1) "moves" else "move"),
         call. = FALSE)
  }
  invisible(data)
}
