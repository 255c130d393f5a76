# Identification by sign restrictions: processor time per identified draw
# against the peers, and the cost of identifying a few shocks in a large VAR.
#
#   Rscript bench/identification.R [--peers LIBRARY] [--draws D]
#
# textbook  N = 7 variables of us_macro, p = 4, homoskedastic normal model,
#           four shocks (monetary policy, demand, supply, oil) with seven
#           sign restrictions together, responses to horizon 20, restricted on
#           impact and at horizons 0-3.  quend's impulse_responses() on the
#           kept draws against BVAR's irf() (which restricts impact only, so
#           it is compared on impact restrictions; its own conjugate draws of
#           the same data and lags) and bsvarSIGNs' estimate() (its
#           reduced-form draws included: it makes them as it rotates), all
#           per identified draw.  Acceptance rates and the effective sample
#           size are printed.  Goals: >= 10 times faster than BVAR, faster
#           than bsvarSIGNs.  Then quend alone with a zero restriction at
#           horizon 1 added: acceptance, effective sample size, time.
# large     N = 100 simulated variables, p = 4, T = 250: impulse responses to
#           horizon 20 of two shocks restricted at horizons 0-3 per posterior
#           draw, against recursive responses of all 100 shocks of the same
#           draws.  Goal: ratio <= 2.
#
# Times are processor seconds (user and system) since the machine is
# shared; each pair is measured side by side, alternating, in one run.
args <- commandArgs(TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[at + 1]
}
peers <- option("--peers", "/work/lib-peers")
draws <- as.integer(option("--draws", "500"))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(dirname(script), "bench-helpers.R"))
suppressPackageStartupMessages(library(quend))
.libPaths(c(.libPaths(), peers))
have_peer <- function(pkg) requireNamespace(pkg, quietly = TRUE)
cat(sprintf("%s; %s\n\n", machine_load(), blas_in_use()))

# Median processor time of `rounds` alternating evaluations of each thunk.
side_by_side <- function(thunks, rounds = 3) {
  times <- replicate(rounds, vapply(thunks, function(f) cpu_seconds(f()), numeric(1)))
  stats::setNames(apply(matrix(times, length(thunks)), 1, stats::median), names(thunks))
}

# ---- textbook example --------------------------------------------------
variables <- c("GDPC1", "GDPCTPI", "OILPRICEx", "M2REAL", "FEDFUNDS", "GS10", "UNRATE")
data <- us_macro[, variables]
shocks <- c("policy", "demand", "supply", "oil", "other 1", "other 2", "other 3")
# Rate up and prices down after a tightening, output and prices moving
# together after a demand shock and apart after a supply shock, the oil price
# up after an oil shock.
signs <- list(policy = c(FEDFUNDS = 1, GDPCTPI = -1),
              demand = c(GDPC1 = 1, GDPCTPI = 1),
              supply = c(GDPC1 = 1, GDPCTPI = -1),
              oil = c(OILPRICEx = 1))
restrictions <- array(NA, c(7, 7, 4), dimnames = list(variables, shocks, NULL))
for (s in names(signs)) restrictions[names(signs[[s]]), s, ] <- signs[[s]]
max_tries <- 10000

set.seed(1)
fit <- estimate_bvar(data, lags = 4, stochastic_volatility = FALSE, student_t = FALSE,
                     draws = draws, burn_in = 500, show_progress = FALSE)
quend_run <- function(r) {
  function() {
    ir <<- suppressWarnings(impulse_responses(fit, horizon = 20, identification = "sign",
                                              restrictions = r, max_tries = max_tries))
    dim(ir$responses)[4]
  }
}
if (have_peer("BVAR")) {
  # BVAR restricts impact responses only (variables x shocks, as quend); its
  # own conjugate posterior of the same data and lags is drawn first and
  # only irf() is timed.  It stops at the first draw without a rotation in
  # `sign_lim` tries (NA below).
  suppressPackageStartupMessages(library(BVAR))
  bvar_fit <- bvar(as.matrix(data), lags = 4, n_draw = draws + 500, n_burn = 500,
                   verbose = FALSE)
  bvar_run <- function(r) {
    function() {
      bvar_ir <- tryCatch(
        suppressMessages(BVAR::irf(bvar_fit, bv_irf(horizon = 21, identification = TRUE,
                                                    sign_restr = unname(r[, , 1]),
                                                    sign_lim = max_tries))),
        error = function(e) {
          message("BVAR: ", conditionMessage(e))
          NULL
        })
      if (is.null(bvar_ir)) return(NA)
      sum(stats::complete.cases(matrix(bvar_ir$irf, dim(bvar_ir$irf)[1])))
    }
  }
}
if (file.exists(file.path(peers, "bsvarSIGNs"))) {
  # bsvarSIGNs needs a newer Rcpp than the one quend was loaded with: it runs
  # in a child process with the peers' library first, timed there.
  # Hyper-parameters fixed, as quend's and BVAR's draws have them.
  data_file <- tempfile(fileext = ".rds")
  saveRDS(as.matrix(data), data_file)
  # Restrictions beyond impact make it spend long on the draws without a
  # rotation: it then makes a tenth of the draws (times are per draw).
  bsvarsigns_run <- function(r, S = if (dim(r)[3] > 1) ceiling(draws / 10) else draws) {
    restrictions_file <- tempfile(fileext = ".rds")
    saveRDS(unname(r), restrictions_file)
    code <- sprintf(paste(
      cpu_since_code,
      "suppressPackageStartupMessages(library(bsvarSIGNs)); set.seed(1);",
      "data <- readRDS('%s'); r <- readRDS('%s'); t <- proc.time();",
      "spec <- specify_bsvarSIGN$new(data, p = 4, sign_irf = r, max_tries = %d,",
      "  hyper_mu = FALSE, hyper_delta = FALSE, hyper_lambda = FALSE, hyper_psi = FALSE);",
      "out <- estimate(spec, S = %d, show_progress = FALSE);",
      "cat(cpu_since(t), dim(out$posterior$B)[3], '\\n')", sep = "\n"),
      data_file, restrictions_file, max_tries, S)
    function() {
      out <- run_child(code, library = paste(peers, .libPaths()[1], sep = ":"))
      structure(out[2], cpu = out[1])
    }
  }
}

# Processor seconds per identified draw of each workload (each returns its
# number of identified draws, NA when it failed), measured alternately,
# median of `rounds`.
per_identified_draw <- function(workloads, rounds = 3) {
  times <- replicate(rounds, vapply(workloads, function(f) {
    gc()
    identified <- NA
    t <- system.time(identified <- f())
    # A child process reports its own processor time.
    cpu <- if (is.null(attr(identified, "cpu"))) t[["user.self"]] + t[["sys.self"]] else
      attr(identified, "cpu")
    cpu / as.vector(identified)
  }, numeric(1)))
  stats::setNames(apply(matrix(times, length(workloads)), 1, stats::median), names(workloads))
}

cat(sprintf(paste0("textbook: N = 7, p = 4, T = %d, %d posterior draws, responses to horizon ",
                   "20, max_tries = %d\n"), ncol(fit$Y), draws, max_tries))
policy_only <- restrictions
policy_only[, -1, ] <- NA
sets <- list("four shocks (seven restrictions) on impact" = restrictions[, , 1, drop = FALSE],
             "the policy shock (two restrictions) on impact" = policy_only[, , 1, drop = FALSE],
             "four shocks at horizons 0-3" = restrictions)
for (set in names(sets)) {
  r <- sets[[set]]
  workloads <- list(quend = quend_run(r))
  if (dim(r)[3] == 1 && exists("bvar_run")) workloads$BVAR <- bvar_run(r)
  if (exists("bsvarsigns_run")) workloads$bsvarSIGNs <- bsvarsigns_run(r)
  per_draw <- per_identified_draw(workloads)
  cat(sprintf(paste0("\n%s: quend accepted %.3g%% of the rotations tried, no rotation for ",
                     "%.1f%% of the draws, effective sample size %.0f\n"),
              set, 100 * ir$identified$acceptance, 100 * ir$identified$failed,
              ir$identified$ess))
  print_table(data.frame(
    workload = paste(names(workloads), "per identified draw"),
    cpu_ms = 1000 * per_draw,
    peer_over_quend = per_draw / per_draw[["quend"]],
    goal = c(quend = "", BVAR = ">= 10", bsvarSIGNs = "> 1")[names(workloads)]))
}

# The same four shocks with the policy shock's output response set to zero a
# quarter after impact (quend only: the peers take zeros on impact alone).
# Every kept draw carries its importance weight, so the effective sample
# size is the figure to read.
zero_later <- restrictions
zero_later["GDPC1", "policy", 2] <- 0
per_draw <- per_identified_draw(list(quend = quend_run(zero_later)))
cat(sprintf(paste0("\nfour shocks at horizons 0-3, policy's output response zero at horizon 1: ",
                   "quend accepted %.3g%% of the rotations tried, no rotation for %.1f%% of ",
                   "the draws, effective sample size %.0f of %d\n"),
            100 * ir$identified$acceptance, 100 * ir$identified$failed, ir$identified$ess,
            dim(ir$responses)[4]))
print_table(data.frame(workload = "quend per identified draw", cpu_ms = 1000 * per_draw))

# ---- large VAR -------------------------------------------------------------
set.seed(2)
N <- 100
T <- 250
sim <- matrix(rnorm((T + 4) * N), T + 4, N)
for (t in 2:(T + 4)) sim[t, ] <- 0.5 * sim[t - 1, ] + sim[t, ]
colnames(sim) <- paste0("y", seq_len(N))
large_draws <- 100
large <- estimate_bvar(sim, lags = 4, stochastic_volatility = FALSE, student_t = FALSE,
                       draws = large_draws, burn_in = 0, show_progress = FALSE)
two <- array(NA, c(N, N, 4), dimnames = list(colnames(sim), paste("shock", seq_len(N)), NULL))
two["y1", "shock 1", ] <- 1
two["y2", "shock 1", 1] <- 1
two["y2", "shock 2", ] <- 1
two["y1", "shock 2", 1] <- -1
large_times <- side_by_side(list(
  sign = function() {
    large_ir <<- suppressWarnings(impulse_responses(large, horizon = 20, identification = "sign",
                                                    restrictions = two, max_tries = max_tries))
  },
  recursive = function() impulse_responses(large, horizon = 20)))
cat(sprintf(paste0("\nlarge: N = 100, p = 4, T = %d, %d posterior draws, horizon 20; two shocks ",
                   "restricted at horizons 0-3: acceptance %.2f%%, no rotation for %.1f%%\n"),
            T, large_draws, 100 * large_ir$identified$acceptance, 100 * large_ir$identified$failed))
print_table(data.frame(
  workload = c("two sign-restricted shocks", "recursive, all 100 shocks"),
  cpu_ms_per_draw = 1000 * large_times / large_draws,
  ratio = c(large_times[["sign"]] / large_times[["recursive"]], NA),
  goal = c("<= 2", "")))
