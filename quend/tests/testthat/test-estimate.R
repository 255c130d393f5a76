# How the R layer drives the sampler: chunks, the homoskedastic fast path,
# memory checks and the mixture tables.

chunk_problem <- function() {
  f <- sampler_fixture(N = 3L, T = 50L, seed = 4)
  f$prior$df_shape <- 1
  f$prior$df_scale <- 1
  f
}

test_that("a run in chunks continues the chain exactly as one run does", {
  f <- chunk_problem()
  model_cases <- list(
    list(stochastic_volatility = TRUE, student_t = TRUE, centred = FALSE),
    list(stochastic_volatility = TRUE, student_t = FALSE, centred = TRUE),
    list(stochastic_volatility = FALSE, student_t = TRUE, centred = FALSE),
    list(stochastic_volatility = FALSE, student_t = FALSE, centred = FALSE))
  matrices <- list(Y = f$Y, X = f$X)
  for (model in model_cases) {
    label <- paste(unlist(model), collapse = " ")
    run <- function(chunk_bytes) {
      set.seed(8)
      quend:::run_chain(matrices, f$prior, f$start, f$mixture, model, draws = 30,
                        burn_in = 25, thin = 2, keep_paths = TRUE, show_progress = FALSE,
                        chunk_bytes = chunk_bytes)
    }
    whole <- run(1e9)
    # one draw per chunk: 30 sampling chunks after 20 burn-in chunks
    pieces <- run(1)
    expect_identical(pieces, whole, label = label)
    expect_identical(whole$posterior$last_h, whole$posterior$h[50, ], label = label)
  }
})

test_that("without volatility and Student-t errors every draw comes from one posterior", {
  # The sampler forms the posterior once; a fresh joint draw in every
  # iteration from the same seed gives the same draws up to rounding.
  f <- chunk_problem()
  set.seed(3)
  fast <- run_sampler(f, 6)
  set.seed(3)
  P <- solve(f$start$V)
  slow <- replicate(6, sample_ASigma(f$Y, f$X, P, rep(1, f$T), f$prior), simplify = FALSE)
  expect_equal(fast$posterior$A, simplify2array(lapply(slow, `[[`, 1)), tolerance = 1e-10)
  expect_equal(fast$posterior$Sigma, simplify2array(lapply(slow, `[[`, 2)), tolerance = 1e-10)
})

test_that("only models with volatility or Student-t errors burn in by default", {
  # The homoskedastic normal model draws from its exact posterior in every
  # iteration: a burn-in would only cost time.
  run <- function(...) {
    set.seed(5)
    estimate_bvar(us_macro[1:60, c("GDPC1", "FEDFUNDS")], lags = 1, draws = 5,
                  show_progress = FALSE, ...)
  }
  cases <- data.frame(stochastic_volatility = c(FALSE, TRUE, FALSE, TRUE),
                      student_t = c(FALSE, FALSE, TRUE, TRUE),
                      burn_in = c(0L, 1000L, 1000L, 1000L))
  for (i in seq_len(nrow(cases))) {
    model <- as.list(cases[i, c("stochastic_volatility", "student_t")])
    label <- sprintf("stochastic_volatility = %s, student_t = %s", model$stochastic_volatility,
                     model$student_t)
    by_default <- do.call(run, model)
    expect_identical(by_default$settings$burn_in, cases$burn_in[i], label = label)
    # The same draws as a run given that burn-in: exactly that many iterations ran.
    given <- do.call(run, c(model, burn_in = cases$burn_in[i]))
    expect_identical(by_default$posterior, given$posterior, label = label)
  }
  # A burn-in given is run for the homoskedastic normal model too.
  normal <- run(stochastic_volatility = FALSE, student_t = FALSE)
  burnt <- run(stochastic_volatility = FALSE, student_t = FALSE, burn_in = 7)
  expect_identical(burnt$settings$burn_in, 7L)
  expect_false(identical(burnt$posterior$A, normal$posterior$A))
})

test_that("the fit keeps only coefficients and parameters when asked to", {
  data <- us_macro[, c("GDPC1", "FEDFUNDS")]
  set.seed(5)
  full <- estimate_bvar(data, lags = 1, draws = 40, burn_in = 20, show_progress = FALSE)
  set.seed(5)
  lean <- estimate_bvar(data, lags = 1, draws = 40, burn_in = 20, keep_paths = FALSE,
                        show_progress = FALSE)
  expect_null(lean$posterior$h)
  expect_null(lean$posterior$lambda)
  for (key in c("A", "Sigma", "df", "rho", "omega", "last_h")) {
    expect_identical(lean$posterior[[key]], full$posterior[[key]], label = key)
  }
  set.seed(6)
  expect_equal(dim(predict(lean, horizon = 3)$draws), dim(predict(full, horizon = 3)$draws))
})

test_that("a run whose draws cannot fit stops before it starts and says what to change", {
  expect_error(quend:::check_posterior_memory(100, 401, 250, 1e6, TRUE, available = 8 * 2^30),
               "The posterior draws would need 456.9 GB of memory, but 8.0 GB is available. Keep fewer draws (`draws`) or thin more (`thin`), or keep only coefficients and parameters with `keep_paths = FALSE` (448.0 GB).",
               fixed = TRUE)
  expect_silent(quend:::check_posterior_memory(100, 401, 250, 1e3, TRUE, available = 8 * 2^30))
  expect_error(estimate_bvar(us_macro, 4, draws = 2e9, show_progress = FALSE),
               "The posterior draws would need")
  # The draws of all chains count, without overflow, and before the starting
  # values are even looked at.
  y <- us_macro[, c("GDPC1", "FEDFUNDS")]
  for (call in list(quote(estimate_bvar(y, 1, draws = 2^30, chains = 2)),
                    quote(estimate_bvar(y, 1, draws = 1e6, chains = 1000,
                                        starting_values = "not looked at")))) {
    expect_error(eval(call), "The posterior draws would need .* or run fewer chains",
                 label = deparse(call))
  }
  expect_error(estimate_bvar(y, 1, chains = 1e9),
               "`chains` must be a positive whole number up to 1,000, not 1e+09.", fixed = TRUE)
})

test_that("tables beyond the shipped ones are fitted once, cached and refitted when damaged", {
  cache <- tempfile("quend-cache-")
  old <- Sys.getenv("R_USER_CACHE_DIR", NA)
  Sys.setenv(R_USER_CACHE_DIR = cache)
  on.exit(if (is.na(old)) Sys.unsetenv("R_USER_CACHE_DIR") else Sys.setenv(R_USER_CACHE_DIR = old))
  file <- file.path(tools::R_user_dir("quend", "cache"), "mixture-table-251.rds")
  # The same fit here first: it runs OpenMP threads in this process, after
  # which a forked child that runs them again must not wait for ever.
  set.seed(20261216 + 251)
  direct <- .Call(quend:::`_quend_sv_aux_mix_n`, 251L)
  set.seed(1)
  seed_before <- .Random.seed
  expect_message(first <- quend:::mixture_table(251), "Fitting the normal mixture")
  expect_identical(.Random.seed, seed_before)
  # Threads change the order of the fit's sums, so the two fits need not
  # agree component by component; both match the moments of log(chi2(N) / N).
  moments <- function(table) {
    mean <- sum(table[1, ] * table[2, ])
    c(mean, sum(table[1, ] * (table[3, ] + table[2, ]^2)) - mean^2)
  }
  expect_equal(moments(first), moments(direct), tolerance = 1e-10)
  expect_true(quend:::valid_mixture_table(first))
  expect_true(file.exists(file))
  expect_identical(list.files(dirname(file)), basename(file))
  expect_silent(second <- quend:::mixture_table(251))
  expect_identical(second, first)
  writeLines("not a table", file)
  expect_message(third <- quend:::mixture_table(251), "Fitting")
  expect_identical(third, first)
  # The shipped tables: log(chi2(N) / N) has mean digamma(N / 2) - log(N / 2).
  for (N in c(1, 100, 250)) {
    table <- quend:::mixture_table(N)
    expect_equal(sum(table[1, ] * table[2, ]), digamma(N / 2) - log(N / 2), tolerance = 1e-8)
  }
})

test_that("a run continued from an earlier fit uses the prior it is given, not the fit's", {
  # The homoskedastic normal model draws every iteration from the exact
  # posterior, whatever the state: continued from the state of a fit under a
  # loose prior, a run under a tight prior gives the draws of a fresh run
  # under the tight prior.
  y <- us_macro[, c("GDPC1", "FEDFUNDS")]
  run <- function(...) {
    set.seed(5)
    estimate_bvar(y, lags = 1, stochastic_volatility = FALSE, student_t = FALSE,
                  draws = 400, show_progress = FALSE, ...)
  }
  loose <- run()
  tight <- list(shrinkage = 1e-3)
  continued <- run(prior = tight, starting_values = loose$last_draw)
  fresh <- run(prior = tight)
  expect_identical(continued$posterior$A, fresh$posterior$A)
  expect_identical(continued$last_draw$V, unname(fresh$prior$V))
  # The tight prior holds the first own lag near its prior mean; the loose
  # one lets the data move it.
  expect_lt(sd(continued$posterior$A["GDPC1", "GDPC1.l1", ]),
            0.2 * sd(loose$posterior$A["GDPC1", "GDPC1.l1", ]))
})

test_that("the cached mixture table is checked against its moments and never written half", {
  directory <- tempfile("quend-cache-")
  on.exit(unlink(directory, recursive = TRUE), add = TRUE)
  # A table with the exact mean and variance of log(chi2(N) / N): the shipped
  # table of 250 variables moved and stretched.
  table_for <- function(N) {
    table <- quend:::mixture_table(250)
    mean <- sum(table[1, ] * table[2, ])
    scale <- sqrt(trigamma(N / 2) /
                    (sum(table[1, ] * (table[3, ] + table[2, ]^2)) - mean^2))
    table[2, ] <- digamma(N / 2) - log(N / 2) + scale * (table[2, ] - mean)
    table[3, ] <- scale^2 * table[3, ]
    table
  }
  fits <- 0
  fit <- function(N) {
    fits <<- fits + 1
    table_for(N)
  }
  file <- file.path(directory, "mixture-table-260.rds")
  dir.create(directory)

  # A well-formed table of another size is not taken for the table of 260.
  saveRDS(quend:::mixture_table(1), file)
  expect_message(table <- quend:::cached_mixture_table(260, directory, fit), "Fitting")
  expect_identical(table, table_for(260))
  expect_identical(readRDS(file), table)
  expect_silent(expect_identical(quend:::cached_mixture_table(260, directory, fit), table))
  expect_identical(fits, 1)

  # A fit whose process dies says so and leaves nothing in the cache.
  unlink(file)
  killed <- function(N) {
    quend:::in_child_process(function() tools::pskill(Sys.getpid(), tools::SIGKILL),
                             "The fit of the mixture table")
  }
  expect_error(quend:::cached_mixture_table(260, directory, killed),
               "The fit of the mixture table stopped: its process ended without a result")
  expect_identical(list.files(directory, all.files = TRUE, no.. = TRUE), character(0))

  # A cache that cannot be written: said once, the table kept for the session.
  blocked <- file.path(directory, "a-file")
  writeLines("", blocked)
  unwritable <- file.path(blocked, "cache")
  messages <- character(0)
  withCallingHandlers(
    first <- quend:::cached_mixture_table(261, unwritable, fit),
    message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_identical(first, table_for(261))
  expect_match(messages[2], "Cannot keep the mixture table for 261 variables in .*session only")
  expect_silent(expect_identical(quend:::cached_mixture_table(261, unwritable, fit), first))
  expect_identical(fits, 2)
})

test_that("the kept draws are filled in place, never copied whole", {
  skip_if_not(capabilities("profmem"))
  for (keep_paths in c(TRUE, FALSE)) {
    posterior <- quend:::allocate_posterior(3, 7, 10, 4, keep_paths)
    for (key in names(posterior)) tracemem(posterior[[key]])
    copies <- capture.output({
      posterior$A[, , 1:2] <- 1
      posterior$Sigma[, , 1:2] <- 1
      posterior$df[1:2, 1] <- 1
      posterior$last_h[1:2] <- 1
      posterior$mean_sigma2[1:2] <- 1
      if (keep_paths) posterior$h[, 1:2] <- 1
    })
    expect_identical(copies, character(0), label = paste("keep_paths =", keep_paths))
  }
})

test_that("series of very different magnitudes give the posterior of the rescaled data", {
  # Two series in levels around 1e8 next to one around 1: X X' + P is
  # numerically singular, so the starting values and the coefficient step
  # must not form it.  Entries that do not involve the scaled series, and the
  # scaled ones rescaled, must not depend on the scale.
  set.seed(6)
  data <- matrix(rnorm(183), 61, 3, dimnames = list(NULL, c("a", "b", "c")))
  for (t in 2:61) data[t, ] <- 0.5 * data[t - 1, ] + data[t, ]
  fit <- function(scale) {
    scaled <- data
    scaled[, 1:2] <- scaled[, 1:2] * scale + 3 * scale
    set.seed(7)
    estimate_bvar(scaled, lags = 1, draws = 30, burn_in = 10, show_progress = FALSE)$posterior
  }
  unit <- fit(1)
  large <- fit(1e8)
  expect_equal(large$A[3, 3, ], unit$A[3, 3, ], tolerance = 1e-6)
  expect_equal(large$A[1, 1, ], unit$A[1, 1, ], tolerance = 1e-6)
  expect_equal(large$A[3, 1, ] * 1e8, unit$A[3, 1, ], tolerance = 1e-6)
  expect_equal(large$Sigma[1, 2, ] / 1e16, unit$Sigma[1, 2, ], tolerance = 1e-6)
  expect_equal(large$df, unit$df, tolerance = 1e-6)
})
