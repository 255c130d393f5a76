# Cost of one joint draw of A and Sigma against its unavoidable linear algebra
# (the weighted cross-product X X', the K x K inverse and the inverse-Wishart
# draw), measured side by side; and the overhead of the call interface.
#   Rscript bench/niw.R
suppressPackageStartupMessages(library(quend))
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "bench-helpers.R"))

inverse_wishart <- function(S, nu) {
  solve(stats::rWishart(1, nu, chol2inv(chol(S)))[, , 1])
}

workloads <- data.frame(N = c(20, 100), K = c(81, 401), T = c(300, 300))
rows <- lapply(seq_len(nrow(workloads)), function(i) {
  N <- workloads$N[i]; K <- workloads$K[i]; T <- workloads$T[i]
  set.seed(1)
  Y <- matrix(rnorm(N * T), N, T)
  X <- matrix(rnorm(K * T), K, T)
  P <- diag(K)
  w <- runif(T, 0.5, 2)
  prior <- list(A = matrix(0, N, K), S = diag(N), nu = N + 2)
  reps <- if (K > 100) 3 else 30
  Xw <- X * rep(sqrt(w), each = K)
  S_bar <- diag(N) + tcrossprod(Y)
  m <- time_side_by_side(sample_ASigma(Y, X, P, w, prior), {
    W <- tcrossprod(Xw) + P
    chol2inv(chol(W))
    inverse_wishart(S_bar, T + N + 2)
  }, reps = reps)
  data.frame(workload = sprintf("sample_ASigma N=%d K=%d T=%d", N, K, T),
             time_ms = 1000 * m$time, reference_ms = 1000 * m$reference,
             ratio = m$ratio, goal = "<= 1.5")
})

# Interface overhead: a 1 x 1 matrix-normal draw against a bare .Call that
# returns its argument.
dir <- tempfile("bare")
dir.create(dir)
writeLines("#include <Rinternals.h>\nSEXP bare_identity(SEXP x) { return x; }",
           file.path(dir, "bare.c"))
invisible(system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", file.path(dir, "bare.c")),
                  stdout = FALSE, stderr = FALSE))
dll <- dyn.load(file.path(dir, paste0("bare", .Platform$dynlib.ext)))
one <- matrix(1)
rmatnorm_native <- quend:::`_quend_do_rmatnorm1`
bare <- getNativeSymbolInfo("bare_identity", dll)
m <- time_side_by_side(.Call(rmatnorm_native, one, one, one), .Call(bare, one), reps = 20000)
call_time <- m$time
bare_time <- m$reference
rows[[length(rows) + 1]] <- data.frame(
  workload = "do_rmatnorm1 1x1 (.Call)", time_ms = 1000 * call_time,
  reference_ms = 1000 * bare_time, ratio = m$ratio, goal = "report")
cat(sprintf("Call overhead: do_rmatnorm1 1x1 %.2f us, bare .Call %.2f us, difference %.2f us\n",
            1e6 * call_time, 1e6 * bare_time, 1e6 * (call_time - bare_time)))
print_table(do.call(rbind, rows))
