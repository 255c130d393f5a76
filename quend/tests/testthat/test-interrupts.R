# Interrupts of parallel work: a child R session runs chains and a forecast
# evaluation on two multisession workers, this session interrupts each with
# SIGINT (what Ctrl-C sends), and the child records whether the workers it
# had are still computing and whether its next parallel call works.

interrupt_child_script <- '
suppressPackageStartupMessages(library(quend))
directory <- commandArgs(trailingOnly = TRUE)[1]
mark <- function(name) writeLines(name, file.path(directory, name))
writeLines(as.character(Sys.getpid()), file.path(directory, "pid"))
future::plan(future::multisession, workers = 2)
worker_pids <- function() {
  cluster <- environment(future:::ClusterRegistry)$cluster
  vapply(cluster, function(node) as.integer(node$session_info$process$pid), 0L)
}
# A process that exists and has not ended (a zombie has ended).
alive <- function(pid) {
  stat <- file.path("/proc", pid, "stat")
  file.exists(stat) && !grepl("^[0-9]+ \\\\(.*\\\\) Z", readLines(stat, warn = FALSE))
}
# Given a few seconds to end, as a killed process needs.
any_alive <- function(pids) {
  for (i in 1:100) {
    if (!any(vapply(pids, alive, TRUE))) return(FALSE)
    Sys.sleep(0.1)
  }
  TRUE
}
attempt <- function(expr) {
  tryCatch({expr; "finished"}, interrupt = function(e) "interrupted",
           error = function(e) conditionMessage(e))
}
y <- us_macro[, c("GDPC1", "FEDFUNDS")]
result <- list()

workers <- worker_pids()
mark("chains")
result$chains <- attempt(estimate_bvar(y, lags = 1, draws = 10, burn_in = 1e7, chains = 4,
                                       show_progress = FALSE))
result$chain_workers_alive <- any_alive(workers)
result$next_chains <- attempt(fit <- estimate_bvar(y, lags = 1, draws = 20, burn_in = 20,
                                                   chains = 2, show_progress = FALSE))
result$next_chains_draws <- dim(fit$posterior$A)[3]

workers <- worker_pids()
mark("evaluation")
result$evaluation <- attempt(evaluate_forecasts(y, origins = 6, horizon = 1, lags = 1,
                                                draws = 10, burn_in = 1e7))
result$evaluation_workers_alive <- any_alive(workers)
result$next_evaluation <- attempt(ev <- evaluate_forecasts(y, origins = 2, horizon = 1,
                                                           lags = 1, draws = 20, burn_in = 20))
result$next_evaluation_origins <- length(ev$origins)
saveRDS(result, file.path(directory, "result.rds"))
'

test_that("an interrupt stops parallel chains and evaluations, and the next call works", {
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/stat"))
  skip_if_not_installed("future")
  directory <- tempfile("quend-interrupt-")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE), add = TRUE)
  script <- file.path(directory, "child.R")
  writeLines(interrupt_child_script, script)
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  system2(file.path(R.home("bin"), "Rscript"), c(shQuote(script), shQuote(directory)),
          env = paste0("R_LIBS=", shQuote(libraries)), wait = FALSE,
          stdout = file.path(directory, "log"), stderr = file.path(directory, "log"))
  # Bounded waits for the child's marks, so that a child that hangs fails
  # the test instead of stopping the suite.
  wait_for <- function(name, seconds = 300) {
    file <- file.path(directory, name)
    for (i in seq_len(seconds * 10)) {
      if (file.exists(file)) return(TRUE)
      Sys.sleep(0.1)
    }
    FALSE
  }
  expect_true(wait_for("pid"))
  pid <- as.integer(readLines(file.path(directory, "pid")))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE, after = FALSE)
  for (mark in c("chains", "evaluation")) {
    expect_true(wait_for(mark), label = mark)
    # Long enough for the workers to be computing.
    Sys.sleep(3)
    tools::pskill(pid, tools::SIGINT)
  }
  expect_true(wait_for("result.rds"), label = paste(readLines(file.path(directory, "log")),
                                                   collapse = "\n"))
  result <- readRDS(file.path(directory, "result.rds"))
  expect_identical(result$chains, "interrupted")
  expect_false(result$chain_workers_alive)
  expect_identical(result$next_chains, "finished")
  expect_identical(result$next_chains_draws, 40L)
  expect_identical(result$evaluation, "interrupted")
  expect_false(result$evaluation_workers_alive)
  expect_identical(result$next_evaluation, "finished")
  expect_identical(result$next_evaluation_origins, 2L)
})
