# CRAN packages that Debian does not ship: RcppTN (truncated normal draws) and
# GIGrvg (generalised inverse Gaussian draws), both called from native code.
needed <- c("RcppTN", "GIGrvg")
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing) > 0) {
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) {
    repos <- c(CRAN = "https://cloud.r-project.org")
  }
  message("setup: installing from CRAN: ", paste(missing, collapse = ", "))
  install.packages(missing, repos = repos, quiet = TRUE)
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still) > 0) stop("could not install ", paste(still, collapse = ", "))
}
