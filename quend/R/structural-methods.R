# print, summary and plot methods of impulse responses and variance
# decompositions.

# One line saying what the shocks are.
describe_shocks <- function(x) {
  if (x$identification == "sign") {
    return("orthogonal shocks identified by sign restrictions, of one standard deviation")
  }
  if (x$identification == "none") {
    return("reduced-form errors of one unit (not orthogonalised)")
  }
  sprintf("orthogonal shocks identified recursively (Cholesky order %s), %s",
          paste(x$ordering, collapse = ", "),
          if (x$shock_size == "unit") "each moving its own variable by one unit on impact" else
            "of one standard deviation")
}

# The acceptance of the rotations of identification by restrictions.
print_identification <- function(identified) {
  if (is.null(identified)) return(invisible())
  cat(sprintf(paste0("Rotations accepted: %.3g%% of those tried; effective sample size of the ",
                     "weighted draws %.0f"), 100 * identified$acceptance, identified$ess))
  if (identified$failed > 0) {
    cat(sprintf("; no rotation found for %.1f%% of the posterior draws", 100 * identified$failed))
  }
  cat("\n")
}

#' @export
print.quend_irf <- function(x, digits = 3, ...) {
  d <- dim(x$responses)
  cat(sprintf("Impulse responses at horizons 0 to %d from %d posterior draws\n", d[3] - 1, d[4]))
  cat(sprintf("Shocks: %s\n", describe_shocks(x)))
  if (!is.null(x$volatility) && x$identification != "none" && x$shock_size == "sd") {
    cat(sprintf("Standard deviations at the %s\n",
                if (x$volatility == "mean") "volatility averaged over the sample periods" else
                  "volatility of the last sample period"))
  }
  if (length(x$cumulative) > 0) {
    cat(sprintf("Accumulated over the horizons: %s\n", paste(x$cumulative, collapse = ", ")))
  }
  print_identification(x$identified)
  cat("Posterior median on impact (rows: responses; columns: shocks):\n")
  print(round(apply(x$responses[, , 1, , drop = FALSE], 1:2, stats::median), digits))
  invisible(x)
}

#' Summarise impulse responses
#'
#' The posterior median and central credible bands of every response to
#' every shock at every horizon.
#'
#' @param object Impulse responses from [impulse_responses()].
#' @param probability Coverage of the bands, one or more; by default the
#'   ones given to [impulse_responses()].
#' @param ... Not used.
#' @return A data frame with one row per response, shock and horizon (in
#'   this order) and columns `response`, `shock`, `horizon` (0 for impact),
#'   `median`, and the bounds of the band: `lower` and `upper` for one
#'   coverage; for several, one column per bound named by its probability
#'   level in percent, in increasing order, as in [summary.quend_forecast()]
#'   (`"5%"`, `"16%"`, `"84%"`, `"95%"` for `c(0.68, 0.9)`).
#'   It prints its first rows, rounded; `as.data.frame()` drops that and
#'   prints every row.
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' ir <- impulse_responses(fit, horizon = 8, shock = "FEDFUNDS")
#' summary(ir, probability = 0.9)
#' summary(ir, probability = c(0.68, 0.9))
summary.quend_irf <- function(object, probability = object$probability, ...) {
  check_dots_empty(...)
  check_probabilities(probability)
  tidy_by_horizon(object$responses, c("response", "shock"), probability, "median")
}

# A tidy data frame of an array of (name 1) x (name 2) x horizons x draws:
# one row per name 1, name 2 and horizon, with the posterior `statistics`
# and the bounds of the central band.
tidy_by_horizon <- function(draws, names, probability, statistics) {
  d <- dim(draws)
  labels <- dimnames(draws)
  out <- data.frame(rep(labels[[1]], times = d[2] * d[3]),
                    rep(rep(labels[[2]], each = d[1]), times = d[3]),
                    rep(seq_len(d[3]) - 1L, each = d[1] * d[2]))
  names(out) <- c(names, "horizon")
  out <- cbind(out, summarise_rows(draws, probability, statistics))
  out <- out[order(match(out[[1]], labels[[1]]), match(out[[2]], labels[[2]]), out$horizon), ]
  rownames(out) <- NULL
  compact_table(out)
}

#' Plot impulse responses
#'
#' A grid of panels, one row per response and one column per shock, each
#' with the posterior median and shaded central credible bands over the
#' horizons, and their legend below the panels.
#'
#' @param x Impulse responses from [impulse_responses()].
#' @param response,shock Names of the responses and shocks to plot.  By
#'   default all that fit on one page of the current device (the first
#'   shocks side by side, the first responses below them), with a message
#'   when some are left out; more than fit are drawn on several pages.
#' @param probability Coverage of the bands, one or more; by default the one
#'   given to [impulse_responses()].
#' @param ... Graphical parameters for the panels, passed to [plot()].
#' @return `x`, invisibly.  The graphical parameters are restored on exit.
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' plot(impulse_responses(fit, horizon = 12), probability = c(0.68, 0.9))
plot.quend_irf <- function(x, response = NULL, shock = NULL, probability = x$probability, ...) {
  labels <- dimnames(x$responses)
  check_probabilities(probability)
  size <- c(1.6, 1.3)
  # By default as many shocks as fit side by side (six at most) and as many
  # responses as fit below them.
  shock <- plot_selection(shock, labels$shock, min(page_capacity(size)[["cols"]], 6), "shock",
                          what = "shock", where = "among the shocks")
  response <- plot_selection(response, labels$response,
                             responses_per_page(page_capacity(size, most = 36), length(shock)),
                             "response", what = "response", where = "among the responses")
  capacity <- page_capacity(size, most = 36)
  horizons <- as.integer(labels$horizon)

  # Pages of blocks of responses (rows) x blocks of shocks (columns).
  ncol <- min(length(shock), capacity[["cols"]])
  rows <- responses_per_page(capacity, length(shock))
  panels <- expand.grid(shock = shock, response = response, stringsAsFactors = FALSE)
  block <- (match(panels$response, response) - 1) %/% rows * ceiling(length(shock) / ncol) +
    (match(panels$shock, shock) - 1) %/% ncol
  pages <- unname(split(seq_len(nrow(panels)), block))
  # Titles above the top row, response names left of the first column and
  # the axis title below the bottom row of each page.
  for (page in pages) {
    panels$top[page] <- panels$response[page] == panels$response[page[1]]
    panels$left[page] <- panels$shock[page] == panels$shock[page[1]]
    panels$bottom[page] <- panels$response[page] == panels$response[page[length(page)]]
  }
  draw_panels(nrow(panels), ncol = ncol, legend = band_key(probability), pages = pages,
              draw = function(i) {
    r <- panels$response[i]
    s <- panels$shock[i]
    q <- band_quantiles(matrix(x$responses[r, s, , ], length(horizons)), probability)
    empty_panel(horizons, c(q, 0),
                list(main = if (panels$top[i]) paste(s, "shock") else "",
                     xlab = if (panels$bottom[i]) "Horizon" else "",
                     ylab = if (panels$left[i]) r else ""),
                list(...))
    graphics::abline(h = 0, col = "grey50", lty = 2)
    draw_bands(horizons, q)
  })
  invisible(x)
}

# How many responses fit below `shocks` side by side (as many columns as
# fit) on a page of `capacity`.
responses_per_page <- function(capacity, shocks) {
  max(1, min(capacity[["rows"]], capacity[["panels"]] %/% min(shocks, capacity[["cols"]])))
}

#' Summarise variance decompositions
#'
#' The posterior mean, median and a central credible band of the share of
#' every shock in the forecast error variance of every variable at every
#' horizon.  The means of a variable's shares sum to 100; the medians need
#' not.
#'
#' @param object Variance decompositions from [variance_decomposition()].
#' @param probability Coverage of the band; by default the one given to
#'   [variance_decomposition()].
#' @param ... Not used.
#' @return A data frame with one row per variable, shock and horizon (in this
#'   order) and columns `variable`, `shock`, `horizon`, `mean`, `median`,
#'   `lower` and `upper`, in percent.  It prints its first rows, rounded;
#'   `as.data.frame()` drops that and prints every row.
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 200, burn_in = 200,
#'                      show_progress = FALSE)
#' head(summary(variance_decomposition(fit, horizon = 8)))
summary.quend_fevd <- function(object, probability = object$probability, ...) {
  check_dots_empty(...)
  check_probability(probability)
  tidy_by_horizon(object$share_draws, c("variable", "shock"), probability, c("mean", "median"))
}

#' @param x A `quend_fevd` object.
#' @param horizons The horizons to print; by default 0, 4 and the last one.
#' @param digits The number of decimals of the printed shares.
#' @param ... Not used.
#' @rdname variance_decomposition
#' @order 2
#' @export
print.quend_fevd <- function(x, horizons = NULL, digits = 1, ...) {
  last <- dim(x$shares)[3] - 1
  if (is.null(horizons)) horizons <- unique(c(0, 4, last)[c(0, 4, last) <= last])
  if (!(is.numeric(horizons) && all(horizons %in% 0:last))) {
    stop(sprintf("`horizons` must be whole numbers from 0 to %d.", last), call. = FALSE)
  }
  cat(sprintf("Forecast error variance decompositions (percent, posterior mean of %d draws)\n",
              x$draws))
  cat(sprintf("Rows: variables; columns: shocks, identified %s\n",
              if (identical(x$identification, "sign")) "by sign restrictions" else "recursively"))
  print_identification(x$identified)
  for (h in horizons) {
    cat(sprintf("\nHorizon %d%s:\n", h, if (h == 0) " (impact)" else ""))
    print(round(x$shares[, , h + 1], digits))
  }
  invisible(x)
}

#' Plot variance decompositions
#'
#' One panel per variable with the posterior mean shares of the shocks in its
#' forecast error variance stacked at every horizon (they sum to 100), and a
#' legend of the shocks below the panels.  With many shocks, the largest
#' are coloured and the others summed as "other".
#'
#' @param x Variance decompositions from [variance_decomposition()].
#' @param variables Names of the variables to plot.  By default all that fit
#'   on one page of the current device, with a message when some are left
#'   out; more than fit are drawn on several pages.
#' @param shocks The shocks drawn in their own colours, the others summed as
#'   `"other"`.  By default all of them up to eight, else the seven with the
#'   largest mean shares in the variables shown (with a message).
#' @param ... Graphical parameters for the panels, passed to
#'   [graphics::barplot()].
#' @return `x`, invisibly.  The graphical parameters are restored on exit.
#' @family structural analysis
#' @export
#' @examples
#' fit <- estimate_bvar(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")], lags = 2,
#'                      stochastic_volatility = FALSE, draws = 100, burn_in = 100,
#'                      show_progress = FALSE)
#' plot(variance_decomposition(fit, horizon = 12), variables = c("GDPC1", "FEDFUNDS"))
plot.quend_fevd <- function(x, variables = NULL, shocks = NULL, ...) {
  size <- c(2, 1.6)
  variables <- plot_selection(variables, dimnames(x$shares)$variable,
                              page_capacity(size)[["panels"]], "variables")
  every_shock <- dimnames(x$shares)$shock
  shown <- coloured_shocks(shocks, apply(x$shares[variables, , , drop = FALSE], 2, mean),
                           "shares")
  colours <- shock_colours(length(shown))
  other <- length(shown) < length(every_shock)
  key <- list(legend = c(shown, if (other) "other"),
              fill = colours[seq_len(length(shown) + other)], border = NA)
  layout <- simple_pages(length(variables), page_capacity(size))
  draw_panels(length(variables), ncol = layout$ncol, legend = key, pages = layout$pages,
              draw = function(i) {
    v <- variables[i]
    shares <- with_other(matrix(x$shares[v, , ], length(every_shock),
                                dimnames = list(every_shock, NULL)), shown)
    args <- utils::modifyList(
      list(height = shares, col = colours[seq_len(nrow(shares))], border = NA, space = 0.1,
           names.arg = dimnames(x$shares)$horizon, ylim = c(0, 100), main = v,
           xlab = "Horizon", ylab = "Percent"),
      list(...))
    do.call(graphics::barplot, args)
  })
  invisible(x)
}
