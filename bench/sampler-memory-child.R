# Child of bench/sampler.R: a 10,000-draw run and the process's peak memory.
peak_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("^VmHWM:\\s+([0-9]+) kB$", "\\1", grep("^VmHWM", status, value = TRUE))) / 1024
}
f <- var_problem(20, 1, 300)
before <- peak_mb()
r <- .Call(quend:::`_quend_bvar_mgig_cpp`, 10000L, f$Y, f$X, f$prior, f$start,
           quend:::mixture_table(f$N), FALSE, FALSE, FALSE, 1L, FALSE)
kept_mb <- as.numeric(object.size(r$posterior)) / 2^20
cat(sprintf("10,000 draws, N=%d K=%d T=%d: peak memory %.0f MB above the %.0f MB before the run; kept draws %.0f MB; ratio %.2f (native storage plus its R copy: 2)\n",
            f$N, f$K, f$T, peak_mb() - before, before, kept_mb, (peak_mb() - before) / kept_mb))
