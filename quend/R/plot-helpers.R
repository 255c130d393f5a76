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

# The variables to plot: all of `available` by default, else the names given,
# each of which must be available (`missing` says why one is not).
select_variables <- function(variables, available, missing = "were not forecast") {
  if (is.null(variables)) return(available)
  if (!(is.character(variables) && length(variables) > 0 && !anyNA(variables))) {
    stop(sprintf("`variables` must be a character vector of variable names, not %s.",
                 describe(variables)), call. = FALSE)
  }
  unknown <- setdiff(variables, available)
  if (length(unknown) > 0) {
    stop(sprintf("`variables` names variables that %s: %s.\nThe variables are %s.",
                 missing, quote_names(unknown), quote_names(available)), call. = FALSE)
  }
  variables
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
