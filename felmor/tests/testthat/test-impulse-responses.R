# n_draws >= 64 also runs the parallel path over draws.
random_var <- function(N, p, S, extra = 1, seed = 1) {
  set.seed(seed)
  list(
    B = array(replicate(S, diag(N) + matrix(rnorm(N * N, sd = 0.3), N)), c(N, N, S)),
    A = array(rnorm(N * (N * p + extra) * S, sd = 0.25), c(N, N * p + extra, S))
  )
}

test_that("felmor_ir() of a VAR(1) equals A_1^h B^-1", {
  v <- random_var(N = 3, p = 1, S = 70)
  horizon <- 5
  irf <- felmor_ir(v$B, v$A, horizon, 1, FALSE)
  expect_identical(dim(irf), c(70L, 1L))
  for (s in c(1, 33, 70)) {
    expect_identical(dim(irf[[s]]), as.integer(c(3, 3, horizon + 1)))
    power <- diag(3)
    for (h in 0:horizon) {
      expect_equal(irf[[s]][, , h + 1], power %*% solve(v$B[, , s]), tolerance = 1e-12)
      power <- power %*% v$A[, 1:3, s]
    }
  }
})

test_that("felmor_ir() of a VAR(2) gives Psi_2 = A_1^2 + A_2", {
  v <- random_var(N = 2, p = 2, S = 2, extra = 3)
  irf <- felmor_ir(v$B, v$A, 2, 2, FALSE)
  for (s in 1:2) {
    A1 <- v$A[, 1:2, s]
    A2 <- v$A[, 3:4, s]
    impact <- solve(v$B[, , s])
    expect_equal(irf[[s]][, , 1], impact, tolerance = 1e-12)
    expect_equal(irf[[s]][, , 2], A1 %*% impact, tolerance = 1e-12)
    expect_equal(irf[[s]][, , 3], (A1 %*% A1 + A2) %*% impact, tolerance = 1e-12)
  }
})

test_that("felmor_ir() standardised shocks move their own variable by one unit on impact", {
  v <- random_var(N = 3, p = 2, S = 3)
  raw <- felmor_ir(v$B, v$A, 4, 2, FALSE)
  unit <- felmor_ir(v$B, v$A, 4, 2, TRUE)
  for (s in 1:3) {
    own <- diag(raw[[s]][, , 1])
    expect_equal(diag(unit[[s]][, , 1]), rep(1, 3))
    expect_equal(unit[[s]], sweep(raw[[s]], 2, own, "/"), tolerance = 1e-12)
  }
})

test_that("felmor_ir() and felmor_fevd_homosk() accept zero draws", {
  empty <- felmor_ir(array(0, c(2, 2, 0)), array(0, c(2, 4, 0)), 3, 2, FALSE)
  expect_length(empty, 0)
  expect_identical(dim(empty), c(0L, 1L))
  expect_length(felmor_fevd_homosk(empty), 0)
})

test_that("felmor_ir() rejects bad input with clear errors", {
  v <- random_var(N = 2, p = 1, S = 2)
  expect_error(felmor_ir(v$B[, 1, , drop = FALSE], v$A, 3, 1, FALSE), "posterior_B must be N x N x S")
  expect_error(felmor_ir(v$B, v$A, 3, 2, FALSE), "K >= N p = 4")
  expect_error(felmor_ir(v$B, v$A[, , 1, drop = FALSE], 3, 1, FALSE), "posterior_A must be N x K x S")
  expect_error(felmor_ir(v$B, v$A[1, , , drop = FALSE], 3, 1, FALSE), "posterior_A must be N x K x S")
  expect_error(felmor_ir(v$B, v$A, -1, 1, FALSE), "non-negative")
  expect_error(felmor_ir(replace(v$B, 1:4, 0), v$A, 3, 1, FALSE), "posterior_B\\[, , 1\\] is singular")
  expect_error(felmor_ir(v$B, replace(v$A, 3, NaN), 3, 1, FALSE), "must be finite")
  expect_error(felmor_ir(v$B[, , 1], v$A, 3, 1, FALSE), "3 dimensions")
})

test_that("felmor_fevd_homosk() gives cumulative squared-response shares summing to 100", {
  v <- random_var(N = 3, p = 2, S = 70)
  irf <- felmor_ir(v$B, v$A, 6, 2, FALSE)
  fevd <- felmor_fevd_homosk(irf)
  expect_identical(dim(fevd), c(70L, 1L))
  for (s in c(1, 70)) {
    cumulative <- apply(irf[[s]]^2, c(1, 2), cumsum)  # horizon x variable x shock
    expected <- aperm(100 * cumulative / c(apply(cumulative, c(1, 2), sum)), c(2, 3, 1))
    expect_equal(fevd[[s]], expected, tolerance = 1e-12)
    expect_equal(apply(fevd[[s]], c(1, 3), sum), matrix(100, 3, 7), tolerance = 1e-12)
  }
})

test_that("felmor_fevd_homosk() keeps the field shape and marks zero variance with NaN", {
  theta <- array(c(1, 0, 2, 0), c(2, 2, 1))  # variable 2 never responds
  field <- structure(rep(list(theta), 6), dim = c(2L, 3L))
  fevd <- felmor_fevd_homosk(field)
  expect_identical(dim(fevd), c(2L, 3L))
  expect_equal(fevd[[6]][1, , 1], c(20, 80))
  expect_true(all(is.nan(fevd[[6]][2, , 1])))
  expect_identical(dim(felmor_fevd_homosk(list(theta, theta))), c(2L, 1L))
})

test_that("felmor_fevd_homosk() rejects anything but a list of 3-d arrays", {
  expect_error(felmor_fevd_homosk(array(1, c(2, 2, 2))), "list of 3-d numeric arrays")
  expect_error(felmor_fevd_homosk(list(array(1, c(2, 2, 1)), matrix(1, 2, 2))), "element 2")
  expect_error(felmor_fevd_homosk(list(array("a", c(1, 1, 1)))), "element 1")
  expect_error(felmor_fevd_homosk(structure(list(array(1, c(1, 1, 1))), dim = 1L)),
               "must be c\\(rows, cols\\)")
})
