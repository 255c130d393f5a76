fitted_values <- function(A, Sigma, w, X) quend:::fitted_values_native(A, Sigma, w, X)

failure_of <- function(expr) tryCatch({ expr; NA_character_ }, error = conditionMessage)

# A VAR(1) with a constant in two variables over three periods.
post <- list(A = cbind(matrix(c(0.5, 0.2, -0.3, 0.4), 2), c(1, -1)),
             Sigma = matrix(c(1, 0.6, 0.6, 2), 2),
             X = rbind(matrix(c(0.3, -1, 2, 0.5, -0.7, 1.1), 2), 1))

test_that("fitted draws are normal around A x_t with covariance w_t Sigma", {
  S <- 20000
  w <- c(1, 4, 0)
  set.seed(31)
  f <- fitted_values(array(post$A, c(2, 3, S)), array(post$Sigma, c(2, 2, S)),
                     matrix(w, 3, S), post$X)
  mean <- post$A %*% post$X
  # A zero multiplier leaves the mean exactly.
  expect_identical(f[, 3, ], matrix(mean[, 3], 2, S))
  for (t in 1:2) {
    y <- t(f[, t, ])
    expect_mc_close(colMeans(y), mean[, t], sqrt(w[t] * diag(post$Sigma) / S),
                    label = sprintf("mean in period %d", t))
    expect_mc_close(cov(y), w[t] * post$Sigma, normal_cov_se(w[t] * post$Sigma, S),
                    label = sprintf("covariance in period %d", t))
  }
})

test_that("fitted draws are A_s X + sqrt(w) L_s Z with Z one normal fill in storage order", {
  # 3 x 3 slices hold an odd number of normals: a fill per slice would pair
  # them differently from the single fill of the whole result.
  set.seed(32)
  A <- array(rnorm(27), c(3, 3, 3))
  Sigma <- array(replicate(3, crossprod(matrix(rnorm(15), 5, 3))), c(3, 3, 3))
  w <- matrix(runif(9, 0.5, 2), 3, 3)
  set.seed(33)
  f <- fitted_values(A, Sigma, w, post$X)
  after <- .Random.seed
  set.seed(33)
  Z <- array(rmatnorm(matrix(0, 1, 27), diag(1), diag(27)), c(3, 3, 3))
  expect_identical(after, .Random.seed)
  for (s in 1:3) {
    L <- t(chol(Sigma[, , s]))
    expected <- A[, , s] %*% post$X + L %*% (Z[, , s] %*% diag(sqrt(w[, s])))
    expect_equal(f[, , s], expected, tolerance = 1e-12)
  }
  set.seed(33)
  expect_identical(fitted_values(A, Sigma, w, post$X), f)
})

test_that("fitted values: empty draws, and failures after all normals are drawn", {
  set.seed(34)
  before <- .Random.seed
  empty <- fitted_values(array(0, c(2, 3, 0)), array(0, c(2, 2, 0)), matrix(1, 3, 0), post$X)
  expect_identical(dim(empty), c(2L, 3L, 0L))
  expect_identical(.Random.seed, before)

  A <- array(post$A, c(2, 3, 2))
  Sigma <- array(post$Sigma, c(2, 2, 2))
  w <- matrix(1, 3, 2)
  cases <- list(
    list(quote(fitted_values(A, Sigma[, , 1, drop = FALSE], w, post$X)),
         "Cube::slice(): index out of bounds"),
    list(quote(fitted_values(A, -Sigma, w, post$X)), "chol(): decomposition failed"),
    list(quote(fitted_values(A, Sigma, w[, 1, drop = FALSE], post$X)),
         "Mat::col(): index out of bounds"),
    list(quote(fitted_values(A, Sigma, w[1:2, ], post$X)),
         "each_row(): incompatible size; expected 1x3, got 1x2"),
    list(quote(fitted_values(A, Sigma, w, post$X[1:2, ])),
         "matrix multiplication: incompatible matrix dimensions: 2x3 and 2x3"),
    list(quote(fitted_values(A, array(diag(3), c(3, 3, 2)), w, post$X)),
         "matrix multiplication: incompatible matrix dimensions: 3x3 and 2x3")
  )
  for (case in cases) {
    set.seed(35)
    expect_identical(failure_of(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
    after <- .Random.seed
    set.seed(35)
    rmatnorm(matrix(0, 1, 12), diag(1), diag(12))
    expect_identical(after, .Random.seed, label = deparse(case[[1]]))
  }
})

test_that("shocks are Y - A_s X for every draw and draw nothing", {
  set.seed(36)
  A <- array(rnorm(18), c(2, 3, 3))
  Y <- matrix(rnorm(6), 2, 3)
  before <- .Random.seed
  u <- quend:::shocks_native(A, Y, post$X)
  expect_identical(.Random.seed, before)
  for (s in 1:3) expect_equal(u[, , s], Y - A[, , s] %*% post$X, tolerance = 1e-14)
  expect_identical(dim(quend:::shocks_native(A[, , 0, drop = FALSE], Y, post$X)), c(2L, 3L, 0L))
  expect_identical(failure_of(quend:::shocks_native(A, Y, post$X[1:2, ])),
                   "matrix multiplication: incompatible matrix dimensions: 2x3 and 2x3")
  expect_identical(failure_of(quend:::shocks_native(A, Y[, 1:2], post$X)),
                   "subtraction: incompatible matrix dimensions: 2x2 and 2x3")
})

test_that("Sigma2B gives lower triangular B with B Sigma B' = I", {
  set.seed(37)
  cases <- list(
    list("N = 1", array(c(4, 0.25), c(1, 1, 2))),
    list("N = 4", array(replicate(3, crossprod(matrix(rnorm(24), 6, 4))), c(4, 4, 3))),
    list("identity", array(diag(3), c(3, 3, 2))),
    list("diagonal", array(diag(c(4, 9, 0.25)), c(3, 3, 1)))
  )
  for (case in cases) {
    Sigma <- case[[2]]
    B <- quend:::structural_native(Sigma)
    for (s in seq_len(dim(Sigma)[3])) {
      b <- matrix(B[, , s], nrow(Sigma))
      expect_equal(b %*% Sigma[, , s] %*% t(b), diag(nrow(Sigma)), tolerance = 1e-12,
                   label = case[[1]])
      expect_true(all(b[upper.tri(b)] == 0) && all(diag(b) > 0), label = case[[1]])
    }
  }
  expect_identical(quend:::structural_native(array(diag(3), c(3, 3, 2))), array(diag(3), c(3, 3, 2)))
  expect_equal(quend:::structural_native(array(diag(c(4, 9, 0.25)), c(3, 3, 1)))[, , 1],
               diag(c(0.5, 1 / 3, 2)))
  expect_identical(dim(quend:::structural_native(array(0, c(3, 3, 0)))), c(3L, 3L, 0L))
  expect_identical(failure_of(quend:::structural_native(array(c(1, 2, 2, 1), c(2, 2, 1)))),
                   "chol(): decomposition failed")
  expect_identical(failure_of(quend:::structural_native(array(0, c(2, 3, 1)))),
                   "chol(): given matrix must be square sized")
})

test_that("variance decompositions are shares of the recursive shocks summing to 100", {
  Sigma <- array(c(post$Sigma, diag(c(1, 3))), c(2, 2, 2))
  A <- array(post$A, c(2, 3, 2))
  fevd <- quend:::variance_decompositions_native(Sigma, A, 4, 1)
  expect_identical(dim(fevd), c(2L, 1L))
  for (s in 1:2) {
    expect_identical(dim(fevd[[s]]), c(2L, 2L, 5L))
    expect_equal(apply(fevd[[s]], c(1, 3), sum), matrix(100, 2, 5))
  }
  # On impact variable 1 is its own shock; variable 2 owes the share
  # Sigma_12^2 / (Sigma_11 Sigma_22) to shock 1, none when uncorrelated.
  expect_equal(fevd[[1]][, , 1], matrix(c(100, 18, 0, 82), 2))
  expect_equal(fevd[[2]][, , 1], diag(c(100, 100)))

  empty <- quend:::variance_decompositions_native(array(0, c(2, 2, 0)), A[, , 0, drop = FALSE], 4, 1)
  expect_length(empty, 0)
})
