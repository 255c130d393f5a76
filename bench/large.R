# Large systems: time, memory and set-up of the sampler with 100 to 300
# variables.  Every workload runs in a child process of its own (fresh memory
# peaks; side by side where two are compared, alternating), and times are CPU
# seconds (user and system), since the machine is shared.
#
#   Rscript bench/large.R [part ...] [--before LIBRARY] [--peers LIBRARY] [--blas openblas]
#
# Parts (all by default):
#   homoskedastic  N = 100, p = 4, T = 250: CPU time per kept draw of the
#                  homoskedastic normal model, against the build in
#                  --before and BVAR's conjugate posterior draw
#                  (`BVAR:::draw_post`, fixed hyper-parameters, from the
#                  library in --peers).  Goals: >= 4 times faster than
#                  before, <= 0.5 times the peer's draw.
#   iteration      N = 20, 100 and 250 with volatility and Student-t errors:
#                  CPU time per iteration against its linear algebra that no
#                  implementation avoids, measured in the same process with
#                  R's BLAS: the weighted cross-products X~X~' and Y~X~', the
#                  K x K Cholesky factor, the two triangular solves of the
#                  matrix-normal draw, an inverse-Wishart draw, the residuals
#                  Y - A X and their quadratic forms.  Five rounds side by
#                  side; the median and the range.  Goal: ratio <= 1.2.
#   routes         N = 20, p = 4 (K < T); N = 100, p = 4; N = 250, p = 2 and 4;
#                  N = 500, p = 2; T = 250,
#                  volatility and Student-t errors: CPU time per iteration
#                  with the coefficient step through the K x K posterior
#                  precision (the route before) and through the T x T system
#                  of the observations, side by side in one process, and the
#                  route the sampler chooses.  Goals: >= 5 times faster at
#                  N = 250, p = 4; the chosen route no slower where K < T.
#                  Then the observation route's iteration against the bare
#                  BLAS and LAPACK calls its coefficient step needs, made from
#                  R on the same data (R has no dtrmm: each triangular
#                  product is timed as the triangular solve of its size, with
#                  the same operations), with the normals it consumes from
#                  R's generator: the T x T Cholesky factor of M = I + X~'D X~
#                  and the solve F = E0 L^-T, S_bar = S + F F' (dsyrk) and its
#                  factor, the inverse-Wishart draw (Bartlett factor, one
#                  triangular solve, the product, the factor of Sigma), the
#                  N x K and N x T normals, Z D^1/2 X (dgemm), R_Sigma' times
#                  the N x K draw and two N x T blocks, the two T x T solves
#                  of the correction, C S X' (dgemm), and the quadratic forms
#                  of the residuals in Sigma^-1 that the volatility and t
#                  steps read.  Goal: ratio <= 1.3.
#   memory         N = 100, p = 4, T = 250, 10,000 kept draws after 1,000
#                  burn-in, volatility and t errors: completes; peak memory of
#                  the run against the size of the kept draws.  Goal <= 1.5.
#   n250           N = 250, p = 2, 1,000 kept draws after 200: time, memory.
#   setup          time to the first draw for N = 150 (shipped table) and
#                  N = 300 (first run fits and caches the table, second run
#                  reads it).  Goal: second N = 300 run under a second.
# --blas openblas runs the children with Debian's OpenBLAS preloaded
# (package libopenblas0-pthread) on one thread, without changing the
# machine's default.
args <- commandArgs(TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[at + 1]
}
before <- option("--before", "/work/lib-before")
peers <- option("--peers", "/work/lib-peers")
blas <- option("--blas", "reference")
parts <- setdiff(args, c("--before", before, "--peers", peers, "--blas", blas))
if (length(parts) == 0) {
  parts <- c("homoskedastic", "iteration", "routes", "memory", "n250", "setup")
}
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(dirname(script), "bench-helpers.R"))
openblas <- "/usr/lib/x86_64-linux-gnu/openblas-pthread"
env <- if (blas == "openblas") {
  c(sprintf("LD_PRELOAD='%s/libblas.so.3 %s/liblapack.so.3'", openblas, openblas),
    "OPENBLAS_NUM_THREADS=1")
} else {
  character(0)
}
child <- function(code, library = NULL) {
  run_child(paste(cpu_since_code, code, sep = "\n"), library = library, env = env)
}
blas_line <- child("cat(sprintf('%s', nchar(extSoftVersion()[['BLAS']])), '\\n')")
cat(sprintf("BLAS of the children: %s\n\n", if (blas == "openblas") "OpenBLAS (preloaded)" else
  paste(blas_in_use(), "(R's default)")))

# Simulated stationary data with N variables, an intercept and T + p rows;
# innovations normal or, with `student_t`, Student-t with 5 degrees of
# freedom (on normal data of many variables the degrees of freedom of a
# t model drift towards infinity).
data_code <- function(N, T, p, student_t = FALSE) {
  sprintf(paste("set.seed(1); N <- %d; T <- %d; p <- %d;",
                "data <- matrix(%s((T + p) * N%s), T + p, N);",
                "for (t in 2:(T + p)) data[t, ] <- 0.5 * data[t - 1, ] + data[t, ];",
                "colnames(data) <- paste0('y', seq_len(N))"), N, T, p,
          if (student_t) "stats::rt" else "rnorm", if (student_t) ", 5" else "")
}
peak_code <- paste("peak_mb <- function() as.numeric(gsub('[^0-9]', '',",
                   "grep('^VmHWM', readLines('/proc/self/status'), value = TRUE))) / 1024")

if ("homoskedastic" %in% parts) {
  quend_code <- paste(
    "suppressPackageStartupMessages(library(quend));", data_code(100, 250, 4), ";",
    "run <- function(d) { t <- proc.time(); estimate_bvar(data, p, stochastic_volatility = FALSE,",
    "  student_t = FALSE, draws = d, burn_in = 0, show_progress = FALSE); cpu_since(t) };",
    "a <- run(10); b <- run(110); cat((b - a) / 100, '\\n')")
  # BVAR's conjugate draw for the same model: the Minnesota posterior of
  # quend's default prior, drawn from repeatedly with fixed hyper-parameters.
  bvar_code <- paste(
    "suppressPackageStartupMessages(library(quend));", data_code(100, 250, 4), ";",
    "prior <- niw_prior(data, p); m <- quend:::var_matrices(data, p);",
    "X <- t(m$X); Y <- t(m$Y); omega_inv <- solve(prior$V); b <- t(prior$A);",
    "XX <- crossprod(X) + omega_inv; beta_hat <- solve(XX, crossprod(X, Y) + omega_inv %*% b);",
    "sse <- crossprod(Y - X %*% beta_hat);",
    "draw <- function() BVAR:::draw_post(XX = XX, N = nrow(Y), M = ncol(Y), lags = p, b = b,",
    "  psi = prior$S, sse = sse, beta_hat = beta_hat, omega_inv = omega_inv);",
    "invisible(draw()); t <- proc.time(); for (i in 1:50) draw(); cat(cpu_since(t) / 50, '\\n')")
  rounds <- 3
  times <- replicate(rounds, c(now = child(quend_code), before = child(quend_code, before),
                               bvar = child(bvar_code, peers)))
  ms <- 1000 * apply(times, 1, stats::median)
  print_table(data.frame(
    workload = "homoskedastic normal, N = 100, p = 4, T = 250, CPU per kept draw",
    now_ms = ms[["now"]], before_ms = ms[["before"]], bvar_draw_post_ms = ms[["bvar"]],
    speed_up = stats::median(times["before", ] / times["now", ]),
    vs_peer = stats::median(times["now", ] / times["bvar", ]),
    goal = ">= 4 and <= 0.5"))
  cat("\n")
}

if ("iteration" %in% parts) {
  rows <- list()
  for (size in list(c(20, 4, 300, 100), c(100, 4, 250, 20), c(250, 2, 250, 10))) {
    N <- size[1]; p <- size[2]; T <- size[3]; n <- size[4]
    code <- paste(
      "suppressPackageStartupMessages(library(quend));", data_code(N, T, p), ";",
      "prior <- niw_prior(data, p); m <- quend:::var_matrices(data, p);",
      "np <- list(A = prior$A, S = prior$S, nu = prior$nu, sv_a = prior$sv_a, sv_s = prior$sv_s);",
      "start <- quend:::default_starting_values(m, prior, FALSE);",
      "table <- quend:::mixture_table(N);",
      "opts <- function(n) list(homoskedastic = FALSE, centred = FALSE, normal_errors = FALSE,",
      "  thin = as.integer(n), keep_paths = FALSE, first_iteration = 0L, adaptive_scale = NaN);",
      "run <- function(n, s) .Call(quend:::`_quend_sample_posterior`, as.integer(n), m$Y, m$X,",
      "  np, s, table, opts(n));",
      "start <- run(20, start)$last_draw;",
      # The unavoidable linear algebra of one iteration, with R's BLAS.
      "K <- nrow(m$X); w <- sqrt(runif(ncol(m$Y))); Xw <- t(m$X) * w; Yw <- t(m$Y) * w;",
      "A <- start$A; Sigma <- start$Sigma; L <- t(chol(Sigma));",
      "reference <- function() { W <- crossprod(Xw) + diag(K); B <- crossprod(Yw, Xw);",
      "  R <- chol(W); C <- t(backsolve(R, t(B), transpose = TRUE));",
      "  A1 <- t(backsolve(R, t(C + matrix(rnorm(N * K), N))));",
      "  S <- solve(rWishart(1, N + 10, diag(N))[, , 1]);",
      "  E <- m$Y - A %*% m$X; q <- colSums(forwardsolve(L, E)^2) };",
      "invisible(reference());",
      # Five rounds, each timing the iteration and the reference next to each
      # other; the iteration is the difference of a 2n- and an n-iteration
      # run, so that what a call costs once (its allocations, the first touch
      # of their memory) drops out.  The median round is reported.
      sprintf(paste("rounds <- t(replicate(5, {",
                    "t <- proc.time(); invisible(run(%d, start)); short <- cpu_since(t);",
                    "t <- proc.time(); invisible(run(%d, start)); long <- cpu_since(t);",
                    "t <- proc.time(); for (i in 1:%d) reference(); ref <- cpu_since(t) / %d;",
                    "c((long - short) / %d, ref) }));"), n, 2 * n, n, n, n),
      "ratio <- rounds[, 1] / rounds[, 2]; middle <- order(ratio)[3];",
      "cat(rounds[middle, ], min(ratio), max(ratio), '\\n')")
    r <- child(code)
    rows[[length(rows) + 1]] <- data.frame(
      workload = sprintf("N = %d, p = %d, T = %d, volatility and t", N, p, T),
      ms_per_iteration = 1000 * r[1], unavoidable_ms = 1000 * r[2], ratio = r[1] / r[2],
      range = sprintf("%.2f-%.2f", r[3], r[4]), goal = "<= 1.2")
  }
  cat("Median of five rounds; range of the five ratios\n")
  print_table(do.call(rbind, rows))
  cat("\n")
}

if ("routes" %in% parts) {
  rows <- list()
  for (size in list(c(20, 4, 20), c(100, 4, 4), c(250, 2, 4), c(250, 4, 3), c(500, 2, 2))) {
    N <- size[1]; p <- size[2]; n <- size[3]; T <- 250
    code <- paste(
      "suppressPackageStartupMessages(library(quend));", data_code(N, T, p, TRUE), ";",
      "prior <- niw_prior(data, p); m <- quend:::var_matrices(data, p);",
      "np <- list(A = prior$A, S = prior$S, nu = prior$nu, sv_a = prior$sv_a, sv_s = prior$sv_s);",
      "start <- quend:::default_starting_values(m, prior, FALSE);",
      "table <- quend:::mixture_table(min(N, 250));",
      "opts <- function(n, route) list(homoskedastic = FALSE, centred = FALSE,",
      "  normal_errors = FALSE, thin = as.integer(n), keep_paths = FALSE, first_iteration = 0L,",
      "  adaptive_scale = NaN, coefficient_route = as.integer(route));",
      "run <- function(n, s, route) .Call(quend:::`_quend_sample_posterior`, as.integer(n), m$Y,",
      "  m$X, np, s, table, opts(n, route));",
      "start <- run(3, start, 2)$last_draw;",
      # Per iteration: the difference of a 2n- and an n-iteration run.
      "per_iteration <- function(route) { t <- proc.time(); invisible(run(n, start, route));",
      "  short <- cpu_since(t); t <- proc.time(); invisible(run(2 * n, start, route));",
      "  (cpu_since(t) - short) / n };",
      sprintf("n <- %d;", n),
      # The bare calls of the observation route's coefficient step, with R's
      # BLAS and LAPACK, on matrices of the run's sizes; what does not change
      # with the weights (X'D X, the prior residuals) formed outside.
      "K <- nrow(m$X); Tn <- ncol(m$X); d <- diag(prior$V); s <- sqrt(runif(Tn, 0.5, 2));",
      "G <- crossprod(m$X * sqrt(d)); M <- G * outer(s, s); diag(M) <- diag(M) + 1;",
      "E0t <- t(m$Y - prior$A %*% m$X) * s; Sigma <- start$Sigma; RSigma <- chol(Sigma);",
      "Zd <- matrix(rnorm(N * K), N) * rep(sqrt(d), each = N);",
      "reference <- function() { RM <- chol(M);",
      "  Ft <- backsolve(RM, E0t, transpose = TRUE); RS <- chol(prior$S + crossprod(Ft));",
      "  B <- matrix(0, N, N); B[upper.tri(B)] <- rnorm(N * (N - 1) / 2);",
      "  diag(B) <- sqrt(rchisq(N, N + Tn - seq_len(N) + 1));",
      "  Fiw <- backsolve(B, RS, transpose = TRUE); R <- chol(crossprod(Fiw));",
      "  Z <- matrix(rnorm(N * K), N); ZT <- matrix(rnorm(N * Tn), N);",
      "  UX <- Zd %*% m$X; U <- backsolve(RSigma, Zd); W <- backsolve(RSigma, UX);",
      "  Delta <- backsolve(RSigma, ZT);",
      "  Ct <- backsolve(RM, backsolve(RM, E0t - t(W), transpose = TRUE));",
      "  A <- tcrossprod(t(Ct), m$X);",
      "  q <- colSums(backsolve(RSigma, t(Ct), transpose = TRUE)^2) };",
      "invisible(reference());",
      "rounds <- t(replicate(3, { old <- per_iteration(1); new <- per_iteration(2);",
      "  chosen <- per_iteration(0); t <- proc.time(); for (i in 1:n) reference();",
      "  c(old, new, chosen, cpu_since(t) / n) }));",
      "cat(apply(rounds, 2, median), median(rounds[, 1] / rounds[, 2]),",
      "  median(rounds[, 2] / rounds[, 4]), '\\n')")
    r <- child(code)
    rows[[length(rows) + 1]] <- data.frame(
      workload = sprintf("N = %d, p = %d, K = %d, T = %d", N, p, N * p + 1, T),
      precision_ms = 1000 * r[1], observations_ms = 1000 * r[2], chosen_ms = 1000 * r[3],
      speed_up = r[5], bare_calls_ms = 1000 * r[4], ratio = r[6],
      goal = if (N == 250 && p == 4) ">= 5; <= 1.3" else if (N * p + 1 < T) {
        "chosen = precision"
      } else {
        "<= 1.3"
      })
  }
  cat("Volatility and t errors, CPU per iteration, median of three rounds side by side;\n",
      "speed_up = precision / observations, ratio = observations / its bare calls\n", sep = "")
  print_table(do.call(rbind, rows))
  cat("\n")
}

if ("memory" %in% parts) {
  code <- paste(
    "suppressPackageStartupMessages(library(quend));", peak_code, ";", data_code(100, 250, 4), ";",
    "base <- peak_mb(); t <- proc.time();",
    "fit <- estimate_bvar(data, p, draws = 10000, burn_in = 1000, show_progress = FALSE);",
    "cpu <- cpu_since(t); kept <- as.numeric(object.size(fit$posterior)) / 2^20;",
    "cat(cpu, peak_mb() - base, kept, '\\n')")
  r <- child(code)
  print_table(data.frame(
    workload = "N = 100, p = 4, T = 250, volatility and t, 10,000 draws after 1,000",
    cpu_s = r[1], ms_per_iteration = 1000 * r[1] / 11000, peak_mb = r[2], kept_mb = r[3],
    peak_over_kept = r[2] / r[3], goal = "<= 1.5"))
  cat("\n")
}

if ("n250" %in% parts) {
  code <- paste(
    "suppressPackageStartupMessages(library(quend));", peak_code, ";", data_code(250, 250, 2), ";",
    "base <- peak_mb(); t <- proc.time();",
    "fit <- estimate_bvar(data, p, draws = 1000, burn_in = 200, show_progress = FALSE);",
    "cpu <- cpu_since(t); kept <- as.numeric(object.size(fit$posterior)) / 2^20;",
    "cat(cpu, peak_mb() - base, kept, '\\n')")
  r <- child(code)
  print_table(data.frame(
    workload = "N = 250, p = 2, T = 250, volatility and t, 1,000 draws after 200",
    cpu_s = r[1], ms_per_iteration = 1000 * r[1] / 1200, peak_mb = r[2], kept_mb = r[3]))
  cat("\n")
}

if ("setup" %in% parts) {
  cache <- tempfile("quend-cache-")
  setup_code <- function(N) paste(
    "suppressPackageStartupMessages(library(quend));", data_code(N, 350, 1), ";",
    "t <- proc.time(); w <- Sys.time();",
    "suppressMessages(estimate_bvar(data, p, draws = 1, burn_in = 0, show_progress = FALSE));",
    "cat(cpu_since(t), as.numeric(Sys.time() - w, units = 'secs'), '\\n')")
  old <- Sys.getenv("R_USER_CACHE_DIR", NA)
  Sys.setenv(R_USER_CACHE_DIR = cache)
  r150 <- child(setup_code(150))
  first <- child(setup_code(300))
  second <- child(setup_code(300))
  if (is.na(old)) Sys.unsetenv("R_USER_CACHE_DIR") else Sys.setenv(R_USER_CACHE_DIR = old)
  unlink(cache, recursive = TRUE)
  print_table(data.frame(
    workload = c("N = 150 (shipped table)", "N = 300, first run (fits the table)",
                 "N = 300, second run (cached table)"),
    cpu_s = c(r150[1], first[1], second[1]), wall_s = c(r150[2], first[2], second[2]),
    goal = c("", "", "< 1 s")))
}
