set.seed(20240612)

# Two variables with one fixed covariance in every draw: the identified set
# of a shock raising both variables on impact has a closed form.  With
# Sigma = [1, -0.5; -0.5, 1] and Q's first column (cos t, sin t), the impact
# responses are (cos t, sin(t - pi/6)): both positive for t in (pi/6, pi/2),
# each filling (0, cos(pi/6)).
S <- 4000
Sigma_fixed <- matrix(c(1, -0.5, -0.5, 1), 2)
fixed <- var1_model(array(diag(c(0.5, 0.3)), c(2, 2, S)), array(Sigma_fixed, c(2, 2, S)))
both_up <- array(NA, c(2, 2, 1), dimnames = list(c("a", "b"), c("demand", "other"), NULL))
both_up[, "demand", 1] <- 1

test_that("sign restrictions fill the closed-form identified set with a uniform angle", {
  ir <- impulse_responses(fixed, horizon = 2, identification = "sign", restrictions = both_up)
  expect_identical(dimnames(ir$responses)$shock, "demand")
  impact <- ir$responses[, "demand", "0", ]
  bound <- cos(pi / 6)
  # The extremes of S uniform angles come within a few times (pi/3) / S.
  gap <- 10 * (pi / 3) / S
  for (i in 1:2) {
    expect_gt(min(impact[i, ]), 0)
    expect_lt(max(impact[i, ]), bound)
    expect_lt(min(impact[i, ]), gap)
    expect_gt(max(impact[i, ]), bound - gap)
  }
  angle <- atan2(impact[2, ] + 0.5 * impact[1, ], sqrt(0.75) * impact[1, ])
  expect_gt(suppressWarnings(stats::ks.test(angle, "punif", pi / 6, pi / 2))$p.value, 0.001)
  # Responses follow the VAR from the identified impact.
  expect_equal(ir$responses[, , "2", ], diag(c(0.25, 0.09)) %*% impact, ignore_attr = TRUE)
  # A third of the rotations fall in the set (arcs of pi/3 about q and -q).
  expect_mc_close(ir$identified$acceptance, 1 / 3, sqrt(2 / 27 / S))
  expect_equal(ir$identified$ess, S)
  expect_output(print(ir), "Rotations accepted: 33")
})

test_that("restrictions beyond impact and on the structural matrix bind every draw", {
  A <- matrix(c(0.5, -0.4, 0.2, 0.6), 2)
  model <- var1_model(array(A, c(2, 2, 200)), array(Sigma_fixed, c(2, 2, 200)))
  later <- array(NA, c(2, 2, 3), dimnames = list(c("b", "a"), c("s1", "s2"), NULL))
  later["a", "s1", 1] <- 1
  later["b", "s1", 3] <- -1
  later["b", "s2", 1] <- 1
  structural <- matrix(NA, 2, 2, dimnames = list(c("a", "b"), c("s1", "s2")))
  structural["a", "s2"] <- -1
  identify <- function(parallel) {
    impulse_responses(model, horizon = 4, identification = "sign", restrictions = later,
                      restrictions_structural = structural, parallel = parallel)
  }
  for (parallel in c(FALSE, TRUE)) {
    r <- identify(parallel)$responses
    expect_true(all(r["a", "s1", "0", ] > 0 & r["b", "s1", "2", ] < 0 & r["b", "s2", "0", ] > 0))
    B <- apply(r[, , "0", ], 3, function(impact) solve(impact)[2, 1])
    expect_true(all(B < 0))
    # The two identified shocks are orthogonal: impact' Sigma^-1 impact = I.
    gram <- crossprod(r[, , "0", 1], solve(Sigma_fixed, r[, , "0", 1]))
    expect_equal(gram, diag(2), ignore_attr = TRUE, tolerance = 1e-10)
  }
  # Through the 'future' framework the seed alone fixes the draws.
  set.seed(3)
  first <- identify(TRUE)
  set.seed(3)
  expect_identical(identify(TRUE), first)
})

test_that("decompositions under sign restrictions add up with the unidentified rest", {
  small <- small_fit(draws = 50)
  restrictions <- matrix(c(-1, 1, NA, NA), 2, dimnames = list(c("GDPC1", "FEDFUNDS"),
                                                              c("policy", "other")))
  fevd <- variance_decomposition(small, horizon = 4, identification = "sign",
                                 restrictions = restrictions)
  expect_identical(dimnames(fevd$shares)$shock, c("policy", "unidentified"))
  expect_equal(apply(fevd$share_draws, c(1, 3, 4), sum), array(100, c(2, 5, 50)),
               ignore_attr = TRUE, tolerance = 1e-8)
  expect_output(print(fevd), "identified by sign restrictions")
  hd <- historical_decomposition(small, identification = "sign", restrictions = restrictions)
  expect_identical(dimnames(hd$contributions)$component,
                   c("policy", "unidentified", "deterministic"))
  expect_equal(apply(hd$contributions, c(1, 3), sum), t(hd$data), tolerance = 1e-10,
               ignore_attr = TRUE)
})

test_that("narrative restrictions keep only rotations with the stated shock signs", {
  small <- small_fit(draws = 100)
  restrictions <- array(NA, c(2, 2, 1), dimnames = list(c("GDPC1", "FEDFUNDS"),
                                                        c("policy", "other"), NULL))
  restrictions["FEDFUNDS", "policy", 1] <- 1
  periods <- c("1980 Q4", "2008 Q4")
  narrative <- data.frame(shock = "policy", period = periods, sign = c(1, -1))
  ir <- impulse_responses(small, horizon = 0, identification = "sign",
                          restrictions = restrictions, narrative = narrative)
  u <- residuals(small, type = "draws")
  expect_true(all(ir$identified$draws %in% seq_len(100)))
  for (i in seq_along(ir$identified$draws)) {
    s <- ir$identified$draws[i]
    eps <- crossprod(ir$impact[, "policy", i], solve(small$posterior$Sigma[, , s], t(u[periods, , s])))
    expect_true(all(eps * c(1, -1) > 0))
  }
})

test_that("restrictions are checked with clear messages", {
  fit <- small_fit(draws = 5)
  impact_only <- matrix(c(1, NA, NA, NA), 2, dimnames = list(c("GDPC1", "FEDFUNDS"), NULL))
  cases <- list(
    list(quote(impulse_responses(fit, identification = "sign")), "`restrictions` must be given"),
    list(quote(impulse_responses(fit, restrictions = impact_only)), "must be NULL unless"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = matrix(1, 3, 3))),
         "must be a numeric 2 x 2 x horizons array"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = impact_only * 2)),
         "must hold only 1, -1, 0 or NA, not 2"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = matrix(NA, 2, 2))),
         "must restrict at least one shock"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = impact_only,
                                 ordering = "GDPC1")), "`ordering` must be NULL"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = impact_only,
                                 shock_size = "unit")), "`shock_size` must be \"sd\""),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = impact_only,
                                 narrative = data.frame(shock = "shock 1", period = "1900 Q1",
                                                        sign = 1))),
         "`narrative` must give its periods"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = impact_only,
                                 narrative = data.frame(shock = "shock 1", period = "2000 Q1",
                                                        sign = 1, type = "largest"))),
         "`narrative\\$type` must hold only \"sign\", \"most\", \"overwhelming\", not largest"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = impact_only,
                                 narrative = data.frame(shock = "shock 1", period = "2000 Q1",
                                                        sign = NA, type = "most"))),
         "`narrative\\$variable` must name the variable"),
    list(quote(impulse_responses(fit, identification = "sign", restrictions = impact_only,
                                 narrative = data.frame(shock = "shock 1", period = "2000 Q1",
                                                        sign = NA))),
         "`narrative\\$sign` must hold only 1 or -1"),
    list(quote(impulse_responses(fit, identification = "sign", max_tries = 0,
                                 restrictions = impact_only)), "`max_tries` must be"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])

  # Contradictory restrictions: a variable up on impact and down a period
  # later, in a draw where the responses repeat the impact ones.
  contradiction <- array(NA, c(2, 2, 2), dimnames = list(c("GDPC1", "FEDFUNDS"), NULL, NULL))
  contradiction["GDPC1", 1, ] <- c(1, -1)
  persistent <- fit
  persistent$posterior$A[] <- 0
  for (s in 1:5) diag(persistent$posterior$A[, 1:2, s]) <- if (s == 1) 1 else -1
  expect_warning(
    impulse_responses(persistent, 1, identification = "sign", restrictions = contradiction,
                      max_tries = 50),
    "in 50 tries for 20.0% of the posterior draws")
  persistent$posterior$A[, 1:2, ] <- diag(2)
  expect_error(impulse_responses(persistent, 1, identification = "sign",
                                 restrictions = contradiction, max_tries = 5),
               "No rotation satisfied the restrictions in 5 tries for any of the 5")
})

test_that("draws under a narrative contribution restriction follow their weighted target", {
  # Sigma = I, so Q's first column (cos t, sin t) is the impact of the shock
  # and eps_t = q' u_t.  Restrictions: a up on impact, the shock positive in
  # period "3" and its contribution to b over periods "3" to "4" positive.
  # The target density of t is the indicator of the restrictions over their
  # probability omega(t) under standard normal shocks, which has a closed
  # form for two normals.
  S <- 3000
  A1 <- matrix(c(0.5, 0.8, 0, -1.7), 2)
  model <- var1_model(array(A1, c(2, 2, S)), array(diag(2), c(2, 2, S)))
  # Residuals of the restricted periods chosen so that omega varies widely.
  model$Y[, 2:3] <- A1 %*% model$X[1:2, 2:3] + c(0.6, 0.5, 0.3, 1.5)
  u <- model$Y - A1 %*% model$X[1:2, ]
  restrictions <- matrix(c(1, NA, NA, NA), 2, dimnames = list(c("a", "b"), c("s", "other")))
  narrative <- data.frame(shock = "s", period = c("3", "3"), end = c("3", "4"),
                          variable = c(NA, "b"), sign = 1)
  ir <- impulse_responses(model, horizon = 1, identification = "sign",
                          restrictions = restrictions, narrative = narrative)
  angle <- atan2(ir$impact[2, 1, ], ir$impact[1, 1, ])

  grid <- seq(-pi / 2, pi / 2, length.out = 20001)
  q <- rbind(cos(grid), sin(grid))
  r0 <- q[2, ]
  r1 <- drop(A1[2, ] %*% q)
  eps <- crossprod(q, u[, 2:3])
  holds <- eps[, 1] > 0 & r0 * eps[, 2] + r1 * eps[, 1] > 0
  omega <- (pi - acos(r1 / sqrt(r0^2 + r1^2))) / (2 * pi)
  target <- holds / omega
  expected <- sum(grid * target) / sum(target)
  unweighted <- sum(grid * holds) / sum(holds)
  se <- sqrt(sum((grid - expected)^2 * target) / sum(target) / ir$identified$ess)
  # The weights matter here: without them the mean is far off.
  expect_gt(abs(unweighted - expected), 10 * se)
  expect_mc_close(mean(angle), expected, se)
  expect_lt(ir$identified$ess, 0.8 * S)
})

# Zero restrictions on impact in three variables, with Sigma drawn from an
# inverse Wishart in every posterior draw.  The target is the posterior of
# the structural matrix A_0 = (L Q)^-1, with Q uniform, restricted to the
# zeros; the reference keeps uniform rotations whose A_0 lies within a thin
# tube about the restricted set, its distance measured by the zeros' values
# and their gradients in A_0 taken by finite differences.
V_zero <- matrix(c(1, 0.3, 0.2, 0.3, 2, -0.9, 0.2, -0.9, 0.6), 3)
# Inverses of 3 x 3 matrices stored as the columns of a 9-row matrix.
inverse_3 <- function(a) {
  cofactor <- function(i, j, k, l) a[i, ] * a[j, ] - a[k, ] * a[l, ]
  adjugate <- rbind(cofactor(5, 9, 8, 6), cofactor(8, 3, 2, 9), cofactor(2, 6, 5, 3),
                    cofactor(7, 6, 4, 9), cofactor(1, 9, 7, 3), cofactor(4, 3, 1, 6),
                    cofactor(4, 8, 7, 5), cofactor(7, 2, 1, 8), cofactor(1, 5, 4, 2))
  adjugate / rep(colSums(a[1:3, ] * adjugate[c(1, 4, 7), ]), each = 9)
}
draw_sigma <- function(n) inverse_3(matrix(stats::rWishart(n, 12, solve(V_zero)), 9))
unit_3 <- function(x) x / rep(sqrt(colSums(x^2)), each = 3)
# The second and third columns (6 x M) of uniform rotations given their
# first columns q1 (3 x M, uniform on the sphere).
complete_rotation_3 <- function(q1) {
  q2 <- matrix(rnorm(length(q1)), 3)
  q2 <- unit_3(q2 - q1 * rep(colSums(q1 * q2), each = 3))
  rbind(q2, q1[2, ] * q2[3, ] - q1[3, ] * q2[2, ], q1[3, ] * q2[1, ] - q1[1, ] * q2[3, ],
        q1[1, ] * q2[2, ] - q1[2, ] * q2[1, ])
}
# Products of 3 x 3 matrices stored as the columns of 9-row matrices.
times_3 <- function(x, y) {
  out <- matrix(0, 9, ncol(y))
  for (r in 1:3) for (c in 1:3) for (k in 1:3) {
    out[r + 3 * c - 3, ] <- out[r + 3 * c - 3, ] + x[r + 3 * k - 3, ] * y[k + 3 * c - 3, ]
  }
  out
}
# The impact responses (3 x 2 x kept) of the first two shocks of uniform
# rotations within distance `eps` of the zeros at `zeros` (indices of the
# 3 x 3 impact matrix), each column's sign set by the response at `signs`.
zero_reference <- function(M, eps, zeros, signs) {
  s <- draw_sigma(M)
  l11 <- sqrt(s[1, ])
  l21 <- s[2, ] / l11
  l31 <- s[3, ] / l11
  l22 <- sqrt(s[5, ] - l21^2)
  l32 <- (s[6, ] - l31 * l21) / l22
  l33 <- sqrt(s[9, ] - l31^2 - l32^2)
  q1 <- unit_3(matrix(rnorm(3 * M), 3))
  rest <- complete_rotation_3(q1)
  q2 <- rest[1:3, ]
  q3 <- rest[4:6, ]
  times_L <- function(q) {
    rbind(l11 * q[1, ], l21 * q[1, ] + l22 * q[2, ], l31 * q[1, ] + l32 * q[2, ] + l33 * q[3, ])
  }
  C <- rbind(times_L(q1), times_L(q2), times_L(q3))
  # |dc/dA_0| <= tr(Sigma) for an entry c of A_0^-1, so the tube lies within
  # |c| < eps tr(Sigma).
  near <- which(colSums(abs(C[zeros, , drop = FALSE]) <
                          rep(eps * (s[1, ] + s[5, ] + s[9, ]), each = length(zeros))) ==
                  length(zeros))
  C <- C[, near, drop = FALSE]
  A0 <- inverse_3(C)
  gradients <- lapply(zeros, function(z) {
    vapply(1:9, function(e) {
      step <- replace(numeric(9), e, 1e-6)
      (inverse_3(A0 + step)[z, ] - inverse_3(A0 - step)[z, ]) / 2e-6
    }, numeric(ncol(C)))
  })
  distance <- vapply(seq_len(ncol(C)), function(i) {
    G <- vapply(gradients, function(g) g[i, ], numeric(9))
    value <- C[zeros, i]
    sqrt(sum(value * solve(crossprod(G), value)))
  }, numeric(1))
  kept <- array(C[1:6, distance < eps], c(3, 2, sum(distance < eps)))
  for (j in 1:2) kept[, j, ] <- kept[, j, ] * rep(sign(kept[signs[j], j, ]), each = 3)
  kept
}

test_that("zero restrictions hold in every draw and follow the restricted structural posterior", {
  # Shock "s" has no impact on a, which comes first, so that the zero binds
  # the first row of the Cholesky factor; it raises b.
  S <- 2000
  set.seed(11)
  model <- var1_model(array(diag(3) / 2, c(3, 3, S)), array(draw_sigma(S), c(3, 3, S)))
  restrictions <- array(NA, c(3, 3, 2), dimnames = list(c("a", "b", "c"),
                                                        c("other", "s", "free"), NULL))
  restrictions["a", "s", 1] <- 0
  restrictions["b", "s", 1] <- 1
  restrictions["c", "other", 2] <- 1
  ir <- impulse_responses(model, horizon = 1, identification = "sign",
                          restrictions = restrictions)
  expect_identical(dimnames(ir$impact)[[2]], c("other", "s"))
  impact <- ir$impact[, "s", ]
  expect_lt(max(abs(impact["a", ])), 1e-12)
  expect_true(all(impact["b", ] > 0 & ir$responses["c", "other", "1", ] > 0))
  for (i in c(1, S)) {
    gram <- crossprod(ir$impact[, , i], solve(model$posterior$Sigma[, , ir$identified$draws[i]],
                                              ir$impact[, , i]))
    expect_equal(gram, diag(2), ignore_attr = TRUE, tolerance = 1e-10)
  }

  kept <- zero_reference(200000, 0.02, 1, c(2, 2))
  expected <- rowMeans(kept[2:3, 1, ])
  # Without the weights: q uniform on the circle of columns with a zero first entry.
  unweighted <- rowMeans(vapply(seq_len(S), function(s) {
    L <- t(chol(model$posterior$Sigma[, , s]))
    angle <- runif(1, 0, 2 * pi)
    r <- L %*% c(0, cos(angle), sin(angle))
    r * sign(r[2])
  }, numeric(3))[2:3, ])
  se <- apply(impact[2:3, ], 1, sd) * sqrt(1 / ir$identified$ess + 1 / S + 1 / dim(kept)[3])
  expect_lt(ir$identified$ess, 0.95 * S)
  expect_gt(max(abs(unweighted - expected) / se), 8)
  expect_mc_close(rowMeans(impact[2:3, ]), expected, se)
})

test_that("a zero in the structural matrix holds in every draw and follows its weighted target", {
  # Shock "s" leaves a out of its equation and raises b; "t" raises a.  The
  # posterior draws alternate between two covariances.  The zero's gradient
  # in A_0 is a unit vector, so the reference keeps the uniform rotations
  # with |B[s, a]| < eps.
  S <- 4000
  Sigmas <- list(V_zero, matrix(c(4, -0.5, 0.3, -0.5, 0.2, 0, 0.3, 0, 1), 3))
  form <- rep(1:2, length.out = S)
  model <- var1_model(array(diag(3) / 2, c(3, 3, S)), array(unlist(Sigmas[form]), c(3, 3, S)))
  restrictions <- array(NA, c(3, 3), dimnames = list(c("a", "b", "c"), c("s", "t", "free")))
  restrictions[cbind(c("b", "a"), c("s", "t"))] <- 1
  structural <- array(NA, c(3, 3), dimnames = dimnames(restrictions))
  structural["a", "s"] <- 0
  set.seed(13)
  ir <- impulse_responses(model, horizon = 0, identification = "sign",
                          restrictions = restrictions, restrictions_structural = structural)
  impact <- ir$impact[, c("s", "t"), ]
  # The coefficient of a in the equation of s: q' L^-1 e_a = impact' Sigma^-1 e_a.
  B <- vapply(seq_len(S), function(i) {
    solve(model$posterior$Sigma[, , ir$identified$draws[i]], impact[, 1, i])[1]
  }, numeric(1))
  expect_lt(max(abs(B)), 1e-12)
  statistic <- rbind(matrix(impact, 6), form[ir$identified$draws] == 1)

  reference <- do.call(cbind, lapply(1:2, function(f) {
    L <- t(chol(Sigmas[[f]]))
    q1 <- unit_3(matrix(rnorm(3e6), 3))
    q1 <- q1[, abs(drop(solve(L)[, 1] %*% q1)) < 0.005]
    impact <- rbind(L %*% q1, L %*% complete_rotation_3(q1)[1:3, ])
    impact[1:3, ] <- impact[1:3, ] * rep(sign(impact[2, ]), each = 3)
    impact[4:6, ] <- impact[4:6, ] * rep(sign(impact[4, ]), each = 3)
    rbind(impact, f == 1)
  }))
  se <- apply(statistic, 1, sd) * sqrt(1 / ir$identified$ess + 1 / S + 1 / ncol(reference))
  expect_gt(abs(mean(statistic[7, ]) - 0.5) / se[7], 6)
  expect_mc_close(rowMeans(statistic), rowMeans(reference), se)
})

test_that("the weight of zeros at several horizons and in B is the ratio of volume elements", {
  # Two lags, shock 1 (as drawn) with zeros of a at horizon 1 and of c at
  # horizon 3, shock 2 with a zero coefficient of b in its equation.  The
  # weight is sqrt(det(G G')), G the zeros' gradients in (A_0, A_+) by
  # finite differences, over the volumes the zeros leave to each column.
  set.seed(2)
  N <- 3
  p <- 2
  m <- N * p + 1
  A <- cbind(matrix(rnorm(N * N * p, sd = 0.3), N), rnorm(N))
  Sigma <- crossprod(matrix(rnorm(N * N), N)) + diag(N)
  table <- rbind(c(0, 0, 1, 0), c(0, 2, 3, 0), c(1, 1, -1, 0), c(1, 2, 0, 1))
  out <- .Call(quend:::`_quend_identify_by_restrictions`, array(A, c(N, m, 1)),
               array(Sigma, c(N, N, 1)), table, matrix(0, 0, 6), matrix(0, N, 1),
               matrix(0, m, 1), list(shocks = 2L, horizon = 0L, lags = p, max_tries = 10L,
                                     narrative_draws = 10L))
  moving_average <- function(A, h) {
    Phi <- list(diag(N))
    for (s in seq_len(h)) {
      Phi[[s + 1]] <- Reduce(`+`, lapply(seq_len(min(s, p)), function(l) {
        Phi[[s - l + 1]] %*% A[, (l - 1) * N + 1:N]
      }))
    }
    Phi[[h + 1]]
  }
  zeros <- function(theta) {
    A0 <- matrix(theta[1:(N * N)], N)
    C <- solve(A0)
    A <- t(matrix(theta[-(1:(N * N))], m) %*% C)
    c(moving_average(A, 1)[1, ] %*% C[1, ], moving_average(A, 3)[3, ] %*% C[1, ], A0[2, 2])
  }
  L <- t(chol(Sigma))
  Q <- solve(L, out$impact[, , 1])
  Q <- cbind(Q, qr.Q(qr(Q), complete = TRUE)[, 3])
  A0 <- solve(t(L), Q)
  theta <- c(A0, t(A) %*% A0)
  expect_lt(max(abs(zeros(theta))), 1e-12)
  G <- vapply(seq_along(theta), function(e) {
    step <- replace(numeric(length(theta)), e, 1e-6)
    (zeros(theta + step) - zeros(theta - step)) / 2e-6
  }, numeric(3))
  R1 <- rbind(moving_average(A, 1)[1, ] %*% L, moving_average(A, 3)[3, ] %*% L)
  R2 <- solve(L)[, 2]
  volumes <- sqrt(det(tcrossprod(R1)) * (sum(R2^2) - sum(R2 * Q[, 1])^2))
  expect_equal(drop(out$weights), sqrt(det(tcrossprod(G))) / volumes, tolerance = 1e-6)
})

test_that("zero restrictions on two shocks follow the restricted structural posterior", {
  # A zero for each of two shocks, each column's sign set by a sign
  # restriction.
  S <- 3000
  set.seed(12)
  model <- var1_model(array(diag(3) / 2, c(3, 3, S)), array(draw_sigma(S), c(3, 3, S)))
  restrictions <- array(NA, c(3, 3), dimnames = list(c("a", "b", "c"), c("t", "s", "free")))
  restrictions[c("a", "b"), "s"] <- c(0, 1)
  restrictions[c("b", "c"), "t"] <- c(0, 1)
  ir <- impulse_responses(model, horizon = 0, identification = "sign",
                          restrictions = restrictions)
  impact <- ir$impact[, c("s", "t"), ]
  expect_lt(max(abs(impact[1, 1, ]), abs(impact[2, 2, ])), 1e-12)
  kept <- zero_reference(1000000, 0.1, c(1, 5), c(2, 3))
  at <- cbind(c(2, 3, 1, 3), c(1, 1, 2, 2))
  statistic <- function(x) apply(x, 3, function(m) m[at])
  expected <- rowMeans(statistic(kept))
  se <- apply(statistic(impact), 1, sd) *
    sqrt(1 / ir$identified$ess + 1 / S + 1 / dim(kept)[3])
  expect_mc_close(rowMeans(statistic(impact)), expected, se)
})

# Zero response of a to shock "s" a period after impact, in a VAR(1) with
# posterior draws alternating between two reduced forms.  The target is the
# posterior of (A_0, A_+), with Q uniform, restricted to the zero, a density
# on that surface in the Euclidean volume of (A_0, A_+).  The reference
# keeps uniform rotations whose response lies within `eps` of zero, each
# weighted by the norm of the response's gradient in (A_0, A_+) by finite
# differences (the tube about the surface is eps over that norm thick).  The
# constant's coefficients do not enter the responses.  Returns the impact
# responses of "s" (3 x kept, b's positive) and the weights.
horizon_1_reference <- function(A1, Sigma, M, eps) {
  L <- t(chol(Sigma))
  q1 <- unit_3(matrix(rnorm(3 * M), 3))
  # The response is linear in q1: drop the rotations far from the zero.
  q1 <- q1[, abs(drop(A1[1, ] %*% L %*% q1)) < eps, drop = FALSE]
  impact <- times_3(matrix(L, 9, ncol(q1)), rbind(q1, complete_rotation_3(q1)))
  response <- function(theta) {
    C <- inverse_3(theta[1:9, , drop = FALSE])
    B <- times_3(theta[10:18, , drop = FALSE], C)  # A_+ A_0^-1, lag block
    B[1, ] * C[1, ] + B[2, ] * C[4, ] + B[3, ] * C[7, ]
  }
  a0 <- inverse_3(impact[c(1, 4, 7, 2, 5, 8, 3, 6, 9), , drop = FALSE])  # (L Q)'^-1
  theta <- rbind(a0, times_3(matrix(t(A1), 9, ncol(a0)), a0))
  gradient <- vapply(1:18, function(e) {
    step <- replace(numeric(18), e, 1e-6)
    (response(theta + step) - response(theta - step)) / 2e-6
  }, numeric(ncol(theta)))
  kept <- impact[1:3, , drop = FALSE]
  list(impact = kept * rep(sign(kept[2, ]), each = 3), weight = sqrt(rowSums(gradient^2)))
}

test_that("a zero response after impact holds in every draw and follows its weighted target", {
  S <- 4000
  A1 <- list(matrix(c(0.5, 0.4, -0.3, 0.2, 0.7, 0.1, -0.4, 0.3, 0.6), 3),
             matrix(c(-0.2, 0.6, 0.3, 0.8, 0.1, -0.5, 0.2, 0.4, 0.3), 3))
  Sigmas <- list(V_zero, diag(c(1, 0.5, 2)))
  form <- rep(1:2, length.out = S)
  model <- var1_model(array(unlist(A1[form]), c(3, 3, S)),
                      array(unlist(Sigmas[form]), c(3, 3, S)))
  restrictions <- array(NA, c(3, 3, 2), dimnames = list(c("a", "b", "c"), c("s", "o1", "o2"),
                                                        NULL))
  restrictions["a", "s", 2] <- 0
  restrictions["b", "s", 1] <- 1
  set.seed(21)
  ir <- impulse_responses(model, horizon = 1, identification = "sign",
                          restrictions = restrictions)
  expect_lt(max(abs(ir$responses["a", "s", "1", ])), 1e-12)
  # Impact responses and the share of the first reduced form.
  statistic <- rbind(ir$impact[, "s", ], form[ir$identified$draws] == 1)
  reference <- lapply(1:2, function(f) horizon_1_reference(A1[[f]], Sigmas[[f]], 1e6, 0.01))
  x <- cbind(rbind(reference[[1]]$impact, 1), rbind(reference[[2]]$impact, 0))
  w <- c(reference[[1]]$weight, reference[[2]]$weight)
  expected <- drop(x %*% w) / sum(w)
  # The draws before weighting: q uniform on the circle meeting the zero,
  # each reduced form half of the time.
  unweighted <- rowMeans(vapply(1:2, function(f) {
    L <- t(chol(Sigmas[[f]]))
    r <- drop(crossprod(L, A1[[f]][1, ]))
    z <- matrix(rnorm(3 * 20000), 3)
    z <- unit_3(z - outer(r, drop(crossprod(r, z))) / sum(r^2))
    impact <- L %*% z
    c(rowMeans(impact * rep(sign(impact[2, ]), each = 3)), f == 1)
  }, numeric(4)))
  se <- apply(statistic, 1, sd) *
    sqrt(1 / ir$identified$ess + 1 / S + sum(w^2) / sum(w)^2)
  expect_gt(max(abs(unweighted - expected) / se), 6)
  expect_mc_close(rowMeans(statistic), expected, se)
})

test_that("more zeros than the rotations can meet are refused", {
  fit <- small_fit(draws = 5)
  names <- list(c("GDPC1", "FEDFUNDS"), c("policy", "other"), NULL)
  zeros <- function(...) {
    x <- array(NA, c(2, 2, 2), dimnames = names)
    for (at in list(...)) x[at[1], at[2], at[3]] <- 0
    x
  }
  structural <- matrix(c(0, NA, NA, NA), 2, dimnames = names[1:2])
  cases <- list(
    list(zeros(c(1, 1, 1), c(2, 2, 2)), NULL, "at most 1, 0 of them, not 1, 1"),
    list(zeros(c(1, 1, 1), c(2, 1, 2)), NULL, "at most 1 of them, not 2"),
    list(zeros(c(1, 1, 2)), structural, "at most 1 of them, not 2"))
  for (case in cases) {
    expect_error(impulse_responses(fit, identification = "sign", restrictions = case[[1]],
                                   restrictions_structural = case[[2]]), case[[3]])
  }
  # With diagonal lag matrices a zero on impact implies the next one.
  model <- var1_model(array(diag(3) / 2, c(3, 3, 5)), array(diag(3), c(3, 3, 5)))
  implied <- array(NA, c(3, 3, 2), dimnames = list(c("a", "b", "c"), NULL, NULL))
  implied["a", 1, ] <- 0
  expect_error(impulse_responses(model, 1, identification = "sign", restrictions = implied),
               "must not set zeros that others imply")
})

test_that("narrative restrictions on a shock's share of an unexpected change hold in every draw", {
  A1 <- matrix(c(0.5, 0.2, -0.3, 0.1, 0.6, 0.2, 0, -0.2, 0.4), 3)
  model <- var1_model(array(A1, c(3, 3, 100)), array(V_zero, c(3, 3, 100)))
  u <- model$Y - A1 %*% model$X[1:3, ]
  # Contributions of the shocks (columns of `impact`) to the unexpected
  # change of variable i from column `first` to `last` of the data (period
  # "3" is column 2: the first period is the lag's).
  contributions <- function(impact, i, first, last) {
    eps <- crossprod(impact, solve(V_zero, u))
    Reduce(`+`, lapply(0:(last - first), function(l) {
      (matrix_power(A1, l) %*% impact)[i, ] * eps[, last - l]
    }))
  }
  all_signed <- array(NA, c(3, 3), dimnames = list(c("a", "b", "c"), c("s", "t", "r")))
  all_signed[cbind(c("a", "b", "c"), c("s", "t", "r"))] <- 1
  one_signed <- all_signed
  one_signed[, c("t", "r")] <- NA
  narrative <- data.frame(shock = c("s", "t"), period = c("3", "5"), end = c("4", "5"),
                          variable = c("b", "a"), type = c("most", "overwhelming"),
                          sign = c(1, NA))
  for (restrictions in list(all_signed, one_signed)) {
    restricted <- colnames(restrictions)[colSums(!is.na(restrictions)) > 0]
    rows <- narrative$shock %in% restricted
    ir <- impulse_responses(model, horizon = 0, identification = "sign",
                            restrictions = restrictions, narrative = narrative[rows, ])
    for (i in seq_len(dim(ir$impact)[3])) {
      if (length(restricted) == 3) {
        most <- contributions(ir$impact[, , i], 2, 2, 3)
        expect_true(most[1] > 0 && abs(most[1]) > max(abs(most[-1])))
        overwhelming <- contributions(ir$impact[, , i], 1, 4, 4)
        expect_gt(abs(overwhelming[2]), sum(abs(overwhelming[-2])))
      } else {
        # Of the other two only the sum is known, the total less s's share:
        # the larger of them is at least half of it.
        total <- sum(contributions(t(chol(V_zero)), 2, 2, 3))
        own <- contributions(matrix(ir$impact[, , i], 3), 2, 2, 3)
        expect_true(own > 0 && abs(own) > abs(total - own) / 2)
      }
    }
  }
})

test_that("draws under a contribution restriction follow their weighted target", {
  # Two variables with Sigma = I: Q's columns (cos t, sin t) and
  # (-sin t, cos t) are the impacts, eps_t = Q' u_t.  Restrictions: s raises a
  # on impact and is the most important contributor to the surprise in b in
  # period "3", |sin t eps_1| > |cos t eps_2|.  Over standard normal shocks
  # that has probability omega(t) = 2 / pi atan(|tan t|).  With two shocks
  # the overwhelming contributor (above the other shocks' contributions
  # together) is the most important one, so both types share the target.
  S <- 3000
  A1 <- matrix(c(0.5, 0.8, 0, -0.7), 2)
  model <- var1_model(array(A1, c(2, 2, S)), array(diag(2), c(2, 2, S)))
  model$Y[, 2] <- A1 %*% model$X[1:2, 2] + c(1.2, 0.4)
  u <- drop(model$Y[, 2] - A1 %*% model$X[1:2, 2])
  restrictions <- matrix(c(1, NA, NA, NA), 2, dimnames = list(c("a", "b"), c("s", "other")))
  grid <- seq(-pi / 2, pi / 2, length.out = 20001)
  eps1 <- cos(grid) * u[1] + sin(grid) * u[2]
  eps2 <- -sin(grid) * u[1] + cos(grid) * u[2]
  holds <- abs(sin(grid) * eps1) > abs(cos(grid) * eps2)
  target <- ifelse(holds, 1 / (2 / pi * atan(abs(tan(grid)))), 0)
  expected <- sum(grid * target) / sum(target)
  unweighted <- sum(grid * holds) / sum(holds)
  for (type in c("most", "overwhelming")) {
    narrative <- data.frame(shock = "s", period = "3", variable = "b", type = type, sign = NA)
    ir <- impulse_responses(model, horizon = 0, identification = "sign",
                            restrictions = restrictions, narrative = narrative)
    angle <- atan2(ir$impact[2, 1, ], ir$impact[1, 1, ])
    se <- sqrt(sum((grid - expected)^2 * target) / sum(target) / ir$identified$ess)
    expect_gt(abs(unweighted - expected), 6 * se)
    expect_mc_close(mean(angle), expected, se, label = paste("mean angle,", type))
  }
})
