# The auxiliary normal mixture of the log-volatility equation.

# A ten-component table shaped like the usual approximation of log chi2(1).
mixture_fixture <- rbind(
  weight = c(0.00609, 0.04775, 0.13057, 0.20674, 0.22715, 0.18842, 0.12047, 0.05591, 0.01575, 0.00115),
  mean = c(1.92677, 1.34744, 0.73504, 0.02266, -0.85173, -1.97278, -3.46788, -5.55246, -8.68384, -14.65),
  variance = c(0.11265, 0.17788, 0.26768, 0.40611, 0.62699, 0.98583, 1.57469, 2.54498, 4.16591, 7.33342)
)

component_probabilities_in_r <- function(y, table) {
  vapply(y, function(y_t) {
    density <- table[1, ] * dnorm(y_t, table[2, ], sqrt(table[3, ]))
    density / sum(density)
  }, numeric(10))
}

test_that("mixture_probabilities gives each observation's normalised component densities", {
  y <- c(-12, -4.2, -1, 0, 0.5, 2.5)
  probabilities <- mixture_probabilities(y, mixture_fixture)
  expect_equal(probabilities, component_probabilities_in_r(y, mixture_fixture), tolerance = 1e-12)
  expect_equal(colSums(probabilities), rep(1, length(y)), tolerance = 1e-14)
  # The native result is the flat vector of blocks of 10, one per observation.
  flat <- .Call(quend:::`_quend_find_mixture_indicator_cdf`, y, mixture_fixture)
  expect_identical(as.vector(flat), as.vector(probabilities))
  expect_identical(dim(mixture_probabilities(numeric(0), mixture_fixture)), c(10L, 0L))
})

test_that("mixture_probabilities is accurate to the last digits across the table's range", {
  # Every probability, down to the smallest, against dnorm: the kernels'
  # exponentials must be accurate in every part of their range.
  y <- seq(-40, 15, by = 0.0037)
  probabilities <- mixture_probabilities(y, mixture_fixture)
  reference <- component_probabilities_in_r(y, mixture_fixture)
  positive <- reference > 1e-250
  expect_lt(max(abs(probabilities[positive] / reference[positive] - 1)), 1e-11)
  expect_identical(probabilities[!positive] <= 1e-240, rep(TRUE, sum(!positive)))
})

test_that("mixture_probabilities stays finite far out and propagates NaN", {
  probabilities <- mixture_probabilities(c(1e6, -1e6, NaN, 0), mixture_fixture)
  expect_true(all(is.finite(probabilities[, c(1, 2, 4)])))
  expect_equal(colSums(probabilities[, c(1, 2, 4)]), rep(1, 3), tolerance = 1e-14)
  # Far out on either side, the widest component takes everything.
  widest <- as.numeric(seq_len(10) == 10)
  expect_equal(probabilities[, 1], widest)
  expect_equal(probabilities[, 2], widest)
  expect_true(all(is.nan(probabilities[, 3])))
})

test_that("an overwhelming component at the observation takes nearly all probability", {
  for (j in c(1, 4)) {
    table <- rbind(1e-9, seq(-5, 4), 1)
    table[1, j] <- 1 - 9e-9
    probabilities <- mixture_probabilities(table[2, j], table)
    expect_gt(probabilities[j], 1 - 1e-7)
  }
})

test_that("mixture_probabilities reads only the first 10 columns of the table", {
  y <- c(-3, 0.7)
  wide <- cbind(mixture_fixture, c(1, 0.7, 1e-4), c(1, -3, 1e-4))
  expect_identical(mixture_probabilities(y, wide), mixture_probabilities(y, mixture_fixture))
  expect_error(mixture_probabilities(y, mixture_fixture[, 1:9]),
               "Mat::operator(): index out of bounds", fixed = TRUE)
  expect_error(mixture_probabilities(y, mixture_fixture[1:2, ]),
               "Mat::operator(): index out of bounds", fixed = TRUE)
})

test_that("fit_mixture_table needs a positive whole number of variables", {
  expect_error(fit_mixture_table(0), "`n` must be a positive whole number up to 1,000,000, not 0.", fixed = TRUE)
  expect_error(fit_mixture_table(2.5), "`n` must be a positive whole number up to 1,000,000, not 2.5.", fixed = TRUE)
})

# Each fit simulates 1,000,000 values of log(chi2(n) / n) and runs 100
# k-means/EM iterations over them: the two calls below are the costly part of
# this file.  The fitted mixture is moved and stretched to the exact mean and
# variance of log(chi2(n) / n); its shape must follow the distribution too,
# which the third and fourth cumulants check (the fit to a million draws
# reproduces them to well within the tolerance used).
# The tables beyond the shipped ones come from the exact density: the first
# four cumulants as above, and the density itself within 2 % of its peak
# everywhere (a fit to a million draws stays within about 3 %).
test_that("tables beyond the shipped ones follow the exact density of log(chi2(n) / n)", {
  for (n in c(251, 1000)) {
    table <- quend:::quadrature_mixture_fit(n)
    expect_true(quend:::valid_mixture_table(table), label = paste("n =", n))
    w <- table[1, ]
    m <- table[2, ]
    v <- table[3, ]
    central <- m - sum(w * m)
    cumulants <- c(sum(w * m), sum(w * (v + central^2)), sum(w * (3 * v * central + central^3)))
    exact <- c(digamma(n / 2) - log(n / 2), trigamma(n / 2), psigamma(n / 2, 2))
    expect_equal(cumulants[1:2], exact[1:2], tolerance = 1e-10, label = paste("n =", n))
    expect_equal(cumulants[3], exact[3], tolerance = 0.05, label = paste("n =", n))
    y <- exact[1] + sqrt(exact[2]) * seq(-6, 4, by = 0.05)
    density <- exp(stats::dchisq(n * exp(y), n, log = TRUE) + log(n) + y)
    mixture <- colSums(w * stats::dnorm(outer(m, y, "-") / sqrt(v)) / sqrt(v))
    expect_lt(max(abs(mixture - density)) / max(density), 0.02, label = paste("n =", n))
  }
})

test_that("fit_mixture_table approximates the log of an average of n chi2(1) variables", {
  set.seed(17)
  for (n in c(1, 10)) {
    table <- fit_mixture_table(n)
    expect_identical(dim(table), c(3L, 10L))
    expect_equal(sum(table["weight", ]), 1, tolerance = 1e-12)
    expect_true(all(table["variance", ] >= 1e-10))
    w <- table["weight", ]
    m <- table["mean", ]
    v <- table["variance", ]
    mixture_mean <- sum(w * m)
    central <- m - mixture_mean
    cumulants <- c(mixture_mean, sum(w * (v + central^2)), sum(w * (3 * v * central + central^3)),
                   sum(w * (3 * v^2 + 6 * v * central^2 + central^4)) -
                     3 * sum(w * (v + central^2))^2)
    # log(chi2(n) / n) is log(Gamma(n / 2)) - log(n / 2): its cumulants are
    # the polygamma functions at n / 2.
    exact <- c(digamma(n / 2) - log(n / 2), trigamma(n / 2), psigamma(n / 2, 2),
               psigamma(n / 2, 3))
    expect_equal(cumulants[1:2], exact[1:2], tolerance = 1e-10, label = paste("n =", n))
    expect_equal(cumulants[3:4], exact[3:4], tolerance = 0.05, label = paste("n =", n))
  }
  # The fit runs in a forked child, which continues the session's random
  # numbers: the same seed gives the fit run here (up to the rounding of its
  # thread count) and leaves the generator in the same state.
  set.seed(17)
  forked <- fit_mixture_table(1)
  after <- .Random.seed
  set.seed(17)
  here <- .Call(quend:::`_quend_sv_aux_mix_n`, 1L)
  expect_identical(.Random.seed, after)
  expect_equal(unname(forked), here, tolerance = 1e-6)
})
