#' Low-level routine: normal mixture approximation of the log of an average of chi-square variables
#'
#' Fits a 10-component normal mixture to the distribution of
#' `log(chi2(n) / n)`, the logarithm of the average of `n` independent
#' chi-square(1) variables: 1,000,000 such values are simulated and the
#' mixture is fitted to them by k-means and EM (50 iterations each), then
#' moved and stretched so that its mean and variance equal the exact ones,
#' `digamma(n / 2) - log(n / 2)` and `trigamma(n / 2)`.  This is the
#' measurement error of the log-volatility observation of a VAR with `n`
#' variables and common stochastic volatility: the average squared
#' standardised residual of a period is its volatility times `chi2(n) / n`.
#'
#' The fit takes 10 to 30 seconds and can be interrupted.  The package ships
#' the tables for `n` up to 250; for more variables [estimate_bvar()] fits the
#' table once, from the exact density of `log(chi2(n) / n)` without
#' simulation (about a second), and keeps it in the user's cache directory
#' (`tools::R_user_dir("quend", "cache")`).  A cached table whose mean and
#' variance are not the exact ones for its number of variables is fitted again;
#' where the directory cannot be written, the table is kept for the session.
#'
#' @param n Number of variables averaged, a single positive integer.
#' @return A 3 x 10 matrix with the component weights, means and variances in
#'   its rows, components in the order the fit leaves them.
#' @seealso [mixture_probabilities()]
#' @family low-level routines
#' @export
#' @examples
#' \donttest{
#' set.seed(1)
#' table <- fit_mixture_table(1)
#' sum(table["weight", ] * table["mean", ])  # digamma(1/2) + log(2)
#' }
fit_mixture_table <- function(n) {
  check_whole(n, min = 1, max = 1e6)
  table <- interruptible_mixture_fit(n)
  rownames(table) <- c("weight", "mean", "variance")
  table
}

# The native fit cannot be interrupted while it runs, so on Unix-alikes it
# runs in a forked child process that an interrupt stops at once.  With
# `seed`, the child seeds its generator with it and R's random-number state
# here is left alone; without, the state advances as if the fit had run here.
interruptible_mixture_fit <- function(n, seed = NULL) {
  fit <- function() {
    if (!is.null(seed)) set.seed(seed)
    .Call(`_quend_sv_aux_mix_n`, as.integer(n))
  }
  if (.Platform$OS.type != "unix") return(fit())
  if (is.null(seed) && !exists(".Random.seed", envir = globalenv())) stats::runif(1)
  result <- in_child_process(
    function() list(table = fit(), seed = get0(".Random.seed", envir = globalenv())),
    "The fit of the mixture table")
  if (is.null(seed)) assign(".Random.seed", result$seed, envir = globalenv())
  result$table
}

# The value of `f()` computed in a forked child process, which an interrupt
# here kills at once; `what` names the work in the error raised when the
# child fails or ends without a result (killed, for example for lack of
# memory).  The child continues this session's random-number stream
# (mc.set.seed = FALSE) instead of starting from a seed of its own.
in_child_process <- function(f, what) {
  job <- parallel::mcparallel(f(), silent = TRUE, mc.set.seed = FALSE)
  finished <- FALSE
  on.exit(if (!finished) {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job, wait = FALSE)
  }, add = TRUE)
  repeat {
    # A child that ended without a result is reported below, as an error
    # rather than mccollect()'s warning.
    result <- suppressWarnings(parallel::mccollect(job, wait = FALSE, timeout = 0.25))
    if (!is.null(result)) break
  }
  finished <- TRUE
  result <- result[[1]]
  if (inherits(result, "try-error")) {
    stop(sprintf("%s failed: %s", what, conditionMessage(attr(result, "condition"))),
         call. = FALSE)
  }
  if (is.null(result)) {
    stop(sprintf(paste0("%s stopped: its process ended without a result (killed, perhaps ",
                        "for lack of memory)."), what), call. = FALSE)
  }
  result
}

# The table for N beyond the shipped ones: read from the user's cache
# directory, or fitted once (deterministically, so that every machine gets
# the same table and R's random numbers are not used) and stored there.  The
# file is written under a temporary name and renamed, so that an interrupted
# or failed fit never leaves a file, partial or not.  A file that is
# unreadable, malformed or not the table of N variables (its mean and
# variance are not those of log(chi2(N) / N)) is fitted again.  Where the
# directory cannot be written, that is said once and the table is kept for
# the session instead.
cached_mixture_table <- function(N, directory = tools::R_user_dir("quend", "cache"),
                                 fit = quadrature_mixture_fit) {
  file <- file.path(directory, sprintf("mixture-table-%d.rds", N))
  kept <- session_tables[[file]]
  if (!is.null(kept)) return(kept)
  table <- if (file.exists(file)) tryCatch(readRDS(file), error = function(e) NULL)
  if (valid_mixture_table(table) && matches_log_chi2_moments(table, N)) return(table)
  message(sprintf(paste0("Fitting the normal mixture of the volatility equation for %d ",
                         "variables (once on this machine; about a second) ..."), N))
  table <- unname(fit(N))
  dir.create(directory, recursive = TRUE, showWarnings = FALSE)
  partial <- tempfile("mixture-table-", tmpdir = directory, fileext = ".rds")
  saved <- tryCatch({
    saveRDS(table, partial)
    file.rename(partial, file)
  }, error = function(e) FALSE, warning = function(w) FALSE)
  if (!isTRUE(saved)) {
    unlink(partial)
    message(sprintf(paste0("Cannot keep the mixture table for %d variables in %s (not ",
                           "writable): it is kept for this session only."), N, directory))
    session_tables[[file]] <- table
  }
  table
}

# Mixture tables that could not be stored in the cache, by file name.
session_tables <- new.env(parent = emptyenv())

# The 10-component mixture for log(chi2(n) / n) fitted to its exact density
# instead of to simulated values: EM with the density's mass on a grid of
# `points` values from 14 standard deviations below the mean to 8 above (the
# left tail is the long one) as the data, started from the largest shipped
# table moved and stretched to the exact mean and variance (beyond 250
# variables the standardised shape changes little), then moved and
# stretched once more so that the mean and variance are exact.  The problem
# is one-dimensional, so a few hundred weighted points describe it better
# than a million draws: the fit is deterministic, takes about a second, and
# its Kullback-Leibler divergence from the exact density is a few times
# smaller than that of the simulated fits.
quadrature_mixture_fit <- function(n, points = 600, iterations = 150) {
  tables <- mixture_tables()
  start <- tables[, , dim(tables)[3]]
  target_mean <- digamma(n / 2) - log(n / 2)
  target_sd <- sqrt(trigamma(n / 2))
  standardise <- function(weight, mean, variance) {
    centre <- sum(weight * mean)
    scale <- target_sd / sqrt(sum(weight * (variance + mean^2)) - centre^2)
    list(weight = weight, mean = target_mean + scale * (mean - centre),
         variance = scale^2 * variance)
  }
  fit <- standardise(start[1, ], start[2, ], start[3, ])
  y <- seq(target_mean - 14 * target_sd, target_mean + 8 * target_sd, length.out = points)
  # The density of log(X / n) for X ~ chi2(n) is n e^y f_chi2(n e^y).
  mass <- exp(stats::dchisq(n * exp(y), n, log = TRUE) + log(n) + y)
  mass <- mass / sum(mass)
  for (i in seq_len(iterations)) {
    deviation <- outer(y, fit$mean, "-")
    density <- exp(-0.5 * deviation^2 / rep(fit$variance, each = points)) *
      rep(fit$weight / sqrt(fit$variance), each = points)
    responsibility <- density / rowSums(density) * mass
    weight <- colSums(responsibility)
    mean <- colSums(responsibility * y) / weight
    fit <- list(weight = weight, mean = mean,
                variance = colSums(responsibility * outer(y, mean, "-")^2) / weight)
  }
  fit <- standardise(fit$weight / sum(fit$weight), fit$mean, fit$variance)
  rbind(fit$weight, fit$mean, fit$variance)
}

# The values of the first 10 columns of rows 1 to 3 of a mixture table, what
# the native routines read, when the table has them.
check_mixture_table <- function(aux_mix) {
  if (has_mixture_shape(aux_mix)) {
    used <- aux_mix[1:3, 1:10]
    if (!(all(is.finite(used)) && all(used[1, ] >= 0) && any(used[1, ] > 0) &&
          all(used[3, ] > 0))) {
      stop(paste0("`aux_mix` must be a mixture table: finite weights (non-negative, not all ",
                  "zero), means and positive variances in rows 1 to 3."), call. = FALSE)
    }
  }
  invisible(aux_mix)
}

has_mixture_shape <- function(aux_mix) {
  is.numeric(aux_mix) && is.matrix(aux_mix) && nrow(aux_mix) >= 3 && ncol(aux_mix) >= 10
}

valid_mixture_table <- function(table) {
  is.matrix(table) && is.numeric(table) && identical(dim(table), c(3L, 10L)) &&
    all(is.finite(table)) && all(table[1, ] >= 0) && abs(sum(table[1, ]) - 1) < 1e-6 &&
    all(table[3, ] > 0)
}

# Whether a mixture table has the exact mean digamma(N / 2) - log(N / 2) and
# variance trigamma(N / 2) of log(chi2(N) / N), as every fitted table does
# (the fit matches them), up to rounding.
matches_log_chi2_moments <- function(table, N) {
  mean <- sum(table[1, ] * table[2, ])
  variance <- sum(table[1, ] * (table[3, ] + table[2, ]^2)) - mean^2
  target_mean <- digamma(N / 2) - log(N / 2)
  target_variance <- trigamma(N / 2)
  abs(mean - target_mean) <= 1e-8 * max(1, abs(target_mean)) &&
    abs(variance / target_variance - 1) <= 1e-6
}

#' Low-level routine: posterior probabilities of the mixture components
#'
#' For each residual `y_t` of the linearised log-volatility equation, the
#' probabilities of the 10 components of a normal mixture table given
#' `y_t`, proportional to `weight_j * dnorm(y_t, mean_j, sqrt(variance_j))`.
#'
#' @param y Residuals, a numeric vector.
#' @param aux_mix Mixture table: a matrix with the component weights, means
#'   and variances in rows 1 to 3 and at least 10 columns; only the first 10
#'   columns are used.
#' @return A 10 x `length(y)` matrix whose column `t` holds the component
#'   probabilities of `y[t]`.
#' @seealso [fit_mixture_table()]
#' @family low-level routines
#' @export
#' @examples
#' aux_mix <- rbind(rep(0.1, 10), seq(-9, 0, by = 1), rep(1, 10))
#' round(mixture_probabilities(c(-8, -1.5), aux_mix), 3)
mixture_probabilities <- function(y, aux_mix) {
  # A table too small to hold 10 components fails in the native routine's
  # bounds check.
  check_mixture_table(aux_mix)
  probabilities <- .Call(`_quend_find_mixture_indicator_cdf`, y, aux_mix)
  dim(probabilities) <- c(10L, length(y))
  probabilities
}
