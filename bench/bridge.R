# Per-call overhead of a companion routine called through the bridge.  A
# sampler run with no iterations calls felmor's ordinal once when thin > 1
# and not at all when thin = 1; the difference of the two, measured side by
# side, is the cost of one bridged call (lookups cached) plus the ordinal
# itself, which is negligible.
#   Rscript bench/bridge.R
suppressPackageStartupMessages(library(quend))
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "bench-helpers.R"))
N <- 1L; T <- 2L
Y <- matrix(0, N, T); X <- matrix(1, 1, T)
prior <- list(A = matrix(0, 1, 1), S = diag(1), nu = 3)
start <- list(A = matrix(0, 1, 1), Sigma = diag(1), V = diag(1), h = rep(0, T), rho = 0,
              omega = 0, sigma2v = 1, S = rep(0, T), sigma2_omega = 0.5, s_ = 0.1,
              lambda = rep(1, T), df = 10)
table <- matrix(1, 3, 10)
run <- function(thin) .Call(quend:::`_quend_bvar_mgig_cpp`, 0L, Y, X, prior, start, table,
                            TRUE, FALSE, TRUE, thin, FALSE)
m <- time_side_by_side(run(2L), run(1L), reps = 5000, rounds = 7)
print_table(data.frame(workload = "sampler set-up with a bridged ordinal() call",
                       time_us = 1e6 * m$time, without_call_us = 1e6 * m$reference,
                       bridged_call_us = 1e6 * (m$time - m$reference), goal = "report"))
