# Shared helpers of the benchmark scripts: timing by repetition and a table.

as_thunk <- function(expr, envir) eval(call("function", NULL, expr), envir)

# Median over `rounds` of the time per call of `expr`, each round repeating it
# `reps` times.
time_per_call <- function(expr, reps = 10, rounds = 5, envir = parent.frame()) {
  f <- as_thunk(substitute(expr), envir)
  f()  # warm-up
  times <- replicate(rounds, system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps)
  stats::median(times)
}

# Times `expr` and `reference` alternately, round by round, so that both see
# the same machine load; returns the median times and the median of the
# per-round ratios.
time_side_by_side <- function(expr, reference, reps = 10, rounds = 7, envir = parent.frame()) {
  f <- as_thunk(substitute(expr), envir)
  g <- as_thunk(substitute(reference), envir)
  f()
  g()
  pairs <- replicate(rounds, c(
    system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps,
    system.time(for (i in seq_len(reps)) g())[["elapsed"]] / reps))
  list(time = stats::median(pairs[1, ]), reference = stats::median(pairs[2, ]),
       ratio = stats::median(pairs[1, ] / pairs[2, ]))
}

print_table <- function(rows) {
  rows[] <- lapply(rows, function(x) if (is.numeric(x)) signif(x, 4) else x)
  print(rows, row.names = FALSE, right = FALSE)
}
