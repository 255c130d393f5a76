# Layout shared by the plot methods: pages of panels in a grid sized to the
# device, a common legend in the bottom margin and an optional overall title,
# the graphical parameters restored afterwards.

# The grid of panels of at least `size` inches (width, height, margins
# included) that fits on the current device below a legend and a title, at
# most `most` panels: its rows, columns and number of panels.
page_capacity <- function(size = c(1.8, 1.4), most = 12) {
  device <- graphics::par("din")
  rows <- max(1, floor((device[2] - 0.7) / size[2]))
  cols <- max(1, floor(device[1] / size[1]))
  c(rows = rows, cols = cols, panels = max(1, min(rows * cols, most)))
}

# The names to plot: `chosen` when given (on several pages if need be,
# `pages`), else the first `fit` of `available`, with a message naming the
# argument `arg` that chooses others.  `fit` is evaluated for the default
# only, so that a misnamed selection fails before a device opens.
plot_selection <- function(chosen, available, fit, arg, what = "variable",
                           where = "in the model", pages = TRUE) {
  if (is.null(chosen) && length(available) > fit) {
    message(sprintf("Showing the first %d of %d %ss; choose others with `%s`%s.", fit,
                    length(available), what, arg,
                    if (pages) " (several pages when they do not fit on one)" else ""))
    return(available[seq_len(fit)])
  }
  check_names(chosen, available, what = what, where = where, arg = arg)
}

# Pages of `n` panels drawn in order, `capacity` from page_capacity(): the
# panel numbers of each page and the number of columns, one or two columns
# up to eight panels, otherwise close to square.
simple_pages <- function(n, capacity) {
  per_page <- min(n, capacity[["panels"]])
  preferred <- if (per_page <= 3) 1 else if (per_page <= 8) 2 else ceiling(sqrt(per_page))
  ncol <- min(capacity[["cols"]], max(preferred, ceiling(per_page / capacity[["rows"]])))
  list(pages = split(seq_len(n), ceiling(seq_len(n) / per_page)), ncol = ncol)
}

# Draws panels page by page, calling draw(i) for the panel numbers `i` of
# each element of `pages` in a grid of `ncol` columns (rows filled first);
# `legend` is NULL or a list of arguments of graphics::legend(), drawn below
# the panels of every page in as many rows as its keys need.  Interactive
# devices ask before a new page.
draw_panels <- function(n, ncol, legend, draw, title = NULL, pages = list(seq_len(n))) {
  ncol <- min(ncol, max(lengths(pages)))
  nrow <- ceiling(max(lengths(pages)) / ncol)
  legend_rows <- 0
  if (!is.null(legend)) {
    # Trailing spaces keep each label clear of the next key.
    legend$legend <- paste0(legend$legend, "    ")
    cex <- 0.85
    key_width <- max(graphics::strwidth(legend$legend, units = "inches", cex = cex)) +
      3 * graphics::strwidth("M", units = "inches", cex = cex)
    legend$ncol <- max(1, min(length(legend$legend),
                              floor(0.95 * graphics::par("din")[1] / key_width)))
    legend_rows <- ceiling(length(legend$legend) / legend$ncol)
  }
  if (!is.null(title)) {
    # Wrapped to the width of the device.
    chars <- nchar(title) * 0.95 * graphics::par("din")[1] /
      graphics::strwidth(title, units = "inches", font = 2)
    title <- strwrap(title, width = max(20, floor(chars)))
  }
  layout <- list(mfrow = c(nrow, ncol), mar = c(3, 3.2, 2, 1), mgp = c(2, 0.6, 0),
                 oma = c(if (legend_rows > 0) 1 + 1.1 * legend_rows else 0, 0,
                         if (!is.null(title)) 0.8 + 1.2 * length(title) else 0, 0))
  old <- graphics::par(layout)
  on.exit(graphics::par(old))
  if (length(pages) > 1 && grDevices::dev.interactive()) {
    ask <- grDevices::devAskNewPage(TRUE)
    on.exit(grDevices::devAskNewPage(ask), add = TRUE)
  }
  for (page in pages) {
    # Setting the grid again starts a new page at the next panel.
    graphics::par(layout)
    for (i in page) draw(i)
    for (k in seq_along(title)) {
      graphics::mtext(title[k], side = 3, outer = TRUE, font = 2,
                      line = 0.5 + 1.2 * (length(title) - k))
    }
    if (!is.null(legend)) {
      graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), cex = 1,
                    new = TRUE)
      graphics::plot.new()
      do.call(graphics::legend, c(list("bottom", bty = "n", xpd = NA, text.width = NA,
                                       cex = cex), legend))
    }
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

# Legend keys (arguments of graphics::legend()) of the median line and of
# the bands of `probability` drawn in `col` with opacity `alpha`, each shade
# as where the bands overlap.
band_key <- function(probability, col = "steelblue", median_col = "navy", alpha = 0.3) {
  probability <- sort(unique(probability), decreasing = TRUE)
  n <- length(probability)
  shades <- vapply(1 - (1 - alpha)^seq_len(n),
                   function(a) grDevices::adjustcolor(col, alpha.f = a), character(1))
  list(legend = c("median", paste0(percent_label(probability), " band")),
       col = c(median_col, shades), lty = c(1, rep(NA, n)), lwd = c(2, rep(NA, n)),
       pch = c(NA, rep(15, n)), pt.cex = c(NA, rep(2, n)))
}

# Keys of legends put one after the other (lists of the same arguments).
join_keys <- function(...) {
  keys <- Filter(Negate(is.null), list(...))
  Reduce(function(a, b) Map(c, a, b[names(a)]), keys)
}

# Colours of `n` shocks and, last, of the sum of all others.
shock_colours <- function(n) c(grDevices::hcl.colors(max(n, 1), "Set 2")[seq_len(n)], "grey75")

# The shocks a decomposition colours, the others being summed as "other":
# `chosen`, or else all of them when there are at most `most` + 1, or the
# `most` with the largest `weight` (a vector named by shock, of what `by`
# names), with a message.
coloured_shocks <- function(chosen, weight, by, most = 7) {
  shocks <- names(weight)
  if (!is.null(chosen)) {
    return(check_names(chosen, shocks, what = "shock", where = "among the shocks",
                       arg = "shocks"))
  }
  if (length(shocks) <= most + 1) return(shocks)
  message(sprintf(paste0("Colouring the %d of %d shocks with the largest %s and summing ",
                         "the others as \"other\"; choose them with `shocks`."),
                  most, length(shocks), by))
  shocks[sort(order(weight, decreasing = TRUE)[seq_len(most)])]
}

# The rows `shown` of `parts` (shocks x periods) and, when some shocks are
# not shown, one more row "other" with their sum.
with_other <- function(parts, shown) {
  rest <- setdiff(rownames(parts), shown)
  out <- parts[shown, , drop = FALSE]
  if (length(rest) > 0) {
    out <- rbind(out, other = colSums(parts[rest, , drop = FALSE]))
  }
  out
}
