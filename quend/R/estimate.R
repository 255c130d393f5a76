#' Estimate a Bayesian VAR by Gibbs sampling
#'
#' Estimates `y_t = A x_t + e_t` with `e_t ~ N(0, lambda_t sigma2_t Sigma)`,
#' where `x_t` holds `lags` lags of all variables, a constant and the values
#' in period `t` of the exogenous variables, if any, under the
#' normal-inverse-Wishart prior of [niw_prior()].  Optionally the errors have
#' a common stochastic volatility `sigma2_t` (one volatility shared by all
#' equations, its logarithm an autoregression of order one) and Student-t
#' tails through latent scales `lambda_t` with unknown degrees of freedom.
#'
#' Each iteration updates the blocks of the model in turn.  The coefficients
#' and `Sigma` are drawn jointly from their normal-inverse-Wishart
#' conditional; the homoskedastic normal model needs nothing else, and its
#' draws are independent.  With Student-t errors alone the degrees of freedom
#' move together with the scale of `Sigma` (the latent scales integrated
#' out), then the latent scales are drawn.  With the volatility alone the
#' path is drawn through the auxiliary normal mixture of the log squared
#' residuals, with interweaving (non-centred form) and a refresh of the
#' mixture indicators, `rho` and `sigma2v` with the path integrated out.
#' With both, the volatility path, `rho`, `sigma2v`, the degrees of freedom
#' and the scale of `Sigma` move as one block with the latent scales
#' integrated out analytically: a random walk on the parameters (adapted
#' during the burn-in, fixed afterwards) with the path proposed from its
#' Gaussian approximation at the proposed values and accepted by the exact
#' Student-t likelihood, several times per iteration; the latent scales
#' follow.  Heavy tails and rough volatility explain the same outliers, and
#' updating them one at a time would cross that ridge slowly.
#'
#' The chain first runs `burn_in` iterations, which are discarded, and then
#' `draws * thin` iterations more, of which every `thin`-th is kept.  The
#' sampler runs in chunks of kept draws, each continuing the chain exactly
#' where the previous one stopped, so that the memory in use stays close to
#' the size of the kept draws; a run whose draws cannot fit in the available
#' memory stops before it starts, saying how much it would need.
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
#' native progress bars are shown only for a single chain.  An interrupt stops
#' the chains: the workers of a `multisession` plan are ended, and the next
#' call starts new ones.
#'
#' @section Draws on disk:
#' With `storage = "disk"` the coefficients and the covariances of the kept
#' draws, whose size grows with the square of the number of variables (25 GB
#' for 10,000 draws of 250 variables with 4 lags), are written to files as
#' the chain runs, a chunk of draws at a time, and only the small per-draw
#' values stay in memory.  `fit$posterior$A` and `fit$posterior$Sigma` are
#' then references to the files with the dimensions of the arrays they stand
#' for (`dim()` works on them, `x[, , draws]` and `as.array()` read draws
#' into memory).  [predict()][predict.quend_bvar()], [impulse_responses()],
#' [variance_decomposition()], [historical_decomposition()], `summary()`,
#' `fitted()`, `residuals()`, `coef()` and the exports read them a block of
#' draws (or of parameters) at a time, by default at most 256 MB (the option
#' `quend.block_bytes`) and 16 MB for a block of draws, which are processed
#' one by one, and give the same results as a fit in memory from
#' the same seed; sign restrictions and `vcov()` need all draws in memory at
#' once.  The draws are kept in double precision, so nothing is lost.
#'
#' The directory `path` holds, per chain k, `A-chaink.bin` and
#' `Sigma-chaink.bin`: the draws one after the other, each slice in R's
#' column-major order, as 8-byte little-endian doubles, so that a file is
#' `as.vector()` of that chain's part of the array (N x K per draw for `A`,
#' N x N for `Sigma`).  `index.csv` lists the files, one row each, with the
#' columns `array`, `file`, `chain`, `first_draw` and `last_draw` (the draws
#' of the fit the file holds), `dim1` and `dim2` (the extents of one draw),
#' `type` (`"double"`), `bytes` (8) and `endian` (`"little"`).  Draw s of a
#' file is read with
#' `readBin(con, "double", n = dim1 * dim2)` after
#' `seek(con, 8 * dim1 * dim2 * (s - first_draw))`; the names of the rows and
#' columns are those of `fit$Y` and `fit$X`.
#'
#' A directory given as `path` must be new or empty; it is kept, and the fit
#' reads from it for as long as it exists.  Without `path` the files go to a
#' new directory under [tempdir()], removed when the fit and all copies of
#' it are gone (at the next garbage collection) or when the R session ends;
#' give a `path` to keep the draws of a fit that is saved for another
#' session.  With several chains on parallel workers, the workers must see
#' the same file system (as those of `multisession` and `multicore` plans
#' do).
#'
#' @param data A numeric matrix, data frame, `ts`, `xts` or `zoo` series with
#'   observations in rows and variables in columns, each column with a name
#'   of its own.  A data frame may carry the dates of its rows in one Date
#'   column or as row names such as `"2023-04-01"`, and an `xts` or `zoo`
#'   series carries them in its index; forecasts and plots then use them.
#'   Dated rows out of order are sorted by date (with a message); the dates
#'   must be equally spaced (months apart on the same day of the month or at
#'   month ends, or a fixed number of days apart, or business days), and a
#'   gap is refused naming the first one.
#' @param lags The number of lags.
#' @param stochastic_volatility Whether the errors have a common stochastic
#'   volatility.
#' @param student_t Whether the errors are Student-t (otherwise normal).
#' @param draws The number of posterior draws to keep.
#' @param burn_in The number of iterations discarded before the kept ones.
#'   By default (`NULL`) 1000 for a model with stochastic volatility or
#'   Student-t errors, and 0 for the homoskedastic normal model, whose
#'   sampler draws every iteration independently from the exact
#'   normal-inverse-Wishart posterior, so that there is nothing to burn in.
#' @param thin Keep every `thin`-th iteration.
#' @param centred Whether the volatility is sampled in the centred
#'   parameterisation (the default is the non-centred one with interweaving,
#'   which mixes better when the volatility varies little).
#' @param prior A prior from [niw_prior()], made for the same `data`, `lags`
#'   and `exogenous`; or a list of arguments of [niw_prior()] other than
#'   those three, for example `list(shrinkage = "auto")`.  By default the
#'   defaults of [niw_prior()].
#' @param exogenous `NULL`, or exogenous variables (dummies, trends,
#'   observed foreign variables) as a numeric matrix, data frame or `ts` with
#'   one row per observation of `data`: two `ts` are aligned by time (the
#'   exogenous series must cover the span of `data`), other inputs row by
#'   row.  Their coefficients get the loose normal prior of [niw_prior()]
#'   (`exogenous_variance`); forecasts need their future values (see
#'   [predict.quend_bvar()]).
#' @param starting_values A list of starting values with the keys of the
#'   `last_draw` element of a fitted model (see Value); by default the
#'   least-squares estimates and neutral volatility values.  With several
#'   chains, either one such list for all chains or an unnamed list of one
#'   per chain (as in `last_draw` of a fit with several chains).  They only
#'   start the chain: the prior, including its coefficient covariance `V`,
#'   always comes from `prior`, so a run continued from an earlier fit's
#'   `last_draw` under a new prior uses the new one.
#' @param keep_paths Whether to keep the T-length paths of every draw (the
#'   volatility `sigma2` and `h`, the mixture indicators `S` and the latent
#'   scales `lambda`).  Without them the fit holds the coefficients, the error
#'   covariance, the scalar parameters and, of the volatility, its last
#'   value and its mean over the sample of every draw: enough for forecasts,
#'   residuals, impulse responses, decompositions, the summary and trace
#'   plots, but not for the simulated fitted values, the volatility path and
#'   the plots of the paths; with many variables the paths are a small part
#'   of the memory anyway.
#' @param chains The number of chains, up to 1,000.
#' @param storage Where the coefficients and covariances of the draws are
#'   kept: `"memory"`, in the fit, or `"disk"`, in files that the fit refers
#'   to (see "Draws on disk").
#' @param path With `storage = "disk"`, a new or empty directory for the
#'   files, kept after the session; by default (`NULL`) a temporary one.
#' @param show_progress Whether to show a progress bar.
#' @param p Not an argument: the lag order is `lags`.  Other VAR packages call
#'   it `p`; `p = 2` is refused with a message pointing to `lags` rather than
#'   being taken (by R's partial matching) for `prior`.
#' @return An object of class `quend_bvar`: a list with `posterior` (the kept
#'   draws: `A` an N x K x S array, `Sigma` N x N x S, `sigma2`, `h`, `S`,
#'   `lambda` T x S, and the scalar parameters `df`, `rho`, `omega`,
#'   `sigma2v`, `sigma2_omega`, `s_` as S x 1 matrices, `last_h`, the last
#'   period's `h` of every draw, and `mean_sigma2`, the volatility averaged
#'   over the sample periods in every draw; with several chains the
#'   S = `chains` x `draws` draws of the chains one after the other; with
#'   `storage = "disk"`, `A` and `Sigma` refer to files, see "Draws on
#'   disk"),
#'   `last_draw` (the final state, usable as `starting_values` of a further
#'   run; with several chains an unnamed list of one state per chain), the
#'   data matrices `Y` (N x T) and `X` (K x T: the lags, newest first, the
#'   constant, then the exogenous variables), `exogenous` (the aligned
#'   exogenous values, one row per observation, or `NULL`), `time` (of a
#'   `ts`) or `dates` (of a data frame), the prior and the settings.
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
#'
#' # Coefficients and covariances on disk, in a temporary directory.
#' fit_disk <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 2, draws = 200,
#'                           storage = "disk", show_progress = FALSE)
#' fit_disk$posterior$A
#' index <- read.csv(file.path(fit_disk$posterior$A$directory, "index.csv"))
#' index
#' predict(fit_disk, horizon = 4)
estimate_bvar <- function(data, lags = 4, stochastic_volatility = TRUE, student_t = TRUE,
                          draws = 1000, burn_in = NULL, thin = 1, centred = FALSE,
                          prior = NULL, starting_values = NULL, exogenous = NULL,
                          keep_paths = TRUE, chains = 1, storage = c("memory", "disk"),
                          path = NULL, show_progress = interactive(), p) {
  if (!missing(p)) stop_renamed("p", p, "estimate_bvar")
  time_index <- if (stats::is.ts(data)) stats::time(data) else NULL
  inputs <- inputs_in_date_order(data, exogenous)
  data <- inputs$data
  exogenous <- inputs$exogenous
  dates <- data_dates(data)
  given <- data
  data <- as_data_matrix(data)
  check_variation(data)
  exogenous <- align_exogenous(exogenous, given, colnames(data))
  lags <- check_whole(lags, min = 1)
  draws <- check_whole(draws, min = 1)
  check_flag(stochastic_volatility)
  check_flag(student_t)
  if (is.null(burn_in)) burn_in <- if (stochastic_volatility || student_t) 1000 else 0
  burn_in <- check_whole(burn_in, min = 0)
  thin <- check_whole(thin, min = 1)
  chains <- check_whole(chains, min = 1, max = max_chains)
  check_flag(centred)
  check_flag(keep_paths)
  check_flag(show_progress)
  storage <- match.arg(storage)
  if (as.double(draws) * thin > .Machine$integer.max ||
      as.double(burn_in) > .Machine$integer.max) {
    stop("`draws * thin` and `burn_in` must each be below 2^31.", call. = FALSE)
  }
  # Before the prior and the starting values are built: the draws of all
  # chains must fit in memory.
  n_regressors <- ncol(data) * lags + 1 + NCOL(exogenous) * !is.null(exogenous)
  check_posterior_memory(ncol(data), n_regressors, max(nrow(data) - lags, 0), draws,
                         keep_paths, chains, storage = storage,
                         disk_free = if (storage == "disk") {
                           available_disk(existing_parent(if (is.null(path)) tempdir() else path))
                         } else Inf)
  built <- is.null(prior) || (is.list(prior) && !inherits(prior, "quend_prior"))
  if (built) prior <- do.call(niw_prior, c(list(data, lags, exogenous = exogenous), prior))
  if (!inherits(prior, "quend_prior")) {
    stop("`prior` must be made by `niw_prior()`.", call. = FALSE)
  }
  matrices <- var_matrices(data, lags, exogenous)
  if (!isTRUE(prior$settings$lags == lags) || !identical(rownames(prior$A), colnames(data)) ||
      !identical(colnames(prior$A), rownames(matrices$X))) {
    stop("`prior` must be made for the same variables, `lags` and exogenous variables as the model.",
         call. = FALSE)
  }
  if (!built) check_prior(prior, nrow(matrices$Y), nrow(matrices$X))

  N <- nrow(matrices$Y)
  if (is.null(starting_values)) {
    starting_values <- default_starting_values(matrices, prior, centred)
  }
  starts <- chain_starts(starting_values, chains)
  for (i in seq_along(starts)) {
    check_starting_values(starts[[i]], nrow(matrices$Y), nrow(matrices$X), ncol(matrices$Y),
                          arg = if (identical(starts[[i]], starting_values)) {
                            "starting_values"
                          } else {
                            sprintf("starting_values[[%d]]", i)
                          })
  }
  # The prior's V whatever the starting state holds: a state only starts the
  # chain, and the state of an earlier fit carries that fit's prior.
  starts <- lapply(starts, function(start) {
    start$V <- prior$V
    start
  })
  native_prior <- list(A = prior$A, S = prior$S, nu = prior$nu,
                       sv_a = prior$sv_a, sv_s = prior$sv_s,
                       df_shape = prior$df_shape, df_scale = prior$df_scale,
                       hierarchy = prior$hierarchy)
  model <- list(stochastic_volatility = stochastic_volatility, student_t = student_t,
                centred = centred)
  table <- if (stochastic_volatility) mixture_table(N) else mixture_tables()[, , 1]
  # The directory of draws on disk is made here, not in the chains, which may
  # run in other processes with temporary directories of their own; it is
  # removed again (a directory the user named is emptied) if the run does
  # not finish.
  store <- prepare_storage(storage, path)
  finished <- FALSE
  if (!is.null(store)) {
    on.exit(if (!finished) {
      unlink(if (store$temporary) store$directory else
        list.files(store$directory, full.names = TRUE), recursive = TRUE)
    }, add = TRUE)
  }
  sample_chain <- function(start, show_progress, chain = 1) {
    run_chain(matrices, native_prior, start, table, model, draws, burn_in, thin, keep_paths,
              show_progress,
              store = if (!is.null(store)) list(directory = store$directory, chain = chain))
  }
  chain <- if (chains == 1) {
    sample_chain(starts[[1]], show_progress)
  } else {
    run_chains(sample_chain, starts, ncol(matrices$Y), draws)
  }

  # Named in place: the draws are the largest part of the fit and are never
  # copied on the way into it.
  variables <- rownames(matrices$Y)
  dimnames(chain$posterior$A) <- list(variables, rownames(matrices$X), NULL)
  dimnames(chain$posterior$Sigma) <- list(variables, variables, NULL)
  if (!is.null(store)) {
    write_draw_index(chain$posterior)
    if (store$temporary) chain$posterior <- attach_cleanup(chain$posterior, store$directory)
  }
  finished <- TRUE
  structure(
    list(posterior = chain$posterior,
         last_draw = chain$last_draw,
         Y = matrices$Y, X = matrices$X, data = data, exogenous = exogenous,
         time = time_index, dates = dates, lags = lags, prior = prior,
         settings = list(stochastic_volatility = stochastic_volatility,
                         student_t = student_t, centred = centred, draws = draws,
                         burn_in = burn_in, thin = thin, keep_paths = keep_paths,
                         chains = chains, storage = storage)),
    class = "quend_bvar")
}

# The nearest directory at or above `path` that exists.
existing_parent <- function(path) {
  while (!dir.exists(path) && dirname(path) != path) path <- dirname(path)
  path
}

# Y (N x T) and X (K x T) of a VAR with `lags` lags, a constant and the
# exogenous variables, from data with observations in rows.
var_matrices <- function(data, lags, exogenous = NULL) {
  n_obs <- nrow(data)
  if (n_obs <= lags) {
    stop(sprintf("`data` must have more rows than `lags` (%d), not %d.", lags, n_obs),
         call. = FALSE)
  }
  rows <- (lags + 1):n_obs
  Y <- t(data[rows, , drop = FALSE])
  X <- do.call(rbind, c(lapply(seq_len(lags), function(l) t(data[rows - l, , drop = FALSE])),
                        list(rep(1, length(rows))),
                        if (!is.null(exogenous)) list(t(exogenous[rows, , drop = FALSE]))))
  rownames(Y) <- colnames(data)
  rownames(X) <- c(regressor_names(colnames(data), lags), colnames(exogenous))
  colnames(Y) <- colnames(X) <- NULL
  list(Y = Y, X = X)
}

default_starting_values <- function(matrices, prior, centred) {
  Y <- matrices$Y
  X <- matrices$X
  T <- ncol(Y)
  # Posterior mean of A under the prior, which exists also when K > T: the
  # least-squares fit of the observations stacked on the prior's
  # pseudo-observations, by QR, which stays accurate for series of very
  # different magnitudes (where X X' + P would be numerically singular).
  V <- prior$V
  root_P <- if (all(V[row(V) != col(V)] == 0)) diag(1 / sqrt(diag(V)), nrow(V)) else
    chol(solve(V))
  A <- t(qr.coef(qr(rbind(t(X), root_P), tol = 0), rbind(t(Y), root_P %*% t(prior$A))))
  E <- Y - A %*% X
  Sigma <- (E %*% t(E) + prior$S) / (T + prior$nu)
  # Log-volatility path: the demeaned log of the average squared standardised
  # residual, smoothed over a year (or the whole of a shorter sample).  The
  # autoregression of the volatility needs a path that is not constant to
  # start from.
  z2 <- colMeans(backsolve(chol(Sigma), E, transpose = TRUE)^2)
  width <- min(4, T)
  proxy <- stats::filter(log(z2 + 1e-3), rep(1 / width, width), sides = 1)
  proxy[is.na(proxy)] <- log(z2[is.na(proxy)] + 1e-3)
  proxy <- as.vector(proxy) - mean(proxy)
  rho <- 0.9
  # Innovation scale of an AR(1) with coefficient rho and the proxy's spread.
  scale <- max(stats::sd(proxy), 0.05) * sqrt(1 - rho^2)
  # Centred: h is the log-volatility, with innovation variance sigma2v;
  # non-centred: h is standardised and the log-volatility is omega * h.
  h <- if (centred) proxy else proxy / scale
  c(list(A = unname(A), Sigma = unname((Sigma + t(Sigma)) / 2), V = unname(prior$V),
         h = h, rho = rho, omega = scale, sigma2v = scale^2, S = rep(0, T),
         sigma2_omega = 0.5, s_ = prior$sv_s, lambda = rep(1, T), df = 10),
    if (!is.null(prior$hierarchy)) list(hyperparameters = prior$hierarchy$start))
}

# The auxiliary mixture table of the log-volatility measurement error of N
# variables: shipped with the package for N up to 250 (fitted once by
# data-raw/mixture_tables.R), fitted once per machine and cached for more.
mixture_table <- function(N) {
  tables <- mixture_tables()
  if (N <= dim(tables)[3]) return(tables[, , N])
  cached_mixture_table(N)
}

mixture_tables <- function() .mixture_tables

# The most chains one call runs: enough for any convergence check, and a
# bound on what a mistyped number sets off.
max_chains <- 1000
