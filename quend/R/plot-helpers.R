# Layout shared by the plots of forecasts and of forecast scores: a grid of
# panels with a common legend in the bottom margin and an optional overall
# title, the graphical parameters restored afterwards.

# Draws `n` panels in `ncol` columns by calling draw(i) for each; `legend`
# is NULL or a list of arguments of graphics::legend().
draw_panels <- function(n, ncol, legend, draw, title = NULL) {
  ncol <- min(ncol, n)
  old <- graphics::par(mfrow = c(ceiling(n / ncol), ncol), mar = c(3, 3.2, 2, 1),
                       mgp = c(2, 0.6, 0),
                       oma = c(if (!is.null(legend)) 2.5 else 0, 0,
                               if (!is.null(title)) 2 else 0, 0))
  on.exit(graphics::par(old))
  for (i in seq_len(n)) draw(i)
  if (!is.null(title)) graphics::mtext(title, side = 3, outer = TRUE, line = 0.5, font = 2)
  if (!is.null(legend)) {
    graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), new = TRUE)
    graphics::plot.new()
    # Trailing spaces keep each label clear of the next key.
    legend$legend <- paste0(legend$legend, "    ")
    do.call(graphics::legend, c(list("bottom", horiz = TRUE, bty = "n", xpd = NA,
                                      text.width = NA, cex = 0.85), legend))
  }
  invisible()
}

# The text for each of `variables` from a named character vector `values`
# (e.g. labels or units); one unnamed value serves all; missing ones are
# `fallback` (the variable's name by default).
per_variable <- function(values, variables, fallback = variables,
                         arg = deparse(substitute(values))) {
  if (is.null(values)) return(fallback)
  if (!(is.character(values) || is.expression(values))) {
    stop(sprintf("`%s` must be a character vector, named by variable, not %s.", arg,
                 describe(values)), call. = FALSE)
  }
  if (is.null(names(values))) {
    if (length(values) == 1) return(rep(values, length(variables)))
    stop(sprintf("`%s` must be named by variable, or be one text for all.", arg),
         call. = FALSE)
  }
  out <- fallback
  known <- variables %in% names(values)
  out[known] <- values[variables[known]]
  out
}

panel_titles <- function(variables, labels) per_variable(labels, variables, arg = "labels")

# Pieces shared by the plot methods: panel layout, credible bands and their
# legends, colours of shocks.

band_fill <- function() grDevices::adjustcolor("steelblue", alpha.f = 0.3)

# Sets a grid of shape[1] x shape[2] panels with small margins and returns
# the previous graphical parameters, for the caller to restore on exit.
panel_grid <- function(shape) {
  graphics::par(mfrow = shape, mar = c(3, 3, 2, 1), mgp = c(1.8, 0.6, 0))
}

# Rows and columns of a grid of `n` panels, one or two columns up to six
# panels, otherwise close to square.
grid_shape <- function(n) {
  columns <- if (n <= 3) 1 else if (n <= 8) 2 else ceiling(sqrt(n))
  c(ceiling(n / columns), columns)
}

# An empty panel with the axis ranges of the values in `x` and `y`, the
# labels in `labels` (main, xlab, ylab), which the user's graphical
# parameters in `dots` override.
empty_panel <- function(x, y, labels, dots) {
  args <- utils::modifyList(c(list(xlim = range(x, finite = TRUE), ylim = range(y, finite = TRUE),
                                   type = "n"), labels), dots)
  do.call(graphics::plot, c(list(x = NA), args))
}

# The median and the bounds of the central bands of every probability of
# the draws (periods x draws): a matrix with the median in its first
# column, then the lower bounds and the upper bounds, widest band first.
band_quantiles <- function(draws, probability) {
  probability <- sort(unique(probability), decreasing = TRUE)
  row_quantiles(draws, c(0.5, central_bounds(probability)))
}

# Shaded bands from band_quantiles() (overlaps darken toward the centre) and
# the median as a line; `x` is the horizontal position of the periods,
# `prefix` a value put in front of every band and the median (to join them
# to observed data).
draw_bands <- function(x, q, prefix = NULL) {
  n <- (ncol(q) - 1) / 2
  for (k in seq_len(n)) {
    graphics::polygon(c(x, rev(x)), c(prefix, q[, 1 + k], rev(c(prefix, q[, 1 + n + k]))),
                      col = band_fill(), border = NA)
  }
  graphics::lines(x, c(prefix, q[, 1]), col = "navy", lwd = 2)
}

# Legend of the median line and the bands of `probability`.
band_legend <- function(probability, position = "topright", median = "median") {
  probability <- sort(unique(probability), decreasing = TRUE)
  fills <- vapply(seq_along(probability), function(k) {
    grDevices::adjustcolor("steelblue", alpha.f = 1 - 0.7^k)
  }, character(1))
  graphics::legend(position, legend = c(median, sprintf("%s%% band", format(100 * probability))),
                   col = c("navy", rep(NA, length(probability))),
                   lwd = c(2, rep(NA, length(probability))),
                   fill = c(NA, fills), border = NA, bty = "n", cex = 0.8)
}

shock_colours <- function(n) grDevices::hcl.colors(n, "Set 2")

# A panel holding only a legend of the shocks' colours and, when `line` is
# given, of a black line.
legend_panel <- function(shocks, colours, line = NULL) {
  n <- length(shocks)
  graphics::plot.new()
  graphics::legend("center", legend = c(shocks, line), fill = c(colours, rep(NA, length(line))),
                   border = NA, lwd = c(rep(NA, n), rep(1.5, length(line))),
                   col = c(rep(NA, n), rep("black", length(line))), bty = "n", title = "Shock",
                   cex = 0.9)
}
