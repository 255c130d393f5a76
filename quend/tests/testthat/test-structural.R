set.seed(20240611)
fit <- small_fit(draws = 200)
volatility_fit <- small_fit(stochastic_volatility = TRUE, draws = 50)

# Two draws of a VAR(1) in three variables with known A and Sigma.
A1 <- matrix(c(0.5, 0.1, 0, -0.2, 0.4, 0.1, 0.3, 0, 0.6), 3)
Sigma1 <- matrix(c(2, 0.5, 0.3, 0.5, 1, -0.2, 0.3, -0.2, 1.5), 3)
Sigma2 <- diag(c(1, 2, 3)) + 0.4
known <- var1_model(array(c(A1, 0.5 * A1), c(3, 3, 2)), array(c(Sigma1, Sigma2), c(3, 3, 2)))

test_that("responses are A^h times the Cholesky factor of Sigma in the chosen order", {
  cases <- list(
    list(ordering = NULL, order = c("a", "b", "c")),
    list(ordering = c("c", "a", "b"), order = c("c", "a", "b")),
    list(ordering = "b", order = c("b", "a", "c")))
  for (case in cases) {
    ir <- impulse_responses(known, horizon = 3, ordering = case$ordering)
    expect_identical(dimnames(ir$responses)[1:3],
                     list(response = c("a", "b", "c"), shock = case$order,
                          horizon = c("0", "1", "2", "3")))
    for (s in 1:2) {
      A <- known$posterior$A[, 1:3, s]
      Sigma <- known$posterior$Sigma[, , s]
      impact <- t(chol(Sigma[case$order, case$order]))[match(c("a", "b", "c"), case$order), ]
      for (h in 0:3) {
        expect_equal(unname(ir$responses[, , h + 1, s]), unname(matrix_power(A, h) %*% impact),
                     tolerance = 1e-12)
      }
      # Recursive: the first variable of the ordering moves with its own shock only.
      expect_equal(unname(ir$responses[case$order[1], -1, 1, s]), c(0, 0))
    }
    # One shock alone: the leading columns of the factor, three lag columns.
    second <- impulse_responses(known, horizon = 3, ordering = case$ordering,
                                shock = case$order[2])
    expect_equal(second$responses, ir$responses[, case$order[2], , , drop = FALSE],
                 tolerance = 1e-12)
  }

  unit <- impulse_responses(known, horizon = 2, ordering = "c", shock_size = "unit")
  sd <- impulse_responses(known, horizon = 2, ordering = "c")
  for (s in 1:2) {
    expect_equal(diag(unit$responses[c("c", "a", "b"), , 1, s]), c(c = 1, a = 1, b = 1))
    expect_equal(unit$responses[, , , s],
                 sweep(sd$responses[, , , s], 2, diag(sd$responses[c("c", "a", "b"), , 1, s]), "/"))
  }

  reduced <- impulse_responses(known, horizon = 2, identification = "none")
  expect_equal(unname(reduced$responses[, , 3, 2]), unname(matrix_power(0.5 * A1, 2)))
})

test_that("standard deviations are measured at the chosen volatility level", {
  sigma2 <- cbind(c(1, 2, 3, 4, 5, 9), c(1, 0.5, 0.5, 0.5, 0.25, 0.25))
  model <- var1_model(array(c(A1, A1), c(3, 3, 2)), array(c(Sigma1, Sigma1), c(3, 3, 2)), sigma2)
  unit_volatility <- impulse_responses(known, horizon = 1)$responses[, , , 1]
  expect_equal(impulse_responses(model, horizon = 1)$responses[, , , ],
               array(c(sqrt(4) * unit_volatility, sqrt(0.5) * unit_volatility), c(3, 3, 2, 2)),
               ignore_attr = TRUE)
  last <- impulse_responses(model, horizon = 1, volatility = "last")
  expect_equal(last$responses[, , , 2], sqrt(0.25) * unit_volatility)
  expect_equal(impulse_responses(model, horizon = 1, shock_size = "unit")$responses,
               impulse_responses(known, horizon = 1, shock_size = "unit")$responses[, , , c(1, 1)])
  expect_output(print(last), "volatility of the last sample period")
  expect_equal(impulse_responses(volatility_fit, horizon = 0)$responses[, , 1, ],
               impulse_responses(volatility_fit, horizon = 0, volatility = "last")$responses[, , 1, ] *
                 rep(sqrt(colMeans(volatility_fit$posterior$sigma2) /
                            volatility_fit$posterior$sigma2[ncol(volatility_fit$Y), ]), each = 4))
})

test_that("the summary gives the median and a band holding the stated share of the draws", {
  ir <- impulse_responses(fit, horizon = 4, shock = "FEDFUNDS", probability = 0.8)
  expect_identical(dim(ir$responses), c(2L, 1L, 5L, 200L))
  tidy <- summary(ir)
  expect_identical(names(tidy), c("response", "shock", "horizon", "median", "lower", "upper"))
  expect_identical(tidy$response, rep(c("GDPC1", "FEDFUNDS"), each = 5))
  expect_identical(tidy$horizon, rep(0:4, 2))
  expect_true(all(tidy$lower <= tidy$median & tidy$median <= tidy$upper))
  draws <- matrix(ir$responses[, "FEDFUNDS", , ], ncol = 200)
  rows <- match(paste(rep(c("GDPC1", "FEDFUNDS"), 5), rep(0:4, each = 2)),
                paste(tidy$response, tidy$horizon))
  expect_equal(tidy$median[rows], apply(draws, 1, median))
  # Impact responses of GDPC1 to the FEDFUNDS shock are zero: skip them.
  inside <- rowMeans(draws >= tidy$lower[rows] & draws <= tidy$upper[rows])[-1]
  expect_true(all(abs(inside - 0.8) <= 0.02))
  wider <- summary(ir, probability = 0.95)
  expect_true(all(wider$lower <= tidy$lower & wider$upper >= tidy$upper))
  expect_output(print(ir), "Cholesky order GDPC1, FEDFUNDS")
})

test_that("several bands give a column per bound; cumulative responses are running sums", {
  ir <- impulse_responses(fit, horizon = 4, shock = "FEDFUNDS", probability = c(0.9, 0.68),
                          cumulative = "GDPC1")
  plain <- impulse_responses(fit, horizon = 4, shock = "FEDFUNDS")
  expect_identical(ir$cumulative, "GDPC1")
  expect_equal(ir$responses["GDPC1", , , ], apply(plain$responses["GDPC1", , , ], 2, cumsum),
               ignore_attr = TRUE)
  expect_identical(ir$responses["FEDFUNDS", , , ], plain$responses["FEDFUNDS", , , ])
  expect_equal(impulse_responses(fit, horizon = 4, cumulative = TRUE)$responses,
               aperm(apply(impulse_responses(fit, horizon = 4)$responses, c(1, 2, 4), cumsum),
                     c(2, 3, 1, 4)), ignore_attr = TRUE)
  expect_output(print(ir), "Accumulated over the horizons: GDPC1")

  tidy <- summary(ir)
  expect_identical(names(tidy), c("response", "shock", "horizon", "median", "5%", "16%", "84%",
                                  "95%"))
  draws <- ir$responses["GDPC1", "FEDFUNDS", "3", ]
  expect_equal(unlist(tidy[tidy$response == "GDPC1" & tidy$horizon == 3, -(1:3)]),
               quantile(draws, c(0.5, 0.05, 0.16, 0.84, 0.95)), ignore_attr = TRUE)
  # One band keeps the columns `lower` and `upper`.
  expect_identical(summary(ir, probability = 0.9)[["lower"]], tidy[["5%"]])
  local_png_device()
  expect_invisible(plot(ir))
})

test_that("tidy summaries print their first rows, rounded, and keep every row", {
  tidy <- summary(impulse_responses(fit, horizon = 8))
  expect_identical(nrow(tidy), 2L * 2L * 9L)
  printed <- capture.output(print(tidy))
  expect_length(printed, 1 + 11 + 1)
  expect_match(printed[1], "A data frame of 36 rows, the first 10")
  expect_match(printed[13], "26 more rows")
  expect_false(any(grepl("e-", printed)))
  expect_identical(class(as.data.frame(tidy)), "data.frame")
  expect_identical(class(tidy[tidy$horizon == 0, ]), class(tidy))
})

test_that("variance decompositions have bands and follow the ordering", {
  fevd <- variance_decomposition(fit, horizon = 3, ordering = "FEDFUNDS", probability = 0.9)
  expect_identical(dimnames(fevd$shares)$shock, c("FEDFUNDS", "GDPC1"))
  expect_equal(unname(fevd$shares["FEDFUNDS", , "0"]), c(100, 0))
  expect_equal(fevd$shares, rowMeans(fevd$share_draws, dims = 3))
  tidy <- summary(fevd)
  expect_identical(names(tidy),
                   c("variable", "shock", "horizon", "mean", "median", "lower", "upper"))
  expect_true(all(tidy$lower <= tidy$median & tidy$median <= tidy$upper))
  expect_equal(tapply(tidy$mean, list(tidy$variable, tidy$horizon), sum),
               matrix(100, 2, 4), ignore_attr = TRUE)
  # The same shares as the native decomposition in the order of the data.
  native <- quend:::variance_decompositions_native(fit$posterior$Sigma, fit$posterior$A, 3L, 2L)
  expect_equal(variance_decomposition(fit, horizon = 3)$share_draws[, , , 7], native[[7]],
               ignore_attr = TRUE)
})

test_that("historical contributions sum to the data and match the impulse responses", {
  for (model in list(fit, volatility_fit)) {
    for (identification in c("cholesky", "none")) {
      hd <- historical_decomposition(model, identification = identification)
      expect_equal(apply(hd$contributions, c(1, 3), sum), t(hd$data), tolerance = 1e-10,
                   ignore_attr = TRUE)
    }
  }
  hd <- historical_decomposition(fit, ordering = "FEDFUNDS")
  expect_identical(dimnames(hd$contributions)$component, c("FEDFUNDS", "GDPC1", "deterministic"))
  expect_identical(dimnames(hd$contributions)$period[1:2], c("1959 Q4", "1960 Q1"))

  # Shock j's contribution in period t is sum_k Theta_k[, j] eps_(j, t - k).
  periods <- 8
  ir <- impulse_responses(fit, horizon = periods - 1, ordering = "FEDFUNDS")$responses
  u <- residuals(fit, type = "draws")
  by_draw <- vapply(seq_len(200), function(s) {
    factor <- t(chol(fit$posterior$Sigma[c(2, 1), c(2, 1), s]))
    eps <- solve(factor, t(u[seq_len(periods), c(2, 1), s]))
    sapply(seq_len(periods), function(t) {
      Reduce(`+`, lapply(0:(t - 1), function(k) ir[, , k + 1, s] %*% diag(eps[, t - k])))
    })
  }, numeric(4 * periods))
  expect_equal(as.vector(hd$contributions[, 1:2, seq_len(periods)]), rowMeans(by_draw),
               tolerance = 1e-10)

  tidy <- summary(hd)
  expect_identical(names(tidy), c("variable", "period", "time", "component", "contribution"))
  expect_equal(nrow(tidy), 2 * 3 * ncol(fit$Y))
  expect_equal(sum(tidy$contribution[tidy$variable == "GDPC1" & tidy$period == "2000 Q1"]),
               unname(hd$data["2000 Q1", "GDPC1"]))
  expect_output(print(hd), "Posterior mean contributions in 2023 Q2")
})

test_that("series of very different sizes, and a single series, get the same structural results", {
  # The known model with its variables in units 1e12 and 1e-8 apart: y -> D y.
  D <- c(1e12, 1, 1e-8)
  rescaled <- known
  rescaled$posterior$A <- known$posterior$A * D / rep(c(D, 1), each = 3)
  rescaled$posterior$Sigma <- known$posterior$Sigma * as.vector(outer(D, D))
  rescaled$Y <- known$Y * D
  rescaled$X <- known$X * c(D, 1)
  rescaled$data <- t(t(known$data) * D)
  expect_equal(impulse_responses(rescaled, 4)$responses,
               impulse_responses(known, 4)$responses * D, tolerance = 1e-10)
  expect_equal(variance_decomposition(rescaled, 4, ordering = "c")$share_draws,
               variance_decomposition(known, 4, ordering = "c")$share_draws, tolerance = 1e-10)
  expect_equal(historical_decomposition(rescaled)$contributions,
               historical_decomposition(known)$contributions * D, tolerance = 1e-10)

  single <- var1_model(array(c(0.5, -0.3), c(1, 1, 2)), array(c(1, 2), c(1, 1, 2)))
  # The lagged regressor is the series itself, so that the parts add up to it.
  single$X[1, -1] <- single$Y[1, -ncol(single$Y)]
  hd <- historical_decomposition(single)
  expect_equal(apply(hd$contributions, c(1, 3), sum), t(hd$data), tolerance = 1e-10,
               ignore_attr = TRUE)
})

test_that("structural functions reject bad arguments with clear messages", {
  cases <- list(
    list(quote(impulse_responses(fit, shock = "GDP")), "`shock` names shocks that are not in the model: \"GDP\""),
    list(quote(impulse_responses(fit, response = 1)), "`response` must be a character vector of variable names, not 1"),
    list(quote(impulse_responses(fit, ordering = c("GDPC1", "GDPC1"))), "`ordering` names a variable more than once"),
    list(quote(impulse_responses(fit, identification = "none", ordering = "GDPC1")), "`ordering` must be NULL"),
    list(quote(impulse_responses(fit, probability = 1)), "`probability` must be a vector of probabilities"),
    list(quote(impulse_responses(fit, cumulative = "GDP")), "`cumulative` names variables that are not among the responses"),
    list(quote(impulse_responses(fit, response = "GDPC1", cumulative = "FEDFUNDS")), "not among the responses"),
    list(quote(impulse_responses(fit, n.ahead = 12)), "`n.ahead` is not an argument of `impulse_responses\\(\\)`: the horizon is `horizon`, as in `horizon = 12`"),
    list(quote(impulse_responses(fit, impulse = "FEDFUNDS")), "the shocks are chosen by `shock`, as in `shock = \"FEDFUNDS\"`"),
    list(quote(impulse_responses(fit, ci = 0.9)), "`probability = 0.9`"),
    list(quote(impulse_responses(fit, 8, boot = TRUE)), "Unused argument: boot"),
    list(quote(impulse_responses(fit, horizon = 1.5)), "`horizon` must be a whole number"),
    list(quote(impulse_responses(fit, shock_size = "two")), "should be one of"),
    list(quote(historical_decomposition(list())), "`object` must be a model from `estimate_bvar\\(\\)`"),
    list(quote(summary(variance_decomposition(fit, 2), probability = c(0.5, 0.9))), "single probability"),
    list(quote(plot(impulse_responses(fit, 2), shock = "GDP")), "not among the shocks"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})
