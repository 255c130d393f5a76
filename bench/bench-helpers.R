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

# A VAR problem of N variables, p lags and T observations with starting values
# for every block of the sampler.
var_problem <- function(N, p, T) {
  set.seed(1)
  K <- N * p + 1
  Y <- matrix(rnorm(N * T), N, T)
  X <- rbind(matrix(rnorm(N * p * T), N * p, T), 1)
  prior <- list(A = matrix(0, N, K), S = diag(N), nu = N + 2, sv_a = 1, sv_s = 0.1)
  start <- list(A = matrix(0, N, K), Sigma = diag(N), V = diag(K), h = sin(seq_len(T) / 10),
                rho = 0.9, omega = 0.2, sigma2v = 0.04, S = rep(0, T), sigma2_omega = 0.3,
                s_ = 0.1, lambda = rep(1, T), df = 10)
  list(Y = Y, X = X, prior = prior, start = start, N = N, K = K, T = T)
}

# A panel of N series over T + p periods with names "y001", ...: a
# stationary VAR(1) with common volatility and t(5) shocks, loaded on three
# factors so that the variables are correlated, as in a macro panel.  Draws
# from R's generator.
simulate_factor_panel <- function(N, T, p) {
  factors <- matrix(0, T + p, 3)
  data <- matrix(0, T + p, N)
  loadings <- matrix(rnorm(3 * N, sd = 0.5), N, 3)
  log_vol <- 0
  for (t in 2:(T + p)) {
    log_vol <- 0.95 * log_vol + rnorm(1, sd = 0.2)
    factors[t, ] <- 0.7 * factors[t - 1, ] + rnorm(3)
    data[t, ] <- 0.5 * data[t - 1, ] + loadings %*% factors[t, ] +
      exp(log_vol / 2) * stats::rt(N, 5)
  }
  colnames(data) <- sprintf("y%03d", seq_len(N))
  data
}

# Runs R code in a fresh Rscript process, with `library` first on the library
# path and extra environment settings (such as a preloaded BLAS), and returns
# the numbers it prints on its last line.
run_child <- function(code, library = NULL, env = character(0)) {
  env <- c(env, if (!is.null(library)) paste0("R_LIBS=", library))
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE,
                 env = env)
  as.numeric(strsplit(utils::tail(out, 1), " +")[[1]])
}

# CPU seconds (user and system, with child processes) of the code since `t`.
cpu_since_code <- "cpu_since <- function(t) { d <- proc.time() - t; d[['user.self']] + d[['sys.self']] + d[['user.child']] + d[['sys.child']] }"

# The BLAS and LAPACK this R uses.
blas_in_use <- function() {
  sprintf("BLAS %s, LAPACK %s", extSoftVersion()[["BLAS"]], La_library())
}

# Processor time (user + system, of this process and its threads) of
# evaluating `expr`: on a shared machine wall-clock time mostly measures the
# other jobs.
cpu_seconds <- function(expr) {
  gc()
  t <- system.time(expr)
  unname(t[["user.self"]] + t[["sys.self"]])
}

# Processor time (as cpu_seconds()) and wall-clock time of evaluating `expr`,
# measured in the same run: on a shared machine the wall clock includes the
# waits for other jobs, while processor time above the wall clock shows
# threads working in parallel.
cpu_and_wall <- function(expr) {
  gc()
  t <- system.time(expr)
  c(cpu = unname(t[["user.self"]] + t[["sys.self"]]), wall = unname(t[["elapsed"]]))
}

# Processor seconds (user + system) that the processes `pids` have used so
# far, from /proc (Linux): for the workers of a multisession plan, which are
# not children that proc.time() accounts for.
process_cpu_seconds <- function(pids) {
  ticks <- as.numeric(system("getconf CLK_TCK", intern = TRUE))
  sum(vapply(pids, function(pid) {
    stat <- readLines(sprintf("/proc/%d/stat", pid), warn = FALSE)
    # Fields after the command name in parentheses: utime and stime are the
    # 12th and 13th.
    fields <- strsplit(sub("^.*\\) ", "", stat), " ")[[1]]
    sum(as.numeric(fields[12:13])) / ticks
  }, numeric(1)))
}

# The one-minute load average and the processors of the machine.
machine_load <- function() {
  sprintf("load average %s on %d cores",
          strsplit(readLines("/proc/loadavg"), " ")[[1]][1], parallel::detectCores())
}
