# Child of bench/sampler.R: a 10,000-draw run and the process's peak memory.
peak_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("^VmHWM:\\s+([0-9]+) kB$", "\\1", grep("^VmHWM", status, value = TRUE))) / 1024
}
set.seed(1)
N <- 20; p <- 1; T <- 300; K <- N * p + 1
Y <- matrix(rnorm(N * T), N, T)
X <- rbind(matrix(rnorm(N * p * T), N * p, T), 1)
prior <- list(A = matrix(0, N, K), S = diag(N), nu = N + 2, sv_a = 1, sv_s = 0.1)
start <- list(A = matrix(0, N, K), Sigma = diag(N), V = diag(K), h = sin(seq_len(T) / 10),
              rho = 0.9, omega = 0.2, sigma2v = 0.04, S = rep(0, T), sigma2_omega = 0.3,
              s_ = 0.1, lambda = rep(1, T), df = 10)
before <- peak_mb()
r <- .Call(quend:::`_quend_bvar_mgig_cpp`, 10000L, Y, X, prior, start, quend:::mixture_table(N),
           FALSE, FALSE, FALSE, 1L, FALSE)
kept_mb <- as.numeric(object.size(r$posterior)) / 2^20
cat(sprintf("10,000 draws, N=%d K=%d T=%d: peak memory %.0f MB above the %.0f MB before the run; kept draws %.0f MB; ratio %.2f (native storage plus its R copy: 2)\n",
            N, K, T, peak_mb() - before, before, kept_mb, (peak_mb() - before) / kept_mb))
