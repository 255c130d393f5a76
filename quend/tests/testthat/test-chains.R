chain_data <- us_macro[, c("GDPC1", "FEDFUNDS")]

run_chains_with_seed <- function(...) {
  set.seed(99)
  estimate_bvar(chain_data, lags = 1, draws = 30, burn_in = 10, chains = 3,
                show_progress = FALSE, ...)
}

test_that("chains are combined in order and reproducible from the seed on any plan", {
  skip_if_not_installed("future")
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  sequential <- run_chains_with_seed()
  future::plan(future::multisession, workers = 2)
  parallel <- run_chains_with_seed()
  expect_identical(parallel$posterior, sequential$posterior)

  post <- sequential$posterior
  expect_identical(dim(post$A), c(2L, 3L, 90L))
  expect_identical(dim(post$sigma2), c(ncol(sequential$Y), 90L))
  expect_identical(dim(post$df), c(90L, 1L))
  expect_identical(sequential$settings[c("draws", "chains")], list(draws = 30L, chains = 3L))
  # Each chain has its own stream: the draws of the chains differ.
  by_chain <- matrix(post$df, 30)
  expect_false(any(by_chain[, 1] == by_chain[, 2] | by_chain[, 2] == by_chain[, 3]))
  # The last state of chain k is its last kept draw.
  expect_length(sequential$last_draw, 3)
  for (k in c(1, 3)) {
    last <- sequential$last_draw[[k]]
    expect_identical(last$df, by_chain[30, k])
    expect_identical(as.vector(last$sigma2), post$sigma2[, 30 * k])
    expect_identical(last$A, unname(post$A[, , 30 * k]))
  }

  # A further run continues every chain from its own last state.
  future::plan(future::sequential)
  more <- estimate_bvar(chain_data, lags = 1, draws = 2, burn_in = 0, chains = 3,
                        starting_values = sequential$last_draw, show_progress = FALSE)
  expect_identical(dim(more$posterior$A), c(2L, 3L, 6L))
  expect_error(estimate_bvar(chain_data, lags = 1, draws = 2, chains = 2,
                             starting_values = sequential$last_draw, show_progress = FALSE),
               "one state per chain \\(2\\), not 3 states")
  expect_error(estimate_bvar(chain_data, chains = 0), "`chains` must be a positive whole number")
})

test_that("R-hat is near 1 and the draws nearly independent when the posterior is exact", {
  # Without volatility and t errors every sweep draws A and Sigma from their
  # normal-inverse-Wishart posterior.
  set.seed(7)
  fit <- estimate_bvar(chain_data, lags = 2, stochastic_volatility = FALSE, student_t = FALSE,
                       draws = 400, burn_in = 0, chains = 2, show_progress = FALSE)
  s <- summary(fit)
  rhat <- c(s$coefficients$rhat, s$Sigma$rhat)
  expect_true(all(rhat < 1.02))
  expect_gt(stats::median(c(s$coefficients$ess_bulk, s$Sigma$ess_bulk)), 600)
  expect_gt(stats::median(c(s$coefficients$ess_tail, s$Sigma$ess_tail)), 600)
  expect_identical(unique(s$chains$chain), 1:2)
  expect_identical(unique(s$chains$parameter), c("Sigma[GDPC1,GDPC1]", "Sigma[FEDFUNDS,FEDFUNDS]"))
  expect_output(print(s), paste0("R-hat.*By chain.*Mixing: every bulk and tail effective sample ",
                                 "size is at least 100 and every R-hat at most 1.01"))

  draws <- posterior::as_draws_array(fit, parameters = "Sigma")
  expect_identical(posterior::nchains(draws), 2L)
  expect_identical(as.vector(draws[, 2, "Sigma[FEDFUNDS,FEDFUNDS]"]),
                   fit$posterior$Sigma[2, 2, 401:800])
  # The summary's measures pool the chains as posterior does, and the
  # per-chain ones take each chain on its own.
  pooled <- posterior::summarise_draws(draws, ess_bulk = posterior::ess_bulk,
                                       ess_tail = posterior::ess_tail, rhat = posterior::rhat)
  expect_equal(s$Sigma[c("ess_bulk", "ess_tail", "rhat")], as.data.frame(pooled[-1]),
               ignore_attr = TRUE)
  second <- s$chains[s$chains$chain == 2 & s$chains$parameter == "Sigma[FEDFUNDS,FEDFUNDS]", ]
  in_second <- fit$posterior$Sigma[2, 2, 401:800]
  expect_equal(unlist(second[c("ess_bulk", "ess_tail")]),
               c(ess_bulk = posterior::ess_bulk(in_second),
                 ess_tail = posterior::ess_tail(in_second)))
})
