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
