# Builds R/sysdata.rda: the auxiliary mixture tables (weights, means and
# variances of ten normal components) of log(chi2(N) / N), the measurement
# error of the log-volatility observation of a VAR with N variables, for
# N = 1, ..., 250, each fitted by `fit_mixture_table()` and stored in a
# 3 x 10 x 250 array.  Needs quend installed.
# Each fit takes 15 to 30 seconds; fits are cached in data-raw/mixture-cache/
# so that an interrupted run resumes, and a second run started with the
# argument "down" works from N = 250 downwards at the same time.  Run from the
# package folder:
#   Rscript data-raw/mixture_tables.R [down]
library(quend)
largest_n <- 250
cache <- file.path("data-raw", "mixture-cache")
dir.create(cache, showWarnings = FALSE)
order <- if (identical(commandArgs(TRUE), "down")) largest_n:1 else seq_len(largest_n)
for (n in order) {
  file <- file.path(cache, sprintf("n%03d.rds", n))
  if (file.exists(file)) next
  # A fit can fail (the mixture fit then leaves no components); another seed
  # is tried then.
  for (attempt in 0:4) {
    set.seed(20261216 + n + 1000 * attempt)
    table <- tryCatch(fit_mixture_table(n), error = function(e) NULL)
    if (!is.null(table)) break
  }
  if (is.null(table)) stop("no fit for N = ", n)
  saveRDS(table, file)
  message("fitted the table for N = ", n)
}
files <- file.path(cache, sprintf("n%03d.rds", seq_len(largest_n)))
if (!all(file.exists(files))) quit(save = "no")  # the other run assembles
.mixture_tables <- simplify2array(lapply(seq_len(largest_n), function(n) {
  unname(readRDS(files[n]))
}))
stopifnot(identical(dim(.mixture_tables), c(3L, 10L, as.integer(largest_n))))
save(.mixture_tables, file = file.path("R", "sysdata.rda"), compress = "xz", version = 2)
