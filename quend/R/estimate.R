#' Estimate a Bayesian VAR by Gibbs sampling
#'
#' Estimates `y_t = A x_t + e_t` with `e_t ~ N(0, lambda_t sigma2_t Sigma)`,
#' where `x_t` holds `lags` lags of all variables and a constant, under the
#' normal-inverse-Wishart prior of [niw_prior()].  Optionally the errors have
#' a common stochastic volatility `sigma2_t` (one volatility shared by all
#' equations, its logarithm an autoregression of order one) and Student-t
#' tails through latent scales `lambda_t` with unknown degrees of freedom.
#'
#' The chain first runs `burn_in` iterations, which are discarded, and then
#' `draws * thin` iterations started from the last burn-in state, of which
#' every `thin`-th is kept.
#'
#' With `chains` greater than one, that many chains run through
#' [future.apply::future_lapply()], each with its own L'Ecuyer-CMRG random
#' stream derived from the current seed (as [parallel::mclapply()] and the
#' 'future' framework do), so the same seed gives the same draws whether the
#' chains run one after the other or in parallel.  Where they run is set by
#' the user's [future::plan()]: sequentially by default, on the cores of the
#' machine with `plan(multisession)`, or on other backends of 'future'.  The
#' chains start from the same values (unless `starting_values` gives one set
#' per chain) and are combined into one fit whose draws are those of the
#' chains one after the other; [summary.quend_bvar()] then reports R-hat
#' across chains and the per-chain diagnostics.  Progress is reported through
#' 'progressr' (see [progressr::with_progress()]) as the chains finish; the
#' native progress bars are shown only for a single chain.
#'
#' @param data A numeric matrix, data frame or `ts` with observations in rows
#'   and variables in columns.
#' @param lags The number of lags.
#' @param stochastic_volatility Whether the errors have a common stochastic
#'   volatility.
#' @param student_t Whether the errors are Student-t (otherwise normal).
#' @param draws The number of posterior draws to keep.
#' @param burn_in The number of iterations discarded before the kept ones.
#' @param thin Keep every `thin`-th iteration.
#' @param centred Whether the volatility is sampled in the centred
#'   parameterisation (the default is the non-centred one with interweaving,
#'   which mixes better when the volatility varies little).
#' @param prior A prior from [niw_prior()]; by default its defaults for
#'   `data` and `lags`.
#' @param starting_values A list of starting values with the keys of the
#'   `last_draw` element of a fitted model (see Value); by default the
#'   least-squares estimates and neutral volatility values.  With several
#'   chains, either one such list for all chains or an unnamed list of one
#'   per chain (as in `last_draw` of a fit with several chains).
#' @param chains The number of chains.
#' @param show_progress Whether to print the banner and progress bars.
#' @return An object of class `quend_bvar`: a list with `posterior` (the kept
#'   draws: `A` an N x K x S array, `Sigma` N x N x S, `sigma2`, `h`, `S`,
#'   `lambda` T x S, and the scalar parameters `df`, `rho`, `omega`,
#'   `sigma2v`, `sigma2_omega`, `s_` as S x 1 matrices; with several
#'   chains the S = `chains` x `draws` draws of the chains one after the
#'   other), `last_draw` (the final state, usable as `starting_values` of a
#'   further run; with several chains an unnamed list of one state per
#'   chain), the data matrices `Y` (N x T) and `X` (K x T), the prior and the
#'   settings.
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      draws = 200, burn_in = 200, show_progress = FALSE)
#' fit
#' summary(fit)
#'
#' # Two chains, run in parallel when a parallel plan is set, for example
#' # future::plan(future::multisession, workers = 2)
#' set.seed(1)
#' fit2 <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 1, draws = 200,
#'                       burn_in = 200, chains = 2, show_progress = FALSE)
#' summary(fit2)$parameters
estimate_bvar <- function(data, lags = 4, stochastic_volatility = TRUE, student_t = TRUE,
                          draws = 1000, burn_in = 1000, thin = 1, centred = FALSE,
                          prior = NULL, starting_values = NULL, chains = 1,
                          show_progress = interactive()) {
  time_index <- if (stats::is.ts(data)) stats::time(data) else NULL
  data <- as_data_matrix(data)
  lags <- check_whole(lags, min = 1)
  draws <- check_whole(draws, min = 1)
  burn_in <- check_whole(burn_in, min = 0)
  thin <- check_whole(thin, min = 1)
  chains <- check_whole(chains, min = 1)
  check_flag(stochastic_volatility)
  check_flag(student_t)
  check_flag(centred)
  check_flag(show_progress)
  if (is.null(prior)) prior <- niw_prior(data, lags)
  if (!inherits(prior, "quend_prior")) {
    stop("`prior` must be made by `niw_prior()`.", call. = FALSE)
  }
  if (prior$settings$lags != lags || nrow(prior$A) != ncol(data)) {
    stop("`prior` must be made for the same variables and `lags` as the model.",
         call. = FALSE)
  }
  if (as.double(draws) * thin > .Machine$integer.max ||
      as.double(burn_in) > .Machine$integer.max) {
    stop("`draws * thin` and `burn_in` must each be below 2^31.", call. = FALSE)
  }

  matrices <- var_matrices(data, lags)
  N <- nrow(matrices$Y)
  if (is.null(starting_values)) {
    starting_values <- default_starting_values(matrices, prior, centred)
  }
  native_prior <- list(A = prior$A, S = prior$S, nu = prior$nu,
                       sv_a = prior$sv_a, sv_s = prior$sv_s,
                       df_shape = prior$df_shape, df_scale = prior$df_scale)
  run <- function(n, thin, start, show_progress) {
    .Call(`_quend_bvar_mgig_cpp`, as.integer(n), matrices$Y, matrices$X, native_prior,
          start, mixture_table(N), !stochastic_volatility, centred, !student_t,
          as.integer(thin), show_progress)
  }

  sample_chain <- function(start, show_progress) {
    if (burn_in > 0) {
      if (show_progress) message("Burn-in: ", burn_in, " iterations")
      # Keeping one draw of the burn-in is enough: only its last state is used.
      start <- run(burn_in, burn_in, start, show_progress)$last_draw
    }
    if (show_progress) message("Sampling: ", draws * thin, " iterations")
    run(draws * thin, thin, start, show_progress)
  }
  chain <- if (chains == 1) {
    sample_chain(chain_starts(starting_values, 1)[[1]], show_progress)
  } else {
    run_chains(sample_chain, chain_starts(starting_values, chains), ncol(matrices$Y), draws)
  }

  structure(
    list(posterior = name_draws(chain$posterior, rownames(matrices$Y), rownames(matrices$X)),
         last_draw = chain$last_draw,
         Y = matrices$Y, X = matrices$X, data = data, time = time_index,
         lags = lags, prior = prior,
         settings = list(stochastic_volatility = stochastic_volatility,
                         student_t = student_t, centred = centred, draws = draws,
                         burn_in = burn_in, thin = thin, chains = chains)),
    class = "quend_bvar")
}

# Y (N x T) and X (K x T) of a VAR with `lags` lags and a constant, from data
# with observations in rows.
var_matrices <- function(data, lags) {
  n_obs <- nrow(data)
  if (n_obs <= lags) {
    stop(sprintf("`data` must have more rows than `lags` (%d), not %d.", lags, n_obs),
         call. = FALSE)
  }
  rows <- (lags + 1):n_obs
  Y <- t(data[rows, , drop = FALSE])
  X <- do.call(rbind, c(lapply(seq_len(lags), function(l) t(data[rows - l, , drop = FALSE])),
                        list(rep(1, length(rows)))))
  rownames(Y) <- colnames(data)
  rownames(X) <- regressor_names(colnames(data), lags)
  colnames(Y) <- colnames(X) <- NULL
  list(Y = Y, X = X)
}

default_starting_values <- function(matrices, prior, centred) {
  Y <- matrices$Y
  X <- matrices$X
  T <- ncol(Y)
  # Posterior mean of A under the prior, which exists also when K > T.
  P <- solve(prior$V)
  A <- t(solve(X %*% t(X) + P, X %*% t(Y) + P %*% t(prior$A)))
  E <- Y - A %*% X
  Sigma <- (E %*% t(E) + prior$S) / (T + prior$nu)
  # Log-volatility path: the demeaned log of the average squared standardised
  # residual, smoothed over a year.  The autoregression of the volatility
  # needs a path that is not constant to start from.
  z2 <- colMeans(backsolve(chol(Sigma), E, transpose = TRUE)^2)
  proxy <- stats::filter(log(z2 + 1e-3), rep(1 / 4, 4), sides = 1)
  proxy[is.na(proxy)] <- log(z2[is.na(proxy)] + 1e-3)
  proxy <- as.vector(proxy) - mean(proxy)
  rho <- 0.9
  # Innovation scale of an AR(1) with coefficient rho and the proxy's spread.
  scale <- max(stats::sd(proxy), 0.05) * sqrt(1 - rho^2)
  # Centred: h is the log-volatility, with innovation variance sigma2v;
  # non-centred: h is standardised and the log-volatility is omega * h.
  h <- if (centred) proxy else proxy / scale
  list(A = unname(A), Sigma = unname((Sigma + t(Sigma)) / 2), V = unname(prior$V),
       h = h, rho = rho, omega = scale, sigma2v = scale^2, S = rep(0, T),
       sigma2_omega = 0.5, s_ = prior$sv_s, lambda = rep(1, T), df = 10)
}

# The auxiliary mixture table for the log-volatility measurement error of N
# variables: shipped with the package for N up to 100 (fitted once by
# data-raw/mixture_tables.R); for larger N the sampler fits the table itself
# and ignores this one.
mixture_table <- function(N) {
  tables <- mixture_tables()
  if (N <= dim(tables)[3]) return(tables[, , N])
  if (N <= 100) return(fit_mixture_table(N))
  tables[, , dim(tables)[3]]
}

# Dimension names of the kept draws.  The prior column covariance V is the
# same in every draw and stays in `prior`.
name_draws <- function(posterior, variables, regressors) {
  posterior$V <- NULL
  dimnames(posterior$A) <- list(variables, regressors, NULL)
  dimnames(posterior$Sigma) <- list(variables, variables, NULL)
  posterior
}

mixture_tables <- function() .mixture_tables
