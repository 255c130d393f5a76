# Builds R/sysdata.rda: the auxiliary mixture tables (weights, means and
# variances of ten normal components) of the average of N independent log
# chi2(1) variables, for N = 1, ..., 100, each fitted by `fit_mixture_table()`
# (the sampler fits the table itself for N > 100).  Needs quend installed.
# Each fit takes about a minute; fits are cached in data-raw/mixture-cache/ so
# that an interrupted run resumes.  Run from the package folder:
#   Rscript data-raw/mixture_tables.R
library(quend)
cache <- file.path("data-raw", "mixture-cache")
dir.create(cache, showWarnings = FALSE)
for (n in 1:100) {
  file <- file.path(cache, sprintf("n%03d.rds", n))
  if (file.exists(file)) next
  set.seed(20261216 + n)
  saveRDS(fit_mixture_table(n), file)
  message("fitted the table for N = ", n)
}
.mixture_tables <- simplify2array(lapply(1:100, function(n) {
  unname(readRDS(file.path(cache, sprintf("n%03d.rds", n))))
}))
stopifnot(identical(dim(.mixture_tables), c(3L, 10L, 100L)))
save(.mixture_tables, file = file.path("R", "sysdata.rda"), compress = "xz", version = 2)
