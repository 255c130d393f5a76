# CRAN packages that Debian does not ship: RcppTN (truncated normal draws) and
# GIGrvg (generalised inverse Gaussian draws), both called from native code.
needed <- c("RcppTN", "GIGrvg")
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing) > 0) {
  # The repository R is configured with (Rprofile, options or the site's
  # settings); when none is set, the first mirror of R's own list.
  repos <- getOption("repos")
  if (is.null(repos) || !("CRAN" %in% names(repos)) || repos[["CRAN"]] %in% c("", "@CRAN@")) {
    utils::chooseCRANmirror(graphics = FALSE, ind = 1)
    repos <- getOption("repos")
  }
  message("setup: installing from CRAN: ", paste(missing, collapse = ", "))
  install.packages(missing, repos = repos, quiet = TRUE)
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still) > 0) stop("could not install ", paste(still, collapse = ", "))
}
