# Raw moment E[X^k] of GIG(lambda, chi, psi), with its gamma (chi = 0) and
# inverse gamma (psi = 0) limits.
gig_raw_moment <- function(k, lambda, chi, psi) {
  if (chi == 0) return(gamma(lambda + k) / gamma(lambda) * (2 / psi)^k)
  if (psi == 0) return((chi / 2)^k * gamma(-lambda - k) / gamma(-lambda))
  omega <- sqrt(chi * psi)
  (chi / psi)^(k / 2) * besselK(omega, lambda + k) / besselK(omega, lambda)
}

test_that("do_rgig1() draws have the GIG mean and variance", {
  cases <- list(
    c(lambda = 0.5, chi = 1, psi = 2),
    c(lambda = -1.5, chi = 2, psi = 0.5),
    c(lambda = 0, chi = 0.2, psi = 0.2),
    c(lambda = 3, chi = 5, psi = 1),
    c(lambda = 1.5, chi = 0, psi = 3),   # gamma(1.5, rate 1.5)
    c(lambda = -6, chi = 4, psi = 0)     # inverse gamma(6, scale 2)
  )
  n <- 20000
  set.seed(20240501)
  for (p in cases) {
    x <- replicate(n, do_rgig1(p[["lambda"]], p[["chi"]], p[["psi"]]))
    m <- vapply(1:4, gig_raw_moment, numeric(1), p[["lambda"]], p[["chi"]], p[["psi"]])
    variance <- m[2] - m[1]^2
    mu4 <- m[4] - 4 * m[3] * m[1] + 6 * m[2] * m[1]^2 - 3 * m[1]^4
    label <- paste(names(p), p, sep = " = ", collapse = ", ")
    expect_true(all(x > 0), label = label)
    expect_lt(abs(mean(x) - m[1]), 4.5 * sqrt(variance / n), label = label)
    expect_lt(abs(var(x) - variance), 4.5 * sqrt((mu4 - variance^2) / n), label = label)
  }
})

test_that("do_rgig1() uses GIGrvg's generator on R's random stream", {
  for (p in list(c(0.5, 1, 2), c(2, 0, 2), c(-2, 3, 0))) {
    set.seed(7)
    ours <- replicate(5, do_rgig1(p[1], p[2], p[3]))
    set.seed(7)
    expect_identical(ours, GIGrvg::rgig(5, p[1], p[2], p[3]))
  }
})

test_that("do_rgig1() rejects parameters outside the GIG domain", {
  invalid <- list(
    c(1, -1, 1), c(1, 1, -1), c(1, 0, 0), c(-1, 0, 2), c(0, 0, 2),
    c(1, 2, 0), c(0, 2, 0), c(NaN, 1, 1), c(1, NA, 1), c(1, 1, Inf),
    c(0, 1e-300, 1e-300)
  )
  for (p in invalid) {
    expect_error(do_rgig1(p[1], p[2], p[3]), "do_rgig1\\(\\): invalid parameters")
  }
})
