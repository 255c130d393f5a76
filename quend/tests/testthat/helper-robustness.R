# Helpers of the robustness tests.

# A data frame of cases from (case, call, message) triples given in order.
tibble_cases <- function(...) {
  triples <- list(...)
  index <- seq(1, length(triples), by = 3)
  cases <- data.frame(case = unlist(triples[index]), message = unlist(triples[index + 2]))
  cases$call <- triples[index + 1]
  cases
}

# Evaluates `expr` (a quoted call) in a forked child and returns its error
# message, "returned" when it returned, or "timed out" when it ran longer
# than `seconds`; a child that runs on is killed.
ends_within <- function(expr, seconds, envir = parent.frame()) {
  job <- parallel::mcparallel(
    tryCatch({
      eval(expr, envir)
      "returned"
    }, error = conditionMessage), silent = TRUE)
  result <- parallel::mccollect(job, wait = FALSE, timeout = seconds)
  if (is.null(result)) {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job, wait = FALSE)
    return("timed out")
  }
  result[[1]]
}
