#' Low-level routine: latent scales of Student-t errors
#'
#' Draws the latent scales `lambda_t` of a VAR with Student-t errors from their
#' full conditional: inverse-gamma with shape `(nu + N) / 2` and scale
#' `(nu - 2 + q_t) / 2`, where `q_t = N * u_t` is the quadratic form of
#' observation t's residual in the inverse of its covariance without the
#' latent scale, `(sigma2_t Sigma)^-1`.  A priori the `lambda_t` are
#' inverse-gamma with shape `nu / 2` and scale `(nu - 2) / 2` (mean one), so
#' that the errors are Student-t with `nu` degrees of freedom and covariance
#' `sigma2_t Sigma`.
#'
#' All scales of one call come from one chi-square generator seeded by a
#' single uniform draw of R's generator; none is drawn when `nu + N <= 0`,
#' and the scales are then `NaN`.
#'
#' @param nu Degrees of freedom, a single number (greater than 2 for a proper
#'   prior).
#' @param u Quadratic forms of the residuals divided by `N`, one non-negative
#'   number per observation.
#' @param N Number of equations, a single integer.
#' @return A numeric vector of `length(u)` scales.
#' @seealso [sample_df()] for the degrees of freedom.
#' @family low-level routines
#' @export
#' @examples
#' set.seed(1)
#' sample_lambda(6, rchisq(5, df = 3) / 3, N = 3)
sample_lambda <- function(nu, u, N) {
  # nu + N <= 0 (or NaN) is documented to give NaN scales without a draw.
  if (!(is.numeric(nu) && length(nu) == 1)) {
    stop(sprintf("`nu` must be a single number, not %s.", describe(nu)), call. = FALSE)
  }
  if (!(is.numeric(u) && all(is.finite(u)) && all(u >= 0))) {
    stop("`u` must be a vector of finite non-negative numbers.", call. = FALSE)
  }
  check_whole(N, min = 1)
  as.vector(.Call(`_quend_sample_lambda`, nu, u, N))
}

#' Low-level routine: log kernel of the degrees of freedom of Student-t errors
#'
#' The logarithm of the unnormalised full conditional density of `nu` given the
#' latent scales: the sum over `t` of the log inverse-gamma densities of
#' `lambda_t` with shape `nu / 2` and scale `(nu - 2) / 2` plus the log of the
#' prior density `(nu - 1)^-2` on `nu > 2`.
#'
#' @param nu Degrees of freedom, a single number greater than 2.
#' @param lambda Latent scales, a vector of positive numbers.
#' @return A single number.
#' @family low-level routines
#' @export
#' @examples
#' lambda <- 1 / rgamma(100, shape = 3, rate = 2)
#' nu <- seq(2.5, 20, by = 0.5)
#' plot(nu, sapply(nu, log_kernel_df, lambda = lambda), type = "l")
log_kernel_df <- function(nu, lambda) {
  check_number(nu)
  if (nu <= 2) stop(sprintf("`nu` must be greater than 2, not %s.", format(nu)), call. = FALSE)
  if (!(is.numeric(lambda) && all(is.finite(lambda)) && all(lambda > 0))) {
    stop("`lambda` must be a vector of finite positive numbers.", call. = FALSE)
  }
  .Call(`_quend_log_kernel_df`, nu, lambda)
}

#' Low-level routine: adaptive Metropolis-Hastings step for the degrees of freedom
#'
#' One step for `nu` with a normal proposal of standard deviation
#' `adaptive_scale` truncated to `(2, Inf)`, targeting the density of
#' [log_kernel_df()].  From the third iteration (`s >= 2`) on, the scale is
#' adapted toward the target acceptance rate `adaptation[1]`: it is multiplied
#' by `sqrt(1 + s^-adaptation[2] * (a - adaptation[1]))`, where `a` is the
#' acceptance probability of this step.
#'
#' Random numbers: the proposal (drawn by 'RcppTN'), then one uniform.
#'
#' @param nu Current degrees of freedom, a single number greater than 2.
#' @param adaptive_scale Current proposal standard deviation, a single
#'   positive number.
#' @param lambda Latent scales, a vector of positive numbers.
#' @param s The 0-based iteration index of the chain, a single integer.
#' @param adaptation Target acceptance rate and decay exponent of the step
#'   size.
#' @return A list with the new degrees of freedom `aux_df` and the adapted
#'   scale `adaptive_scale`.
#' @seealso [sample_lambda()] for the latent scales.
#' @importFrom RcppTN rtn
#' @family low-level routines
#' @export
#' @examples
#' set.seed(1)
#' lambda <- 1 / rgamma(200, shape = 3, rate = 2)
#' state <- list(aux_df = 10, adaptive_scale = 1)
#' for (s in 0:499) {
#'   state <- sample_df(state$aux_df, state$adaptive_scale, lambda, s)
#' }
#' state
sample_df <- function(nu, adaptive_scale, lambda, s, adaptation = c(0.44, 0.6)) {
  # The truncated-normal draw never returns for these, so they are caught
  # here rather than left to the native code.
  check_number(nu)
  if (nu <= 2) stop(sprintf("`nu` must be greater than 2, not %s.", format(nu)), call. = FALSE)
  check_number(adaptive_scale, positive = TRUE)
  check_whole(s, min = 0)
  .Call(`_quend_sample_df`, nu, adaptive_scale, lambda, s, adaptation)
}

