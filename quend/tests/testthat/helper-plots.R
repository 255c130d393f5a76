# Plots of the tests draw into a temporary PNG file, closed and removed when
# the calling test ends.
local_png_device <- function(envir = parent.frame()) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  cleanup <- substitute({
    grDevices::dev.off(device)
    unlink(file)
  }, list(device = grDevices::dev.cur(), file = file))
  do.call(on.exit, list(cleanup, add = TRUE), envir = envir)
}

# Forty quarterly series: the twenty of `us_macro` and a perturbed copy of
# each (without drawing random numbers).
forty_series <- function() {
  copy <- us_macro + 0.3 * sin(seq_along(us_macro))
  y <- cbind(us_macro, copy)
  colnames(y) <- c(colnames(us_macro), paste0(colnames(us_macro), "_copy"))
  y
}
