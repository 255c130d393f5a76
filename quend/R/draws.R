#' Low-level routine: draw a matrix from the matrix-normal distribution
#'
#' One draw from MN(M, U, V): the vectorised draw is normal with mean `vec(M)`
#' and covariance `V %x% U`.
#'
#' @param M Mean, an n x k matrix.
#' @param U Row covariance, an n x n symmetric positive definite matrix.
#' @param V Column covariance, a k x k symmetric positive definite matrix.
#' @return An n x k matrix.
#' @family low-level routines
#' @export
#' @examples
#' set.seed(1)
#' rmatnorm(matrix(0, 2, 3), diag(2), diag(3))
rmatnorm <- function(M, U, V) {
  check_numeric_matrix(M)
  check_covariance_argument(U)
  check_covariance_argument(V)
  check_positive_definite(U, nrow(M))
  check_positive_definite(V, ncol(M))
  .Call(`_quend_do_rmatnorm1`, M, U, V)
}

#' Low-level routine: draw the coefficients and error covariance of a VAR from their posterior
#'
#' One joint draw of `A` and `Sigma` for `y_t = A x_t + e_t`, with
#' `e_t ~ N(0, Sigma / w_t)`, under a normal-inverse-Wishart prior: `Sigma` is
#' inverse-Wishart with scale `prior$S` and `prior$nu` degrees of freedom and,
#' given `Sigma`, `A` is matrix-normal with mean `prior$A`, row covariance
#' `Sigma` and column precision `P`.
#'
#' Variables and regressors are rows, observations are columns.
#'
#' @param Y Data, an N x T matrix.
#' @param X Regressors, a K x T matrix.
#' @param P Prior column precision of `A`, a K x K matrix.
#' @param w Observation precision weights, a vector of length T.
#' @param prior A list with the prior mean `A` (N x K), the scale `S`
#'   (N x N) and the degrees of freedom `nu`.
#' @return A list of two matrices, `A` (N x K) and `Sigma` (N x N), carrying
#'   the `dim` attribute `c(2, 1)`.
#' @family low-level routines
#' @export
#' @examples
#' set.seed(1)
#' Y <- matrix(rnorm(40), 2, 20)
#' X <- rbind(Y[, c(1, 1:19)], 1)
#' prior <- list(A = matrix(0, 2, 3), S = diag(2), nu = 4)
#' draw <- sample_ASigma(Y, X, diag(3), rep(1, 20), prior)
#' draw[[1]]
sample_ASigma <- function(Y, X, P, w, prior) {
  # Sizes that do not match fail with the message of the operation that meets
  # them, as documented for the native routine; a prior that is not a list
  # of the three entries would fail in the conversion, without its name.
  if (!(is.list(prior) && all(c("A", "S", "nu") %in% names(prior)))) {
    stop("`prior` must be a list with the entries `A`, `S` and `nu`.", call. = FALSE)
  }
  .Call(`_quend_sample_ASigma`, Y, X, P, w, prior)
}

# Logical and integer matrices are converted like double ones by the native layer.
check_numeric_matrix <- function(x, arg = deparse(substitute(x))) {
  if (!((is.numeric(x) || is.logical(x)) && is.matrix(x) && all(is.finite(x)))) {
    stop(sprintf("`%s` must be a finite numeric matrix, not %s.", arg, describe(x)),
         call. = FALSE)
  }
  invisible(x)
}

# An n x n covariance (already known to be finite and symmetric) that the
# draw can factor: checked before any random number is drawn.
check_positive_definite <- function(x, n, arg = deparse(substitute(x))) {
  if (nrow(x) != n || ncol(x) != n) {
    stop(sprintf("`%s` must be a %d x %d numeric matrix, not a %d x %d matrix.", arg, n, n,
                 nrow(x), ncol(x)), call. = FALSE)
  }
  # The factorisation the draw makes (LAPACK's dpotrf), so that exactly the
  # matrices it would fail on are refused.
  if (inherits(tryCatch(chol.default(x), error = function(e) e), "error")) {
    stop(sprintf("`%s` must be symmetric positive definite.", arg), call. = FALSE)
  }
  invisible(x)
}

# A covariance argument of a draw must be finite and symmetric: Armadillo
# would otherwise factor its lower triangle only, with at most a warning on
# the console.  Positive definiteness, where a draw needs it, is checked by
# check_covariance() before any random number is drawn.
check_covariance_argument <- function(x, arg = deparse(substitute(x))) {
  # Symmetric up to rounding, as isSymmetric() has it, without its cost
  # (all.equal() takes forty times as long as a small draw).
  if (!(is.numeric(x) && is.matrix(x) && nrow(x) == ncol(x) && all(is.finite(x)) &&
        all(abs(x - t(x)) <= 100 * .Machine$double.eps * max(abs(x))))) {
    stop(sprintf("`%s` must be a finite symmetric numeric matrix.", arg), call. = FALSE)
  }
  invisible(x)
}
