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
#' table once and keeps it in the user's cache directory
#' (`tools::R_user_dir("quend", "cache")`).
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
  # mc.set.seed = FALSE: the child continues this session's random-number
  # stream instead of starting from a seed of its own.
  job <- parallel::mcparallel(
    list(table = fit(), seed = get0(".Random.seed", envir = globalenv())), silent = TRUE,
    mc.set.seed = FALSE)
  finished <- FALSE
  on.exit(if (!finished) {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job, wait = FALSE)
  }, add = TRUE)
  repeat {
    result <- parallel::mccollect(job, wait = FALSE, timeout = 0.25)
    if (!is.null(result)) break
  }
  finished <- TRUE
  result <- result[[1]]
  if (inherits(result, "try-error")) {
    stop(conditionMessage(attr(result, "condition")), call. = FALSE)
  }
  if (is.null(seed)) assign(".Random.seed", result$seed, envir = globalenv())
  result$table
}

# The table for N beyond the shipped ones: read from the user's cache
# directory, or fitted once (with a fixed seed, so that every machine gets
# the same table and R's random numbers are not used) and stored there.  The
# file is written under a temporary name and renamed, so that an interrupted
# fit never leaves a partial file; an unreadable or malformed file is fitted
# again.
cached_mixture_table <- function(N) {
  directory <- tools::R_user_dir("quend", "cache")
  file <- file.path(directory, sprintf("mixture-table-%d.rds", N))
  table <- if (file.exists(file)) tryCatch(readRDS(file), error = function(e) NULL)
  if (valid_mixture_table(table)) return(table)
  message(sprintf(paste0("Fitting the normal mixture of the volatility equation for %d ",
                         "variables (once on this machine; 10 to 30 seconds) ..."), N))
  table <- unname(interruptible_mixture_fit(N, seed = 20261216 + N))
  dir.create(directory, recursive = TRUE, showWarnings = FALSE)
  partial <- tempfile("mixture-table-", tmpdir = directory, fileext = ".rds")
  saved <- tryCatch({
    saveRDS(table, partial)
    file.rename(partial, file)
  }, error = function(e) FALSE, warning = function(w) FALSE)
  if (!isTRUE(saved)) unlink(partial)
  table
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
