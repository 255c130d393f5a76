# Argument checks shared by the exported functions.  Messages follow the
# tidyverse style: "`x` must be ..., not ...".

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (length(x) == 1 && (is.numeric(x) || is.logical(x))) return(format(x))
  if (is.character(x) && length(x) == 1) return(sprintf('"%s"', x))
  sprintf("a %s of length %d", class(x)[1], length(x))
}

check_whole <- function(x, min = 0, max = .Machine$integer.max, arg = deparse(substitute(x))) {
  ok <- is.numeric(x) && length(x) == 1 && is.finite(x) && x == round(x) && x >= min &&
    x <= max
  if (!ok) {
    what <- if (min == 1) "a positive whole number" else
      sprintf("a whole number of at least %s", format(min))
    if (max < .Machine$integer.max) {
      what <- sprintf("%s up to %s", what, format(max, big.mark = ",", scientific = FALSE))
    }
    stop(sprintf("`%s` must be %s, not %s.", arg, what, describe(x)), call. = FALSE)
  }
  invisible(as.integer(x))
}

check_number <- function(x, positive = FALSE, arg = deparse(substitute(x)), or = "") {
  ok <- is.numeric(x) && length(x) == 1 && is.finite(x) && (!positive || x > 0)
  if (!ok) {
    what <- if (positive) "a positive number" else "a finite number"
    stop(sprintf("`%s` must be %s%s, not %s.", arg, what, or, describe(x)), call. = FALSE)
  }
  invisible(x)
}

check_flag <- function(x, arg = deparse(substitute(x))) {
  if (!(is.logical(x) && length(x) == 1 && !is.na(x))) {
    stop(sprintf("`%s` must be TRUE or FALSE, not %s.", arg, describe(x)), call. = FALSE)
  }
  invisible(x)
}

check_probabilities <- function(x, arg = deparse(substitute(x))) {
  if (!(is.numeric(x) && length(x) > 0 && all(is.finite(x)) && all(x > 0 & x < 1))) {
    stop(sprintf("`%s` must be a vector of probabilities strictly between 0 and 1.", arg),
         call. = FALSE)
  }
  invisible(x)
}

# The data as a numeric matrix with observations in rows and named columns.
# A date column of a data frame is not data: see data_dates().
as_data_matrix <- function(data, arg = "data") {
  if (is.data.frame(data)) {
    data <- data[!vapply(data, is_date, logical(1))]
    other <- names(data)[!vapply(data, is.numeric, logical(1))]
    if (length(other) > 0) {
      stop(sprintf(paste0("`%s` must have numeric columns (and at most one Date column), ",
                          "but %s %s not numeric."), arg, quote_names(other),
                   if (length(other) == 1) "is" else "are"), call. = FALSE)
    }
    data <- as.matrix(data)
  }
  if (!(is.numeric(data) && (is.matrix(data) || is.vector(data) || stats::is.ts(data)))) {
    stop(sprintf("`%s` must be a numeric matrix, data frame or `ts`, not %s.", arg,
                 describe(data)), call. = FALSE)
  }
  data <- as.matrix(data)
  if (ncol(data) == 0 || nrow(data) == 0) {
    stop(sprintf("`%s` must have at least one row and one column, not %d x %d.", arg,
                 nrow(data), ncol(data)), call. = FALSE)
  }
  if (is.null(colnames(data))) colnames(data) <- paste0("y", seq_len(ncol(data)))
  check_column_names(colnames(data), arg)
  if (anyNA(data) || any(!is.finite(data))) {
    stop(sprintf("`%s` must not contain missing or infinite values.", arg), call. = FALSE)
  }
  data
}

# Columns are found by name (in conditions, orderings, selections), so each
# needs one of its own.
check_column_names <- function(names, arg) {
  unnamed <- which(is.na(names) | names == "")
  if (length(unnamed) > 0) {
    stop(sprintf("`%s` must name every column, but column %s %s no name.", arg,
                 paste(unnamed, collapse = ", "), if (length(unnamed) == 1) "has" else "have"),
         call. = FALSE)
  }
  if (anyDuplicated(names)) {
    stop(sprintf("`%s` must have distinct column names; repeated: %s.", arg,
                 quote_names(unique(names[duplicated(names)]))), call. = FALSE)
  }
  invisible(names)
}

# A function that puts R's random-number state back to what it is now (no
# state at all included), for calls that may fail after drawing.
keep_seed <- function() {
  seed <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  function() {
    if (is.null(seed)) {
      if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
        rm(".Random.seed", envir = globalenv())
      }
    } else {
      assign(".Random.seed", seed, envir = globalenv())
    }
  }
}

# A number as check_number() asks, or "auto" (returned as NA: to be chosen).
check_number_or_auto <- function(x, positive = FALSE, arg = deparse(substitute(x))) {
  if (identical(x, "auto")) return(NA_real_)
  check_number(x, positive, arg, or = ' or "auto"')
}

check_probability <- function(x, arg = deparse(substitute(x))) {
  if (!(is.numeric(x) && length(x) == 1 && is.finite(x) && x > 0 && x < 1)) {
    stop(sprintf("`%s` must be a single probability strictly between 0 and 1, not %s.", arg,
                 describe(x)), call. = FALSE)
  }
  invisible(x)
}

# "1 variable", "4 variables": `n` and the noun, plural unless `n` is one.
count_of <- function(n, noun) sprintf("%d %s%s", n, noun, if (n == 1) "" else "s")

# `x` as names chosen among `choices` (all of them when `x` is NULL); `what`
# names the choices in messages, `where` says where they come from.
check_names <- function(x, choices, what = "variable", where = "in the model",
                        arg = deparse(substitute(x))) {
  if (is.null(x)) return(choices)
  if (!(is.character(x) && length(x) > 0 && !anyNA(x))) {
    stop(sprintf("`%s` must be a character vector of %s names, not %s.", arg, what,
                 describe(x)), call. = FALSE)
  }
  unknown <- setdiff(x, choices)
  if (length(unknown) > 0) {
    stop(sprintf("`%s` names %ss that are not %s: %s.\nThe %ss are %s.", arg, what, where,
                 quote_names(unknown), what, quote_names(choices)), call. = FALSE)
  }
  if (anyDuplicated(x)) {
    stop(sprintf("`%s` names a %s more than once: %s.", arg, what,
                 quote_names(unique(x[duplicated(x)]))), call. = FALSE)
  }
  x
}

# Stops unless the arguments passed on through `...` (a list) are named and
# among `allowed`, the arguments of `fun` that can be given there.
check_argument_names <- function(arguments, allowed, fun) {
  given <- names(arguments)
  if (length(arguments) > 0 && (is.null(given) || any(given == ""))) {
    stop(sprintf("The arguments of `%s()` in `...` must be named.", fun), call. = FALSE)
  }
  unknown <- setdiff(given, allowed)
  if (length(unknown) > 0) {
    stop(sprintf("Unused argument%s: %s.\nArguments of `%s()` that can be given: %s.",
                 if (length(unknown) > 1) "s" else "", paste(unknown, collapse = ", "), fun,
                 paste(allowed, collapse = ", ")), call. = FALSE)
  }
  invisible(arguments)
}
