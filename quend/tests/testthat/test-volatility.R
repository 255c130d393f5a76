# The sweeps work on the band of the AR(1) precision Q = H'H.  The dense
# reference sweeps of helper-volatility.R form H, Q, D and P as full T x T
# matrices and replay a sweep in R with the same outside routines (felmor,
# RcppTN, R's uniforms) in the same order.  Since every later draw depends on
# P's diagonal, its off-diagonal, the location b and h'Qh, a mistake in any
# band (the last diagonal entry, the sign of the off-diagonal, a missing h_0^2
# term, the rho of the wrong step) changes the replayed values, not only their
# distribution.
test_that("a sweep equals the dense reference sweep draw for draw", {
  problem <- small_volatility_problem()
  cases <- list(
    list(sampler = "nc", omega = 0.4, s_ = 0.05, sample_s_ = TRUE),
    list(sampler = "nc", omega = 0.4, s_ = 0.05, sample_s_ = FALSE),
    # omega^2 / s_ large makes sigma2_omega > 1, which must not restrict rho
    list(sampler = "nc", omega = 10, s_ = 100, sample_s_ = FALSE),
    # a flat path says nothing about rho, and a huge sigma2v leaves its
    # conditional nearly flat: both are drawn on (-1, 1)
    list(sampler = "ce", omega = 0.4, s_ = 0.05, sample_s_ = FALSE, h = rep(0, 6)),
    list(sampler = "ce", omega = 0.4, s_ = 0.05, sample_s_ = FALSE, sigma2v = 1e300),
    list(sampler = "ce", omega = 0.4, s_ = 0.05, sample_s_ = TRUE),
    list(sampler = "ce", omega = 0.4, s_ = 0.05, sample_s_ = FALSE)
  )
  for (case in cases) {
    path <- if (case$sampler == "nc") problem$h / 0.45 else problem$h
    if (!is.null(case$h)) path <- case$h
    state <- list(h = path, rho = 0.5, omega = case$omega,
                  sigma2v = if (is.null(case$sigma2v)) 0.2 else case$sigma2v,
                  sigma2_omega = 0.1, s_ = case$s_)
    set.seed(11)
    drawn <- volatility_call(case$sampler, state, problem$u, problem$prior, log_chi2_mixture,
                             case$sample_s_)
    seed_after_sweep <- .Random.seed
    set.seed(11)
    reference <- if (case$sampler == "nc") dense_sweep_nc else dense_sweep_ce
    expected <- reference(state, problem$u, problem$prior, log_chi2_mixture, case$sample_s_,
                          drawn)
    label <- paste(case$sampler, case$omega, case$sample_s_, length(case))
    expect_equal(drawn, expected, label = label)
    expect_identical(seed_after_sweep, .Random.seed, label = label)
    expect_lt(abs(drawn$aux_rho), 1)
    if (case$omega == 10) expect_gt(drawn$aux_sigma2_omega, 1)
  }
})

# The sweeps draw the indicators without storing the 10 T probabilities; the
# draws must be those of felmor's inverse-transform sampler on the stored
# probabilities, uniform for uniform, also where some components have
# probability zero (residuals far out) and for a table with a zero weight.
test_that("the indicators are felmor's inverse-transform draws on the mixture probabilities", {
  set.seed(5)
  T <- 3000
  h <- simulate_log_volatility(T, 0.9, 0.3)
  u <- simulate_volatility_data(h)
  u[1:20] <- c(-1e3, 1e3, -1e6, 1e6, 60, -60, seq(-40, 40, length.out = 14))
  tables <- list(log_chi2_mixture, replace(log_chi2_mixture, c(1, 10), 0))
  state <- list(h = h, rho = 0.9, omega = 0.3, sigma2v = 0.09, sigma2_omega = 0.1, s_ = 0.1)
  for (table in tables) {
    set.seed(6)
    drawn <- svar_ce1(state, u, list(sv_a = 1, sv_s = 0.1), table)
    set.seed(6)
    expected <- draw_indicators(u - h, table)$S
    expect_identical(as.vector(drawn$aux_S), as.numeric(expected))
  }
})

run_volatility_chain <- function(sampler, state, u, prior, aux_mix, sweeps, burn_in) {
  sweep <- if (sampler == "nc") svar_nc1 else svar_ce1
  kept <- sweeps - burn_in
  paths <- matrix(NA_real_, length(u), kept)
  parameters <- matrix(NA_real_, kept, 2, dimnames = list(NULL, c("rho", "sigma2v")))
  for (i in seq_len(sweeps)) {
    state <- sweep(state, u, prior, aux_mix)
    if (i > burn_in) {
      centred <- if (sampler == "nc") state$aux_omega * state$aux_h else state$aux_h
      paths[, i - burn_in] <- centred
      parameters[i - burn_in, ] <- c(state$aux_rho, state$aux_sigma2v)
    }
  }
  list(paths = paths, parameters = parameters)
}

test_that("chains on simulated data recover the log-volatility path and its parameters", {
  truth <- c(rho = 0.97, sigma2v = 0.1)
  set.seed(1)
  h <- simulate_log_volatility(500, truth[["rho"]], truth[["sigma2v"]])
  u <- simulate_volatility_data(h, N = 5)
  prior <- list(sv_a = 1, sv_s = 0.01)
  for (sampler in c("nc", "ce")) {
    # Start far from the truth: a flat path and a weakly persistent process.
    state <- list(h = rep(0.1, 500), rho = 0.5, omega = 0.5, sigma2v = 0.25,
                  sigma2_omega = 0.1, s_ = 0.1)
    chain <- run_volatility_chain(sampler, state, u, prior, mean5_log_chi2_mixture, 2000, 500)
    band <- apply(chain$paths, 1, quantile, c(0.05, 0.95))
    expect_gt(cor(rowMeans(chain$paths), h), 0.9)
    expect_gt(mean(h >= band[1, ] & h <= band[2, ]), 0.8)
    for (parameter in names(truth)) {
      draws <- chain$parameters[, parameter]
      expect_lt(abs(mean(draws) - truth[[parameter]]), 3 * sd(draws),
                label = paste(sampler, parameter))
    }
  }
})

test_that("svar_nc1 writes its markers in step order and svar_ce1 prints nothing", {
  set.seed(1)
  u <- simulate_volatility_data(simulate_log_volatility(20, 0.9, 0.1))
  prior <- list(sv_a = 1, sv_s = 0.1)
  state <- list(h = rnorm(20), rho = 0.5, omega = 0.3, sigma2v = 0.09,
                sigma2_omega = 0.1, s_ = 0.1)
  markers <- c(" sv init", " sample h and omega", " sample S", " sample s_",
               " sample sigma2_omega", " sample rho", " sample omega", " sample h", " ASIS")
  for (sample_s_ in c(TRUE, FALSE)) {
    printed <- capture.output(
      invisible(svar_nc1(state, u, prior, log_chi2_mixture, sample_s_, trace = TRUE)))
    expect_identical(printed, markers)
  }
  expect_length(capture.output(invisible(svar_nc1(state, u, prior, log_chi2_mixture))), 0)
  expect_length(capture.output(invisible(svar_ce1(state, u, prior, log_chi2_mixture))), 0)
})

test_that("sweeps keep omega, sigma2v and rho consistent and leave R's objects alone", {
  set.seed(2)
  u <- simulate_volatility_data(simulate_log_volatility(100, 0.9, 0.2))
  prior <- list(sv_a = 1, sv_s = 0.1)
  sweeps <- 400
  for (sampler in c("nc", "ce")) {
    state <- list(h = rnorm(100), rho = 0.5, omega = 0.3, sigma2v = 0.09,
                  sigma2_omega = 0.1, s_ = 0.1)
    draws <- matrix(NA_real_, sweeps, 6,
                    dimnames = list(NULL, c("rho", "omega", "sigma2v", "sigma2_omega",
                                            "s_", "s_before")))
    h_before <- state$h
    for (i in seq_len(sweeps)) {
      # s_ is redrawn in every other sweep only
      out <- volatility_call(sampler, state, u, prior, log_chi2_mixture, sample_s_ = i %% 2 == 0)
      if (i == 1) expect_identical(state$h, h_before)
      draws[i, ] <- c(out$aux_rho, out$aux_omega, out$aux_sigma2v, out$aux_sigma2_omega,
                      out$aux_s_, state$s_)
      state <- list(h = as.vector(out$aux_h), rho = out$aux_rho, omega = out$aux_omega,
                    sigma2v = out$aux_sigma2v, sigma2_omega = out$aux_sigma2_omega,
                    s_ = out$aux_s_)
    }
    expect_named(out, c("aux_h", "aux_rho", "aux_omega", "aux_sigma2v", "aux_sigma2_omega",
                        "aux_s_", "aux_S"))
    expect_identical(dim(out$aux_h), c(100L, 1L))
    expect_identical(dim(out$aux_S), c(100L, 1L))
    expect_equal(draws[, "omega"]^2, draws[, "sigma2v"])
    held <- seq(1, sweeps, by = 2)
    expect_identical(draws[held, "s_"], draws[held, "s_before"])
    expect_true(all(abs(draws[, "rho"]) < 1))
    # The sign of omega is a fair coin in the non-centred sweep and always
    # positive in the centred one.
    negative <- mean(draws[, "omega"] < 0)
    if (sampler == "nc") {
      expect_lt(abs(negative - 0.5), 4 * sqrt(0.25 / sweeps))
    } else {
      expect_identical(negative, 0)
    }
  }
})

test_that("bad input fails with a clear message before anything is drawn", {
  u <- c(-1.2, -0.3, -2.5, 0.4, -1.9)
  good <- list(state = list(h = rep(0.1, 5), rho = 0.5, omega = 0.3, sigma2v = 0.09,
                            sigma2_omega = 0.1, s_ = 0.1),
               u = u, prior = list(sv_a = 1, sv_s = 0.1), aux_mix = log_chi2_mixture)
  cases <- list(
    list(change = list(u = -1, state = replace(good$state, "h", 0.1)),
         message = "Mat::diag(): requested diagonal out of bounds"),
    list(change = list(u = c(u, 0.2)),
         message = "subtraction: incompatible matrix dimensions: 6x1 and 5x1"),
    list(change = list(aux_mix = log_chi2_mixture[, 1:9]),
         message = "Mat::operator(): index out of bounds"),
    list(change = list(aux_mix = log_chi2_mixture[1:2, ]),
         message = "Mat::operator(): index out of bounds"),
    list(change = list(prior = list(sv_s = 0.1)),
         message = "Index out of bounds: [index='sv_a']."),
    list(change = list(prior = list(sv_a = 1)),
         message = "Index out of bounds: [index='sv_s']."),
    # every residual is checked before the first indicator is drawn
    list(change = list(u = replace(u, 4, NaN)),
         message = "probabilities of observation 4 must be finite and non-negative")
  )
  for (sampler in c("nc", "ce")) {
    for (case in cases) {
      input <- good
      input[names(case$change)] <- case$change
      set.seed(4)
      seed_before <- .Random.seed
      expect_error(volatility_call(sampler, input$state, input$u, input$prior, input$aux_mix),
                   case$message, fixed = TRUE)
      expect_identical(.Random.seed, seed_before)
    }
  }
  expect_error(svar_ce1(good$state[c("h", "rho")], u, good$prior, log_chi2_mixture),
               "`state` lacks `omega`, `sigma2v`, `sigma2_omega`, `s_`", fixed = TRUE)
})
