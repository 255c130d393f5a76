# Analytic normal-inverse-Wishart posterior with unit weights.
niw_posterior <- function(Y, X, P, prior) {
  W <- X %*% t(X) + P
  V_bar <- solve(W)
  A_bar <- (prior$A %*% P + Y %*% t(X)) %*% V_bar
  S_bar <- prior$S + Y %*% t(Y) + prior$A %*% P %*% t(prior$A) - A_bar %*% W %*% t(A_bar)
  list(A_bar = A_bar, V_bar = V_bar, S_bar = S_bar, nu_bar = ncol(Y) + prior$nu)
}

# n draws from one posterior: through sample_ASigma, or with `route` (1 the
# K x K posterior precision, 2 the T x T system of the observations) through
# the package's draw on that route.
niw_draws <- function(n, Y, X, P, w, prior, route = NULL) {
  if (!is.null(route)) {
    d <- .Call(quend:::`_quend_sample_niw_posterior`, as.integer(n), Y, X, P, w, prior,
               as.integer(route))
    return(list(A = matrix(d$A, ncol = n), Sigma = matrix(d$Sigma, ncol = n)))
  }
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

# Standard normals in storage order as the package's fills make them: pairs by
# the polar method on runif(0, RAND_MAX) (glibc's 2^31 - 1), an odd last one
# by the polar method on runif(0, 1), first value kept.
polar_fill <- function(n, rand_max = 2147483647) {
  out <- numeric(n)
  i <- 1
  while (i < n) {
    repeat {
      t1 <- 2 * runif(1, 0, rand_max) * (1 / rand_max) - 1
      t2 <- 2 * runif(1, 0, rand_max) * (1 / rand_max) - 1
      w <- t1 * t1 + t2 * t2
      if (w < 1) break
    }
    f <- sqrt((-2 * log(w)) / w)
    out[i:(i + 1)] <- c(t1, t2) * f
    i <- i + 2
  }
  if (n %% 2 == 1) out[n] <- polar_normal()
  out
}

test_that("normal fills give the polar method's values from the same uniforms", {
  skip_on_os("windows") # another RAND_MAX
  # Through rmatnorm with unit covariances: 1,001 normals (an odd count over
  # several chunks of pairs), one pair, one single value.
  for (size in list(c(7, 143), c(1, 2), c(1, 1))) {
    set.seed(41)
    z <- rmatnorm(matrix(0, size[1], size[2]), diag(size[1]), diag(size[2]))
    after <- .Random.seed
    set.seed(41)
    expect_identical(as.vector(z), polar_fill(prod(size)))
    expect_identical(.Random.seed, after)
  }
})

test_that("with unit weights the draws follow the analytic normal-inverse-Wishart posterior", {
  # sample_ASigma, then the regression through the T x T system of the
  # observations, with and without observations.
  for (route in list(NULL, 2L)) for (T in c(30, 0)) {
    f <- niw_fixture(T)
    exact <- niw_posterior(f$Y, f$X, f$P, f$prior)
    set.seed(12)
    d <- niw_draws(20000, f$Y, f$X, f$P, rep(1, T), f$prior, route = route)
    n <- ncol(d$A)
    case <- sprintf("T = %d, %s", T, if (is.null(route)) "sample_ASigma" else "observations")
    expect_mc_close(rowMeans(d$A), as.vector(exact$A_bar), apply(d$A, 1, sd) / sqrt(n),
                    label = paste("mean of A,", case))
    sigma_mean <- exact$S_bar / (exact$nu_bar - 2 - 1)
    expect_mc_close(rowMeans(d$Sigma), as.vector(sigma_mean), apply(d$Sigma, 1, sd) / sqrt(n),
                    label = paste("mean of Sigma,", case))
    # Given Sigma, A is matrix normal with column covariance V_bar: the
    # covariance of A[1, ] given Sigma is Sigma[1, 1] V_bar; averaged over
    # Sigma, E(Sigma[1, 1]) V_bar.
    row1 <- d$A[c(1, 3, 5), ]
    expect_equal(cov(t(row1)), sigma_mean[1, 1] * exact$V_bar, tolerance = 0.06,
                 label = paste("covariance of A's first row,", case))
  }
})

test_that("both regression routes draw the posterior when regressors outnumber observations", {
  # K = 9 regressors (4 lags of 2 variables and a constant), T = 6 weighted
  # observations: the closed form with weights is that of the weighted data.
  set.seed(21)
  N <- 2
  T <- 6
  K <- 9
  Y <- matrix(rnorm(N * T), N, T)
  X <- rbind(matrix(rnorm((K - 1) * T), K - 1, T), 1)
  w <- c(0.2, 5, 1, 0.5, 3, 1)
  P <- diag(seq(0.5, 4, length.out = K))
  prior <- list(A = matrix(0.1, N, K), S = diag(c(1, 2)), nu = 6)
  exact <- niw_posterior(sweep(Y, 2, sqrt(w), "*"), sweep(X, 2, sqrt(w), "*"), P, prior)
  sigma_mean <- exact$S_bar / (exact$nu_bar - N - 1)
  for (route in 1:2) {
    set.seed(22)
    d <- niw_draws(20000, Y, X, P, w, prior, route = route)
    n <- ncol(d$A)
    label <- sprintf("route %d", route)
    expect_mc_close(rowMeans(d$A), as.vector(exact$A_bar), apply(d$A, 1, sd) / sqrt(n),
                    label = paste("mean of A,", label))
    expect_mc_close(rowMeans(d$Sigma), as.vector(sigma_mean), apply(d$Sigma, 1, sd) / sqrt(n),
                    label = paste("mean of Sigma,", label))
    # The covariance of A's second row: E(Sigma[2, 2]) V_bar.
    expect_equal(cov(t(d$A[seq(2, N * K, by = N), ])), sigma_mean[2, 2] * exact$V_bar,
                 tolerance = 0.06, label = paste("covariance of A's second row,", label))
  }
})

test_that("the observation route takes the precision route's numbers and N * T normals more", {
  f <- niw_fixture(2)
  w <- c(0.5, 2)
  set.seed(23)
  niw_draws(1, f$Y, f$X, f$P, w, f$prior, route = 1)
  # N * T = 4 normals as Armadillo draws them.
  .Call(quend:::`_quend_do_rmatnorm1`, matrix(0, 1, 4), diag(1), diag(4))
  after_precision <- .Random.seed
  set.seed(23)
  draw <- niw_draws(1, f$Y, f$X, f$P, w, f$prior, route = 2)
  expect_identical(.Random.seed, after_precision)
  expect_true(all(is.finite(draw$A)))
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
  # sample_ASigma, then the draw through the observations, which in each of
  # these cases would cancel more digits than it keeps and takes the
  # precision route instead.
  for (route in list(NULL, 2L)) for (case in cases) {
    X <- f$X[, seq_len(ncol(case$Y)), drop = FALSE]
    P <- if (is.null(case$P)) f$P else case$P
    exact <- niw_posterior_residual_form(case$Y, X, P, case$w, f$prior)
    set.seed(15)
    d <- niw_draws(4000, case$Y, X, P, case$w, f$prior, route = route)
    sigma_mean <- exact$S_bar / (exact$nu_bar - 2 - 1)
    label <- sprintf("largest y %.3g, weight %.3g, route %s", max(case$Y), max(case$w),
                     if (is.null(route)) "chosen" else route)
    expect_mc_close(rowMeans(d$Sigma), as.vector(sigma_mean), apply(d$Sigma, 1, sd) / sqrt(4000),
                    label = paste("mean of Sigma,", label))
    expect_mc_close(rowMeans(d$A), as.vector(exact$A_bar), apply(d$A, 1, sd) / sqrt(4000),
                    label = paste("mean of A,", label))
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
