storage_data <- us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")]

fit_stored <- function(storage, seed = 3, ...) {
  set.seed(seed)
  estimate_bvar(storage_data, lags = 2, draws = 12, burn_in = 10, storage = storage,
                show_progress = FALSE, ...)
}

# Runs `expr` from a fixed seed.
seeded <- function(expr, seed = 11) {
  set.seed(seed)
  expr
}

test_that("draws on disk, read a few at a time, give what the fit in memory gives", {
  memory <- fit_stored("memory")
  # Blocks of about one draw, so that every reader goes through many blocks.
  old <- options(quend.block_bytes = 1)
  on.exit(options(old), add = TRUE)
  disk <- fit_stored("disk")
  expect_s3_class(disk$posterior$A, "quend_disk_draws")
  expect_output(print(disk), "coefficients and covariances of the draws on disk under")
  expect_identical(dim(disk$posterior$A), dim(memory$posterior$A))
  expect_identical(as.array(disk$posterior$A), memory$posterior$A)
  expect_identical(disk$posterior$Sigma[, , c(2, 3, 9)], memory$posterior$Sigma[, , c(2, 3, 9)])
  expect_identical(disk$posterior[c("df", "sigma2", "last_h")],
                   memory$posterior[c("df", "sigma2", "last_h")])

  same <- function(f, label) expect_identical(f(disk), f(memory), label = label)
  same(function(x) seeded(predict(x, horizon = 4))$draws, "predict")
  same(function(x) {
    seeded(predict(x, horizon = 3, conditions = data.frame(FEDFUNDS = c(2, NA, NA))))$draws
  }, "conditional predict")
  same(function(x) impulse_responses(x, horizon = 6)$responses, "responses to every shock")
  same(function(x) {
    impulse_responses(x, horizon = 6, shock = c("FEDFUNDS", "GDPC1"), response = "CPIAUCSL",
                      ordering = "FEDFUNDS", shock_size = "unit")$responses
  }, "responses to two shocks")
  same(function(x) impulse_responses(x, horizon = 3, shock = "GDPC1",
                                     identification = "none")$responses, "unidentified shock")
  same(function(x) variance_decomposition(x, horizon = 4)$share_draws, "variance decomposition")
  same(function(x) historical_decomposition(x)$contributions, "historical decomposition")
  same(function(x) summary(x)[c("coefficients", "covariance", "Sigma", "parameters")],
       "summary")
  same(coef, "coef")
  same(fitted, "fitted")
  same(function(x) residuals(x, type = "quantiles"), "residual quantiles")
  same(function(x) seeded(fitted(x, type = "predictive")), "simulated fitted values")
  same(function(x) as.data.frame(x, parameters = c("A[GDPC1,FEDFUNDS.l2]", "Sigma")), "draws")
  same(vcov, "vcov")
  signs <- matrix(NA, 3, 3, dimnames = list(colnames(storage_data), c("policy", "s2", "s3")))
  signs["FEDFUNDS", "policy"] <- 1
  same(function(x) {
    seeded(impulse_responses(x, horizon = 2, identification = "sign",
                             restrictions = signs))$responses
  }, "sign restrictions")
})

test_that("the responses to chosen shocks equal those of all shocks", {
  fit <- small_fit(stochastic_volatility = TRUE, lags = 3,
                   data = us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS", "GS10")])
  for (case in list(list(identification = "cholesky", shock_size = "sd"),
                    list(identification = "cholesky", shock_size = "unit"),
                    list(identification = "cholesky", shock_size = "sd", volatility = "last"),
                    list(identification = "none", shock_size = "sd"))) {
    args <- c(list(fit, horizon = 10, ordering = if (case$identification == "cholesky") "GS10"),
              case)
    all <- do.call(impulse_responses, args)$responses
    chosen <- do.call(impulse_responses, c(args, list(shock = c("GS10", "GDPC1"))))$responses
    expect_equal(chosen, all[, c("GS10", "GDPC1"), , , drop = FALSE], tolerance = 1e-10,
                 label = paste(unlist(case), collapse = ", "))
  }
})

test_that("the files of the draws follow their index and stay where the user put them", {
  path <- file.path(tempfile("quend-test-"), "draws")
  on.exit(unlink(dirname(path), recursive = TRUE), add = TRUE)
  fit <- fit_stored("disk", path = path, chains = 2)
  index <- utils::read.csv(file.path(path, "index.csv"))
  expect_identical(index$array, c("A", "A", "Sigma", "Sigma"))
  expect_identical(index$chain, c(1L, 2L, 1L, 2L))
  expect_identical(index$first_draw, c(1L, 13L, 1L, 13L))
  expect_identical(index$last_draw, c(12L, 24L, 12L, 24L))
  expect_identical(unique(index[c("type", "bytes", "endian")]),
                   data.frame(type = "double", bytes = 8L, endian = "little"))
  # Each file holds as.vector() of its draws.
  memory <- fit_stored("memory", chains = 2)
  for (i in seq_len(nrow(index))) {
    row <- index[i, ]
    values <- readBin(file.path(path, row$file), "double",
                      n = row$dim1 * row$dim2 * (row$last_draw - row$first_draw + 1))
    expect_identical(values, as.vector(memory$posterior[[row$array]][, , row$first_draw:row$last_draw]),
                     label = row$file)
  }
  # Draws out of order and across both files.
  scattered <- c(24, 3, 4, 13, 12, 5)
  expect_identical(fit$posterior$A[, , scattered], memory$posterior$A[, , scattered])
  expect_error(fit$posterior$A[, , 25], "subscript out of bounds", fixed = TRUE)
  rm(fit)
  gc()
  expect_true(file.exists(file.path(path, "index.csv")))
  expect_error(fit_stored("disk", path = path),
               sprintf("`path` must be a new or empty directory; \"%s\" holds files.", path),
               fixed = TRUE)
  expect_error(fit_stored("memory", path = path),
               "`path` must be NULL unless `storage = \"disk\"`.", fixed = TRUE)
  expect_error(fit_stored("disk", path = c("a", "b")),
               "`path` must be a single directory name, not a character of length 2.",
               fixed = TRUE)
})

test_that("temporary draws are removed with the fit", {
  fit <- fit_stored("disk")
  directory <- fit$posterior$A$directory
  expect_true(startsWith(directory, normalizePath(tempdir())))
  copy <- fit
  rm(fit)
  gc()
  expect_true(dir.exists(directory))
  expect_identical(dim(predict(copy, horizon = 2)$draws), c(3L, 2L, 12L))
  rm(copy)
  gc()
  expect_false(dir.exists(directory))
})

test_that("chains on parallel workers write their own files into the fit's directory", {
  skip_if_not_installed("future")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  parallel <- fit_stored("disk", chains = 2)
  future::plan(future::sequential)
  sequential <- fit_stored("memory", chains = 2)
  expect_identical(parallel$posterior$A$files, c("A-chain1.bin", "A-chain2.bin"))
  expect_identical(as.array(parallel$posterior$A), sequential$posterior$A)
  expect_identical(summary(parallel)$chains, summary(sequential)$chains)
})

test_that("a request too large for memory names the storage that fits", {
  # N = 250, 4 lags, 10,000 draws: 20 GB of coefficients, a few MB else.
  expect_error(quend:::check_posterior_memory(250, 1001, 246, 1e4, FALSE, available = 8 * 2^30),
               paste0("The posterior draws would need 28.0 GB of memory, but 8.0 GB is available. ",
                      "Store the coefficients and covariances on disk with `storage = \"disk\"` ",
                      "(23.3 GB of disk space); or keep fewer draws (`draws`) or thin more (`thin`)."),
               fixed = TRUE)
  expect_silent(quend:::check_posterior_memory(250, 1001, 246, 1e4, FALSE, available = 8 * 2^30,
                                               storage = "disk", disk_free = 100 * 2^30))
  expect_error(quend:::check_posterior_memory(250, 1001, 246, 1e4, FALSE, storage = "disk",
                                              disk_free = 2^30),
               paste0("The posterior draws would need 23.3 GB of disk space, but 1.0 GB is free ",
                      "there. Choose another `path`, keep fewer draws (`draws`) or thin more ",
                      "(`thin`)."), fixed = TRUE)
})
