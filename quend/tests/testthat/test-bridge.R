test_that("the companion's draws continue quend's stream of uniforms", {
  # Step 1 is drawn by quend (no variable fixed), step 2 by the companion's
  # conditional sampler.  Replaying the same draws one after the other from
  # R must give the same values and leave the generator in the same state:
  # had the companion restarted from the seed saved before the call, it would
  # reuse step 1's uniforms.
  N <- 2
  Sigma <- array(diag(N), c(N, N, 1))
  A <- array(0, c(N, N + 1, 1))
  cond <- rbind(c(NA, NA), c(0.5, NA))
  set.seed(7)
  out <- quend:::forecast_paths_native(Sigma, A, matrix(1, 2, 1), c(0, 0, 1),
                                       matrix(NA, 1, 1), cond, 2L)
  after_call <- .Random.seed
  set.seed(7)
  step1 <- rmatnorm(matrix(0, N, 1), diag(N), diag(1))
  step2 <- felmor::mvnrnd_cond(c(0.5, NA), c(0, 0), diag(N))
  expect_identical(out$forecasts[, , 1], cbind(step1, step2))
  expect_identical(after_call, .Random.seed)
})

test_that("a run that mixes quend's and the companion's draws is reproducible from the seed", {
  f <- sampler_fixture(T = 80L)
  run <- function() {
    set.seed(8)
    run_sampler(f, 20, homoskedastic = FALSE, normal_errors = FALSE)
  }
  first <- run()
  expect_identical(run(), first)
})

test_that("an error inside the companion reaches R with the companion's message", {
  Sigma <- array(diag(2), c(2, 2, 1))
  A <- array(0, c(2, 3, 1))
  expect_error(quend:::variance_decompositions_native(Sigma, A, 4L, 3L),
               "^felmor_ir\\(\\): posterior_A must be N x K x S")
  expect_error(quend:::variance_decompositions_native(Sigma, A, -1L, 1L),
               "felmor_ir(): horizon and p must be non-negative (got horizon = -1, p = 1)",
               fixed = TRUE)
})

test_that("an error of the companion's tridiagonal sampler reaches R with its message", {
  # The sweeps call the sampler on plain arrays; a sigma2v whose reciprocal
  # overflows makes its precision infinite (an infinite off-diagonal, or an
  # infinite pivot).
  problem <- small_volatility_problem()
  state <- list(h = problem$h, rho = 0.5, omega = 0.3, sigma2v = 1e-320, sigma2_omega = 0.1,
                s_ = 0.1)
  expect_error(svar_ce1(state, problem$u, problem$prior, log_chi2_mixture),
               "precision_sampler_ar1(): q and b must be finite", fixed = TRUE)
  state[c("rho", "sigma2v")] <- list(0, 1e-320)
  expect_error(svar_ce1(state, problem$u, problem$prior, log_chi2_mixture),
               "precision_sampler_ar1(): precision matrix is not positive definite", fixed = TRUE)
})

test_that("a companion that does not export a signature gives the not-exported error", {
  # A stand-in companion whose validation answers 0 to everything, installed
  # into a private library that a child R process searches first.
  lib <- tempfile("lib")
  pkg <- file.path(tempfile("src"), "felmor")
  dir.create(file.path(pkg, "src"), recursive = TRUE)
  dir.create(lib)
  writeLines(c("Package: felmor", "Version: 0.0.1", "Title: Stand-in",
               "Description: Stand-in.", "License: GPL-3", "Author: a", "Maintainer: a <a@b.c>"),
             file.path(pkg, "DESCRIPTION"))
  writeLines(c("useDynLib(felmor, .registration = TRUE)", "export(ordinal)"),
             file.path(pkg, "NAMESPACE"))
  dir.create(file.path(pkg, "R"))
  writeLines("ordinal <- function(n) stop(\"not available\")", file.path(pkg, "R", "ordinal.R"))
  writeLines(c("#include <R.h>", "#include <Rinternals.h>", "#include <R_ext/Rdynload.h>",
               "static int validate(const char* sig) { (void) sig; return 0; }",
               "void R_init_felmor(DllInfo* dll) {",
               "  R_registerRoutines(dll, NULL, NULL, NULL, NULL);",
               "  R_RegisterCCallable(\"felmor\", \"_felmor_RcppExport_validate\", (DL_FUNC) validate);",
               "}"), file.path(pkg, "src", "init.c"))
  install <- system2(file.path(R.home("bin"), "R"), c("CMD", "INSTALL", "-l", shQuote(lib),
                                                       shQuote(pkg)),
                     stdout = TRUE, stderr = TRUE)
  skip_if(!dir.exists(file.path(lib, "felmor")), "cannot build the stand-in companion")
  code <- sprintf('
.libPaths(c("%s", .libPaths()))
library(quend)
N <- 2L; T <- 10L
Y <- matrix(rnorm(N * T), N, T); X <- rbind(Y, 1)
prior <- list(A = matrix(0, N, 3), S = diag(N), nu = 5)
start <- list(A = matrix(0, N, 3), Sigma = diag(N), V = diag(3), h = rep(0, T), rho = 0.5,
              omega = 0.1, sigma2v = 0.1, S = rep(0, T), sigma2_omega = 0.5, s_ = 0.1,
              lambda = rep(1, T), df = 8)
r <- tryCatch(.Call("_quend_bvar_mgig_cpp", 4L, Y, X, prior, start, matrix(1, 3, 10), TRUE,
                    FALSE, TRUE, 2L, FALSE, PACKAGE = "quend"), error = conditionMessage)
cat(r, "\\n")
cat(find.package("felmor"), "\\n")
', lib)
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, stderr = TRUE)
  expect_identical(out[1], paste0("Function not exported: C++ function with signature ",
                                  "'std::string(*ordinal)(int)' not found in felmor. "))
  expect_identical(out[2], paste0(file.path(normalizePath(lib), "felmor"), " "))
})
