# Console output and interruption of sampler runs, observed from a separate
# R process so that standard output and standard error are seen as a user
# sees them.

child_script <- function(code) {
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  script
}

# No `timeout`: R runs a time-limited child with SIGINT ignored.
run_child <- function(code) {
  out <- tempfile()
  err <- tempfile()
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", child_script(code)),
                    stdout = out, stderr = err)
  list(status = status, stdout = readLines(out), stderr = readLines(err))
}

fixture_code <- '
library(quend)
set.seed(1)
N <- 2L; T <- 30L
Y <- matrix(rnorm(N * T), N, T); X <- rbind(Y[, c(1, 1:(T - 1))], 1)
prior <- list(A = matrix(0, N, 3), S = diag(N), nu = 5, sv_a = 1, sv_s = 0.1)
start <- list(A = matrix(0, N, 3), Sigma = diag(N), V = diag(3), h = rep(0, T), rho = 0.5,
              omega = 0.1, sigma2v = 0.1, S = rep(0, T), sigma2_omega = 0.5, s_ = 0.1,
              lambda = rep(1, T), df = 8)
run <- function(n, thin = 1L, show = TRUE)
  invisible(.Call("_quend_bvar_mgig_cpp", as.integer(n), Y, X, prior, start, matrix(1, 3, 10),
                  TRUE, FALSE, TRUE, as.integer(thin), show, PACKAGE = "quend"))
'

banner <- function(n_draws, ordinal) {
  c("**************************************************|",
    "quend: Forecasting with Large                     |",
    "       Bayesian Vector Autoregressions            |",
    "**************************************************|",
    " Gibbs sampler for the BVAR model                 |",
    "**************************************************|",
    paste0(" Progress of the MCMC simulation for ", n_draws, " draws"),
    paste0("    Every ", ordinal, "draw is saved via MCMC thinning"),
    " Press Esc to interrupt the computations",
    "**************************************************|")
}

bar <- c("0%   10   20   30   40   50   60   70   80   90   100%",
         "[----|----|----|----|----|----|----|----|----|----|",
         paste0(strrep("*", 50), "|"))

test_that("the banner goes to standard output and the bar to standard error, byte for byte", {
  cases <- list(list(0, 1, ""), list(10, 1, ""), list(100, 1, ""), list(100, 2, "2nd "),
                list(10, 10, "10th "))
  for (case in cases) {
    child <- run_child(paste0(fixture_code, sprintf("run(%d, %d)", case[[1]], case[[2]])))
    label <- sprintf("n_draws = %d, thin = %d", case[[1]], case[[2]])
    expect_identical(child$status, 0L, label = label)
    expect_identical(child$stdout, banner(case[[1]], case[[3]]), label = label)
    expect_identical(child$stderr, bar, label = label)
  }
})

test_that("nothing is printed without show_progress", {
  child <- run_child(paste0(fixture_code, "run(100, 2, show = FALSE)"))
  expect_identical(child$status, 0L)
  expect_identical(c(child$stdout, child$stderr), character(0))
})

test_that("a user interrupt stops the run at the next check, completes the bar and keeps R usable", {
  skip_on_os("windows")
  # The child asks a shell to send it SIGINT a second into a run that would
  # take hours (keeping one draw, so that storage stays small): finishing at
  # all shows that the run noticed the interrupt.  A second shell kills it
  # after a minute should it not.
  code <- paste0(fixture_code, '
system(sprintf("(sleep 1; kill -INT %d) &", Sys.getpid()))
system(sprintf("(sleep 60; kill -KILL %d) &", Sys.getpid()))
result <- tryCatch(run(1e8, thin = 1e8), interrupt = function(e) "interrupted",
                   error = function(e) paste("error:", conditionMessage(e)))
cat(result, "\\n")
cat("usable", sum(1:10), "\\n")
')
  child <- run_child(code)
  expect_identical(child$status, 0L)
  expect_identical(child$stdout, c(banner("100000000", "100000000th "), "interrupted ", "usable 55 "))
  # R starts a new line when it takes the interrupt; the bar then completes.
  expect_identical(child$stderr[1:2], bar[1:2])
  expect_identical(paste(child$stderr[-(1:2)], collapse = ""), bar[3])
})
