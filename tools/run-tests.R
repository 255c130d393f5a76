# Runs the test suites of felmor and quend against the installed packages and
# ends with one summary line "N passed, N failed".
suppressPackageStartupMessages(library(testthat))

run_suite <- function(pkg) {
  cat(sprintf("\n== %s\n", pkg))
  results <- test_dir(file.path(pkg, "tests", "testthat"), package = pkg,
                      load_package = "installed", reporter = "progress",
                      stop_on_failure = FALSE)
  as.data.frame(results)
}

results <- do.call(rbind, lapply(c("felmor", "quend"), run_suite))
# One count per test (a test block with several expectations counts once).
bad <- results$failed > 0 | results$error
skipped <- sum(results$skipped & !bad)
failed <- sum(bad)
passed <- nrow(results) - failed - skipped
cat(sprintf("\n%d passed, %d failed, %d skipped\n", passed, failed, skipped))
quit(status = if (failed > 0) 1 else 0)
