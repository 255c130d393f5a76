# Analytic normal-inverse-Wishart posterior with unit weights.
niw_posterior <- function(Y, X, P, prior) {
  W <- X %*% t(X) + P
  V_bar <- solve(W)
  A_bar <- (prior$A %*% P + Y %*% t(X)) %*% V_bar
  S_bar <- prior$S + Y %*% t(Y) + prior$A %*% P %*% t(prior$A) - A_bar %*% W %*% t(A_bar)
  list(A_bar = A_bar, V_bar = V_bar, S_bar = S_bar, nu_bar = ncol(Y) + prior$nu)
}

niw_draws <- function(n, Y, X, P, w, prior) {
  draws <- replicate(n, sample_ASigma(Y, X, P, w, prior), simplify = FALSE)
  list(A = sapply(draws, function(d) as.vector(d[[1]])),
       Sigma = sapply(draws, function(d) as.vector(d[[2]])))
}

niw_fixture <- function(T = 30) {
  set.seed(11)
  N <- 2
  Y <- matrix(rnorm(N * (T + 1)), N, T + 1)
  Y <- Y[, -1, drop = FALSE] + 0.5 * Y[, -(T + 1), drop = FALSE]
  X <- rbind(matrix(rnorm(N * T), N, T), rep(1, T))
  prior <- list(A = matrix(0.1, N, 3), S = diag(c(1, 2)), nu = 6)
  list(Y = Y, X = X, P = diag(c(2, 1, 0.5)), prior = prior)
}

test_that("with unit weights the draws follow the analytic normal-inverse-Wishart posterior", {
  for (T in c(30, 0)) {
    f <- niw_fixture(T)
    exact <- niw_posterior(f$Y, f$X, f$P, f$prior)
    set.seed(12)
    d <- niw_draws(20000, f$Y, f$X, f$P, rep(1, T), f$prior)
    n <- ncol(d$A)
    expect_mc_close(rowMeans(d$A), as.vector(exact$A_bar), apply(d$A, 1, sd) / sqrt(n),
                    label = sprintf("mean of A, T = %d", T))
    sigma_mean <- exact$S_bar / (exact$nu_bar - 2 - 1)
    expect_mc_close(rowMeans(d$Sigma), as.vector(sigma_mean), apply(d$Sigma, 1, sd) / sqrt(n),
                    label = sprintf("mean of Sigma, T = %d", T))
    # Given Sigma, A is matrix normal with column covariance V_bar: the
    # covariance of A[1, ] given Sigma is Sigma[1, 1] V_bar; averaged over
    # Sigma, E(Sigma[1, 1]) V_bar.
    row1 <- d$A[c(1, 3, 5), ]
    expect_equal(cov(t(row1)), sigma_mean[1, 1] * exact$V_bar, tolerance = 0.06,
                 label = sprintf("covariance of A's first row, T = %d", T))
  }
})

test_that("Sigma's draw has the inverse-Wishart mean and variances in four dimensions", {
  # No observations: Sigma ~ IW(S, nu).  For IW(S, nu) in p dimensions,
  # Var(Sigma_ij) = ((nu - p + 1) S_ij^2 + (nu - p - 1) S_ii S_jj) /
  #                 ((nu - p) (nu - p - 1)^2 (nu - p - 3)).
  p <- 4
  nu <- p + 12
  S <- 0.5 * diag(p) + 0.5 * outer(1:p, 1:p, function(i, j) 0.6^abs(i - j))
  prior <- list(A = matrix(0, p, 1), S = S, nu = nu)
  set.seed(16)
  d <- niw_draws(20000, matrix(0, p, 0), matrix(0, 1, 0), diag(1), numeric(0), prior)
  n <- ncol(d$Sigma)
  m <- nu - p
  variance <- ((m + 1) * S^2 + (m - 1) * outer(diag(S), diag(S))) / (m * (m - 1)^2 * (m - 3))
  expect_mc_close(rowMeans(d$Sigma), as.vector(S / (m - 1)), apply(d$Sigma, 1, sd) / sqrt(n),
                  label = "mean of Sigma")
  squares <- (d$Sigma - rowMeans(d$Sigma))^2
  expect_mc_close(rowMeans(squares), as.vector(variance), apply(squares, 1, sd) / sqrt(n),
                  label = "variance of Sigma")
})

# The posterior scale matrix written as a sum of positive semi-definite terms,
# S + E E' + (A_bar - A0) P (A_bar - A0)', with the weighted residuals E:
# accurate whatever the size of the data.
# A_bar is the least-squares fit of the observations stacked on the prior's
# pseudo-observations, by QR without forming X X' + P.
niw_posterior_residual_form <- function(Y, X, P, w, prior) {
  Y <- sweep(Y, 2, sqrt(w), "*")
  X <- sweep(X, 2, sqrt(w), "*")
  root_P <- chol(P)
  A_bar <- t(qr.coef(qr(rbind(t(X), root_P), tol = 0), rbind(t(Y), root_P %*% t(prior$A))))
  E <- Y - A_bar %*% X
  D <- A_bar - prior$A
  list(A_bar = A_bar, S_bar = prior$S + E %*% t(E) + D %*% P %*% t(D), nu_bar = ncol(Y) + prior$nu)
}

test_that("series far from zero and weights over many orders of magnitude leave Sigma exact", {
  f <- niw_fixture(40)
  # A nearly flat prior on the constant, which then carries the level.
  f$P <- diag(c(2, 1, 1e-16))
  set.seed(14)
  cases <- list(
    # levels around 1e8: Y Y' exceeds the residual sum of squares 1e16 times,
    # so that forming S_bar by subtraction would cancel every digit
    list(Y = f$Y + 1e8, w = rep(1, 40)),
    # weights from 1e-6 to 1e6 with one dominant observation per equation
    list(Y = f$Y + 50, w = 10^runif(40, -6, 6)),
    # two observations with weights so large that X X' + P, formed, has lost
    # P's digits (the factor fails or is wrong) with fewer observations
    # than regressors
    list(Y = f$Y[, 1:2], w = c(1e16, 1e16), P = diag(c(2, 1, 0.5))),
    list(Y = f$Y[, 1:2], w = c(1e20, 1), P = diag(c(2, 1, 0.5))))
  for (case in cases) {
    X <- f$X[, seq_len(ncol(case$Y)), drop = FALSE]
    P <- if (is.null(case$P)) f$P else case$P
    exact <- niw_posterior_residual_form(case$Y, X, P, case$w, f$prior)
    set.seed(15)
    d <- niw_draws(4000, case$Y, X, P, case$w, f$prior)
    sigma_mean <- exact$S_bar / (exact$nu_bar - 2 - 1)
    expect_mc_close(rowMeans(d$Sigma), as.vector(sigma_mean), apply(d$Sigma, 1, sd) / sqrt(4000),
                    label = sprintf("mean of Sigma, largest y %.3g, weight %.3g", max(case$Y),
                                    max(case$w)))
    expect_mc_close(rowMeans(d$A), as.vector(exact$A_bar), apply(d$A, 1, sd) / sqrt(4000),
                    label = sprintf("mean of A, largest y %.3g, weight %.3g", max(case$Y),
                                    max(case$w)))
  }
})

test_that("scaling the weights equals scaling the data", {
  f <- niw_fixture()
  kappa <- 2.5
  set.seed(13)
  by_weight <- sample_ASigma(f$Y, f$X, f$P, rep(kappa, 30), f$prior)
  set.seed(13)
  by_data <- sample_ASigma(f$Y * sqrt(kappa), f$X * sqrt(kappa), f$P, rep(1, 30), f$prior)
  expect_equal(by_weight[[1]], by_data[[1]], tolerance = 1e-10)
  expect_equal(by_weight[[2]], by_data[[2]], tolerance = 1e-10)
})

test_that("the same seed gives identical draws and the prior is read by name", {
  f <- niw_fixture()
  w <- runif(30, 0.5, 2)
  set.seed(14)
  first <- sample_ASigma(f$Y, f$X, f$P, w, f$prior)
  set.seed(14)
  second <- sample_ASigma(f$Y, f$X, f$P, w, c(list(extra = "ignored"), rev(f$prior)))
  expect_identical(first, second)
})

test_that("nu_bar below N takes the singular branch: no engine seed, floor(nu_bar) * N normals", {
  # N = 2, T = 0, nu = 1.5: one row of 2 normals for the Wishart factor, then
  # the 2 x 2 normals of A; the singular draw then fails to factorise.
  prior <- list(A = matrix(0, 2, 2), S = diag(2), nu = 1.5)
  set.seed(15)
  err <- tryCatch(sample_ASigma(matrix(0, 2, 0), matrix(0, 2, 0), diag(2), numeric(0), prior),
                  error = conditionMessage)
  expect_true(err %in% c("chol(): decomposition failed",
                         "iwishrnd(): given matrix is not symmetric positive definite and/or df is too low"))
  after <- .Random.seed
  set.seed(15)
  rmatnorm(matrix(0, 1, 6), diag(1), diag(6))
  expect_identical(after, .Random.seed)
})

test_that("N = 1 takes one engine seed and K normals", {
  prior <- list(A = matrix(0, 1, 2), S = diag(1), nu = 3)
  set.seed(16)
  draw <- sample_ASigma(matrix(1:4, 1), rbind(1:4, 1), diag(2), rep(1, 4), prior)
  after <- .Random.seed
  set.seed(16)
  invisible(runif(1))
  rmatnorm(matrix(0, 1, 2), diag(1), diag(2))
  expect_identical(after, .Random.seed)
  expect_true(draw[[2]] > 0)
})

test_that("inconsistent inputs fail with the operation's message", {
  f <- niw_fixture()
  cases <- list(
    list(quote(sample_ASigma(f$Y, f$X, f$P, rep(1, 29), f$prior)),
         "each_row(): incompatible size; expected 1x30, got 1x29"),
    list(quote(sample_ASigma(f$Y, f$X, diag(2), rep(1, 30), f$prior)),
         "matrix multiplication: incompatible matrix dimensions: 2x3 and 2x2"),
    list(quote(sample_ASigma(f$Y, f$X, f$P, rep(1, 30), modifyList(f$prior, list(S = diag(3))))),
         "addition: incompatible matrix dimensions: 3x3 and 2x2"),
    list(quote(sample_ASigma(f$Y, f$X, -f$P * 100, rep(1, 30), f$prior)),
         "inv_sympd(): matrix is singular or not positive definite"),
    list(quote(sample_ASigma(f$Y, f$X, f$P, rep(1, 30), modifyList(f$prior, list(nu = -40)))),
         "df must be greater than zero")
  )
  for (case in cases) {
    expect_identical(tryCatch(eval(case[[1]]), error = conditionMessage), case[[2]])
  }
})
