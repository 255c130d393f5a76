# Historical decompositions: the data of every sample period split into the
# contributions of the structural shocks and of the deterministic part.

#' Historical decomposition of an estimated Bayesian VAR
#'
#' Splits every variable in every sample period into the contributions of
#' the structural shocks of that period and of all earlier sample periods,
#' and a deterministic part: the path the VAR would have followed from the
#' initial observations (the first `lags` ones) with its constant and no
#' shocks.  For draw s with structural matrix `B_s`, the structural shocks
#' are `B_s u_t` with `u_t = y_t - A_s x_t`; the contribution of shock j to
#' `y_t` is the sum over `k` of the response at horizon `k` to shock j times
#' that shock in period `t - k`.  In every draw the contributions and the
#' deterministic part sum to the data exactly; the decomposition reports
#' their posterior means, which therefore sum to the data as well.
#'
#' Shocks are identified as in [impulse_responses()].  The contributions do
#' not depend on the size of the shocks, so neither the volatility level nor
#' the scaling of the shocks matters here.
#'
#' @param object A model from [estimate_bvar()].
#' @param identification,ordering,restrictions,restrictions_structural,narrative,max_tries,parallel
#'   The identification of the shocks, as in [impulse_responses()].  Under
#'   sign restrictions the contributions of the shocks left free are
#'   reported together as `"unidentified"`.
#' @return An object of class `quend_hd`: a list with `contributions`, an
#'   array of variables x components x sample periods of posterior means,
#'   the components being the shocks (named after the variables) and
#'   `"deterministic"`; `data`, the sample periods of the data (periods in
#'   rows); `time` (for `ts` data, else `NULL`), `identification`,
#'   `ordering`, `draws` and, under sign restrictions, `identified` as in
#'   [impulse_responses()].
#' @seealso [summary.quend_hd()], [plot.quend_hd()]
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 100, burn_in = 100,
#'                      show_progress = FALSE)
#' hd <- historical_decomposition(fit)
#' hd
#' # The contributions add up to the data.
#' range(apply(hd$contributions, c(1, 3), sum) - t(hd$data))
#' plot(hd, variables = "FEDFUNDS")
historical_decomposition <- function(object, identification = c("cholesky", "none", "sign"),
                                     ordering = NULL, restrictions = NULL,
                                     restrictions_structural = NULL, narrative = NULL,
                                     max_tries = 1000, parallel = FALSE) {
  check_model(object)
  identification <- match.arg(identification)
  N <- nrow(object$Y)
  # Recursive shocks are taken a block of draws at a time (one block for a
  # fit in memory), the draws added in the same order either way; sign
  # restrictions resample among all draws at once.
  blocks <- if (identification == "sign") list(NULL) else
    draw_blocks(object, 8 * (dim(object$posterior$A)[2] * N + 3 * N^2))
  total <- 0
  S <- 0
  for (draws in blocks) {
    block <- if (is.null(draws)) object else posterior_draws_of(object, draws)
    structural <- identified_structure(block, identification, ordering, restrictions,
                                       restrictions_structural, narrative, max_tries, parallel)
    B <- structural$B
    for (s in seq_len(dim(B)[3])) {
      # The impact responses B_s^-1 = D_s (B_s D_s)^-1, D_s the diagonal of
      # the error scales: B_s D_s is well conditioned whatever the units of
      # the series, B_s itself is not when they differ by many orders of
      # magnitude.
      scale <- structural$scale[, s]
      impact <- scale * solve(matrix(B[, , s], N) * rep(scale, each = N))
      total <- total + decompose_draw(matrix(structural$A[, , s], N), matrix(B[, , s], N),
                                      impact, object$Y, object$X, object$lags)
    }
    S <- S + dim(B)[3]
  }
  components <- c(rownames(B), "deterministic")
  periods <- sample_period_names(object)
  contributions <- array(total / S, dim(total),
                         dimnames = list(variable = rownames(object$Y), component = components,
                                         period = periods))
  data <- t(object$Y)
  dimnames(data) <- list(periods, rownames(object$Y))
  contributions <- combine_unidentified(contributions)
  structure(list(contributions = contributions, data = data,
                 time = sample_times(object),
                 identification = identification,
                 ordering = if (identification == "cholesky") rownames(B), draws = S,
                 identified = structural$identified),
            class = "quend_hd")
}

# The decomposition of one draw: N x (N + 1) x T, the contributions of the N
# structural shocks and of the deterministic part to each variable in each
# period.  All components follow the VAR recursion z_t = sum_l A_l z_(t-l)
# plus their own input: the shock's impact response (a column of `impact`,
# the inverse of B) times the shock for a shock, the constant for the deterministic part, which starts from the
# initial observations (the lags in the first column of X) while the shocks
# start from zero.  The lags are kept in a ring of `lags` blocks of rows, the
# newest value written over the oldest, with the lag matrices arranged to
# match the blocks of each period.
decompose_draw <- function(A, B, impact, Y, X, lags) {
  N <- nrow(Y)
  T <- ncol(Y)
  lag_rows <- seq_len(N * lags)
  shocks <- B %*% (Y - A %*% X)
  inputs <- array(0, c(N, N + 1, T))
  inputs[, seq_len(N), ] <- array(impact, c(N, N, T)) * rep(as.vector(shocks), each = N)
  inputs[, N + 1, ] <- A[, N * lags + 1]
  block <- function(b) (b - 1) * N + seq_len(N)
  # In period t lag l sits in block (l - t) mod lags + 1, so block b holds
  # lag (b + t - 2) mod lags + 1; the pattern repeats every `lags` periods.
  arranged <- lapply(seq_len(lags), function(t) {
    A[, unlist(lapply((seq_len(lags) + t - 2) %% lags + 1, block)), drop = FALSE]
  })
  state <- cbind(matrix(0, N * lags, N), X[lag_rows, 1])
  out <- array(0, c(N, N + 1, T))
  for (t in seq_len(T)) {
    phase <- (t - 1) %% lags + 1
    z <- arranged[[phase]] %*% state + inputs[, , t]
    out[, , t] <- z
    state[block((lags - t) %% lags + 1), ] <- z
  }
  out
}

#' @export
print.quend_hd <- function(x, digits = 3, ...) {
  d <- dim(x$contributions)
  periods <- dimnames(x$contributions)$period
  cat(sprintf("Historical decomposition of %s over %s (%s to %s), %s\n",
              count_of(d[1], "variable"), count_of(d[3], "period"), periods[1],
              periods[d[3]], count_of(x$draws, "draw")))
  cat(switch(x$identification,
             cholesky = sprintf("Shocks identified recursively (Cholesky order %s)\n",
                                paste(x$ordering, collapse = ", ")),
             sign = "Shocks identified by sign restrictions\n",
             "Shocks: reduced-form errors\n"))
  print_identification(x$identified)
  cat(sprintf("Posterior mean contributions in %s (rows: variables):\n", periods[d[3]]))
  print(round(x$contributions[, , d[3]], digits))
  invisible(x)
}

#' Summarise a historical decomposition
#'
#' @param object A historical decomposition from [historical_decomposition()].
#' @param ... Not used.
#' @return A data frame with one row per variable, sample period and
#'   component (in this order) and columns `variable`, `period`, `time` (for
#'   `ts` data only), `component` (the shocks, then `"deterministic"`) and
#'   `contribution` (the posterior mean).  The contributions of a variable
#'   and period sum to its value in the data.
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 100, burn_in = 100,
#'                      show_progress = FALSE)
#' tail(summary(historical_decomposition(fit)))
summary.quend_hd <- function(object, ...) {
  check_dots_empty(...)
  d <- dim(object$contributions)
  labels <- dimnames(object$contributions)
  out <- data.frame(variable = rep(labels$variable, times = d[2] * d[3]),
                    period = rep(labels$period, each = d[1] * d[2]))
  if (!is.null(object$time)) out$time <- rep(object$time, each = d[1] * d[2])
  out$component <- rep(rep(labels$component, each = d[1]), times = d[3])
  out$contribution <- as.vector(object$contributions)
  out <- out[order(match(out$variable, labels$variable)), ]
  rownames(out) <- NULL
  out
}

#' Plot a historical decomposition
#'
#' One panel per variable: the contributions of the shocks as stacked bars
#' in every sample period (positive ones above zero, negative ones below)
#' and, as a line, their sum, which is the data less the deterministic part.
#'
#' @param x A historical decomposition from [historical_decomposition()].
#' @param variables Names of the variables to plot.  By default all that fit
#'   on one page of the current device, with a message when some are left
#'   out; more than fit are drawn on several pages.
#' @param shocks The shocks drawn in their own colours, the others summed as
#'   `"other"`.  By default all of them up to eight, else the seven with the
#'   largest mean absolute contributions to the variables shown (with a
#'   message).
#' @param ... Graphical parameters for the panels, passed to [plot()].
#' @return `x`, invisibly.  The graphical parameters are restored on exit.
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 100, burn_in = 100,
#'                      show_progress = FALSE)
#' plot(historical_decomposition(fit), variables = c("GDPC1", "FEDFUNDS"))
plot.quend_hd <- function(x, variables = NULL, shocks = NULL, ...) {
  size <- c(2.6, 1.6)
  variables <- plot_selection(variables, dimnames(x$contributions)$variable,
                              page_capacity(size, most = 8)[["panels"]], "variables")
  every_shock <- utils::head(dimnames(x$contributions)$component, -1)
  size <- apply(abs(x$contributions[variables, every_shock, , drop = FALSE]), 2, mean)
  shown <- coloured_shocks(shocks, size, "contributions")
  colours <- shock_colours(length(shown))
  other <- length(shown) < length(every_shock)
  T <- dim(x$contributions)[3]
  time <- if (is.null(x$time)) seq_len(T) else x$time
  width <- if (T > 1) 0.5 * min(diff(time)) else 0.5
  key <- list(legend = c(shown, if (other) "other", "data less deterministic part"),
              fill = c(colours[seq_len(length(shown) + other)], NA), border = NA,
              lwd = c(rep(NA, length(shown) + other), 1.5),
              col = c(rep(NA, length(shown) + other), "black"))

  layout <- simple_pages(length(variables), page_capacity(size, most = 8))
  draw_panels(length(variables), ncol = layout$ncol, legend = key, pages = layout$pages,
              draw = function(i) {
    v <- variables[i]
    parts <- with_other(matrix(x$contributions[v, every_shock, ], length(every_shock),
                               dimnames = list(every_shock, NULL)), shown)
    k <- nrow(parts)
    # Running sums over the shocks, separately for positive and negative parts.
    top <- matrix(apply(pmax(parts, 0), 2, cumsum), k)
    bottom <- matrix(apply(pmin(parts, 0), 2, cumsum), k)
    empty_panel(time, c(top, bottom, 0), list(main = v, xlab = "", ylab = ""), list(...))
    for (j in seq_len(k)) {
      below_top <- if (j == 1) 0 else top[j - 1, ]
      below_bottom <- if (j == 1) 0 else bottom[j - 1, ]
      graphics::rect(time - width, below_top, time + width, top[j, ], col = colours[j],
                     border = NA)
      graphics::rect(time - width, below_bottom, time + width, bottom[j, ], col = colours[j],
                     border = NA)
    }
    graphics::lines(time, colSums(parts), lwd = 1.5)
  })
  invisible(x)
}
