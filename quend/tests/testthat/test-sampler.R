test_that("the result has the documented layout for no, one and several kept draws", {
  f <- sampler_fixture()
  for (D in c(0, 1, 3)) {
    r <- run_sampler(f, D)
    expect_named(r, c("last_draw", "posterior"))
    expect_named(r$last_draw, state_keys)
    expect_named(r$posterior, state_keys)
    p <- r$posterior
    expect_identical(dim(p$A), c(f$N, f$K, as.integer(D)))
    expect_identical(dim(p$Sigma), c(f$N, f$N, as.integer(D)))
    expect_identical(dim(p$V), c(f$K, f$K, as.integer(D)))
    for (key in c("sigma2", "h", "S", "lambda")) {
      expect_identical(dim(p[[key]]), c(f$T, as.integer(D)), label = key)
      expect_identical(dim(r$last_draw[[key]]), c(f$T, 1L), label = key)
    }
    for (key in c("rho", "omega", "sigma2v", "sigma2_omega", "s_", "df")) {
      expect_identical(dim(p[[key]]), c(as.integer(D), 1L), label = key)
      expect_identical(length(r$last_draw[[key]]), 1L, label = key)
    }
    expect_true(all(vapply(c(r$posterior, r$last_draw), is.double, logical(1))))
  }
})

test_that("switched-off blocks keep their starting values in every kept draw", {
  f <- sampler_fixture()
  r <- run_sampler(f, 5)
  p <- r$posterior
  expect_true(all(p$sigma2 == 1))
  expect_true(all(p$h == f$start$h) && all(p$S == 2))  # a starting S of 2.9 is read as 2
  expect_true(all(p$lambda == 1) && all(p$df == 8))
  expect_true(all(p$rho == 0.5) && all(p$omega == 0.1) && all(p$sigma2v == 0.1))
  expect_true(all(p$sigma2_omega == 0.5) && all(p$s_ == 0.1))
  for (k in 1:5) expect_identical(p$V[, , k], f$start$V)
  expect_identical(r$last_draw$V, f$start$V)
  expect_identical(r$last_draw$S[, 1], rep(2, f$T))
})

test_that("thinning keeps the states after iterations 0, thin, 2 thin, ...", {
  f <- sampler_fixture()
  set.seed(31)
  every <- run_sampler(f, 10)
  set.seed(31)
  thinned <- run_sampler(f, 10, thin = 5)
  expect_identical(dim(thinned$posterior$A)[3], 2L)
  expect_identical(thinned$posterior$A, every$posterior$A[, , c(1, 6)])
  expect_identical(thinned$last_draw, every$last_draw)
})

test_that("bad thinning fails before any draw with a clear message", {
  f <- sampler_fixture()
  for (case in list(list(10, 0, "`thin` must be a positive whole number, not 0."),
                    list(10, -2, "`thin` must be a positive whole number, not -2."),
                    list(10, 3, "`n_draws` must be a multiple of `thin`: 10 is not a multiple of 3."))) {
    set.seed(1)
    before <- .Random.seed
    expect_error(run_sampler(f, case[[1]], thin = case[[2]], show_progress = TRUE),
                 case[[3]], fixed = TRUE)
    expect_identical(.Random.seed, before)
  }
})

test_that("last_draw serves as starting values of a further run", {
  f <- sampler_fixture()
  set.seed(41)
  long <- run_sampler(f, 8)
  set.seed(41)
  first <- run_sampler(f, 4)
  second <- run_sampler(f, 4, start = first$last_draw)
  expect_identical(second$last_draw, long$last_draw)
  expect_identical(second$posterior$A, long$posterior$A[, , 5:8])
})

test_that("the same seed gives identical posterior lists", {
  f <- sampler_fixture()
  set.seed(51)
  a <- run_sampler(f, 20)
  set.seed(51)
  b <- run_sampler(f, 20)
  expect_identical(a, b)
})

test_that("bad starting values fail with the conversion message of the first bad key", {
  f <- sampler_fixture()
  cases <- list(
    list(f$start[setdiff(names(f$start), "df")], "Index out of bounds: [index='df']."),
    list(unname(f$start), "Object was created without names."),
    list(modifyList(f$start, list(Sigma = 1)), "Not a matrix."),
    list(modifyList(f$start, list(Sigma = matrix(c(1, 2, 2, 1), 2))),
         "inv_sympd(): matrix is singular or not positive definite"),
    list(modifyList(f$start, list(rho = c(1, 2))), "Expecting a single value: [extent=2]."),
    list(modifyList(f$start, list(A = matrix(0, 2, 2))),
         "matrix multiplication: incompatible matrix dimensions: 2x2 and 3x60")
  )
  for (case in cases) {
    expect_identical(tryCatch(run_sampler(f, 2, start = case[[1]]), error = conditionMessage),
                     case[[2]])
  }
})

test_that("with homoskedastic normal errors the draws reproduce the analytic posterior", {
  # One iteration from any state is an exact draw from the posterior, so the
  # chain's draws are too.
  f <- sampler_fixture(T = 40L)
  P <- solve(f$start$V)
  W <- f$X %*% t(f$X) + P
  A_bar <- (f$prior$A %*% P + f$Y %*% t(f$X)) %*% solve(W)
  S_bar <- f$prior$S + f$Y %*% t(f$Y) + f$prior$A %*% P %*% t(f$prior$A) -
    A_bar %*% W %*% t(A_bar)
  Sigma_mean <- S_bar / (f$T + f$prior$nu - f$N - 1)
  set.seed(61)
  r <- run_sampler(f, 20000)
  A <- matrix(r$posterior$A, ncol = 20000)
  Sigma <- matrix(r$posterior$Sigma, ncol = 20000)
  expect_mc_close(rowMeans(A), as.vector(A_bar), apply(A, 1, sd) / sqrt(20000), label = "A")
  expect_mc_close(rowMeans(Sigma), as.vector(Sigma_mean), apply(Sigma, 1, sd) / sqrt(20000),
                  label = "Sigma")
})

test_that("the joint volatility-and-tails block survives a period whose residual overflows", {
  # The Laplace approximation of the path cannot be formed at such a period;
  # the block then rejects its proposals instead of reading the missing
  # factor (which crashed R).
  for (volatility in c("nc", "ce")) {
    configuration <- sampler_configuration("t", volatility)
    set.seed(3)
    theta <- configuration$draw_parameters()
    data <- configuration$simulate_data(theta)
    data$Y[, 5] <- 1e160
    for (i in 1:5) theta <- configuration$sweep(theta, data)
    expect_true(all(is.finite(c(theta$h, theta$df, theta$A))), label = volatility)
  }
})
