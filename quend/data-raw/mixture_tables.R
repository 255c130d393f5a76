# Builds R/sysdata.rda: the auxiliary mixture tables (weights, means and
# variances of ten normal components) of the average of N independent log
# chi2(1) variables, for N = 1, ..., 100, each fitted by `fit_mixture_table()`
# (the sampler fits the table itself for N > 100).  Needs quend installed.
# Each fit takes about a minute; fits are cached in data-raw/mixture-cache/ so
# that an interrupted run resumes, and a second run started with the argument
# "down" works from N = 100 downwards at the same time.  Run from the package
# folder:
#   Rscript data-raw/mixture_tables.R [down]
library(quend)
cache <- file.path("data-raw", "mixture-cache")
dir.create(cache, showWarnings = FALSE)
order <- if (identical(commandArgs(TRUE), "down")) 100:1 else 1:100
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
files <- file.path(cache, sprintf("n%03d.rds", 1:100))
if (!all(file.exists(files))) quit(save = "no")  # the other run assembles
.mixture_tables <- simplify2array(lapply(1:100, function(n) {
  unname(readRDS(files[n]))
}))
stopifnot(identical(dim(.mixture_tables), c(3L, 10L, 100L)))
save(.mixture_tables, file = file.path("R", "sysdata.rda"), compress = "xz", version = 2)
