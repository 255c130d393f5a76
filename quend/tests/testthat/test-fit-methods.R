set.seed(20240612)
normal <- small_fit(draws = 60)
t_errors <- small_fit(student_t = TRUE, draws = 60)
volatility_t <- small_fit(stochastic_volatility = TRUE, student_t = TRUE, draws = 60)

test_that("coef() is the posterior mean of A laid out like A, vcov() that of vec(A)", {
  A <- normal$posterior$A
  expect_identical(coef(normal), rowMeans(A, dims = 2))
  expect_identical(dimnames(coef(normal)),
                   list(c("GDPC1", "FEDFUNDS"),
                        c("GDPC1.l1", "FEDFUNDS.l1", "GDPC1.l2", "FEDFUNDS.l2", "const")))
  V <- vcov(normal)
  expect_identical(dim(V), c(10L, 10L))
  expect_identical(rownames(V)[1:3], c("GDPC1:GDPC1.l1", "FEDFUNDS:GDPC1.l1", "GDPC1:FEDFUNDS.l1"))
  expect_equal(V, stats::cov(t(matrix(A, 10))), ignore_attr = TRUE)
  expect_identical(nobs(normal), ncol(normal$Y))
})

test_that("logLik() is the normal or multivariate t likelihood at the posterior mean", {
  post <- normal$posterior
  u <- normal$Y - coef(normal) %*% normal$X
  Sigma <- rowMeans(post$Sigma, dims = 2)
  L <- t(chol(Sigma))
  direct <- sum(dnorm(forwardsolve(L, u), log = TRUE)) - ncol(u) * sum(log(diag(L)))
  ll <- logLik(normal)
  expect_equal(as.numeric(ll), direct)
  expect_identical(attr(ll, "df"), 10 + 3)
  expect_identical(attr(ll, "nobs"), ncol(normal$Y))

  # With many degrees of freedom the t likelihood is the normal one.
  nearly_normal <- t_errors
  nearly_normal$posterior$df[] <- 1e7
  nearly_normal$posterior$A <- post$A
  nearly_normal$posterior$Sigma <- post$Sigma
  expect_equal(as.numeric(logLik(nearly_normal)), direct, tolerance = 1e-5)
  expect_identical(attr(logLik(t_errors), "df"), 14)
  # With few degrees of freedom: the normal density integrated over the
  # inverse-gamma latent scale, numerically, observation by observation.
  heavy <- nearly_normal
  heavy$posterior$df[] <- 3.5
  q <- colSums(forwardsolve(L, u)^2)
  integrated <- vapply(q, function(q_t) {
    stats::integrate(function(lambda) {
      (2 * pi * lambda)^-1 * exp(-q_t / (2 * lambda)) / prod(diag(L)) *
        exp(1.75 * log(0.75) - lgamma(1.75) - 2.75 * log(lambda) - 0.75 / lambda)
    }, 0, Inf, rel.tol = 1e-10)$value
  }, numeric(1))
  expect_equal(as.numeric(logLik(heavy)), sum(log(integrated)), tolerance = 1e-7)
  expect_error(logLik(volatility_t), "not available under stochastic volatility")
})

test_that("the summary reports the covariance at the mean volatility level and mixing", {
  s <- summary(volatility_t)
  post <- volatility_t$posterior
  level <- colMeans(post$sigma2)
  expect_equal(s$covariance$mean[s$covariance$row == "FEDFUNDS" & s$covariance$column == "GDPC1"],
               mean(post$Sigma["FEDFUNDS", "GDPC1", ] * level))
  expect_equal(s$Sigma$mean[1], mean(post$Sigma[1, 1, ]))
  expect_null(summary(normal)$covariance)
  for (table in s[c("coefficients", "covariance", "Sigma", "parameters", "volatility")]) {
    expect_true(all(c("ess_bulk", "ess_tail", "rhat") %in% names(table)))
  }
  # The measures are posterior's, of one chain (R-hat splits it in halves).
  checks <- list(
    list(s$parameters[s$parameters$parameter == "df", ], post$df),
    list(s$coefficients[s$coefficients$equation == "FEDFUNDS" &
                          s$coefficients$regressor == "GDPC1.l2", ], post$A[2, 3, ]),
    list(s$volatility[7, ], post$sigma2[7, ]))
  for (check in checks) {
    draws <- matrix(check[[2]])
    expect_equal(unlist(check[[1]][c("ess_bulk", "ess_tail", "rhat")]),
                 c(ess_bulk = posterior::ess_bulk(draws), ess_tail = posterior::ess_tail(draws),
                   rhat = posterior::rhat(draws)))
  }
  # Sixty draws of a slowly mixing volatility model are flagged, naming the measures.
  expect_output(print(s), paste0("Error covariance at the mean volatility level.*",
                                 "Poor mixing \\(\\*: bulk or tail effective sample size below ",
                                 "100 or R-hat above 1.05\\)"))
})

test_that("the mixing table pools the chains and flags poor mixing by every measure", {
  set.seed(1)
  agree <- matrix(rnorm(4000), 1000, 4)
  apart <- agree + rep(c(0, 0, 0, 2), each = 1000)
  constant <- matrix(1, 1000, 4)
  table <- quend:::mixing_table(rbind(as.vector(agree), as.vector(apart), as.vector(constant)),
                                chains = 4)
  # Each row is the draws x chains matrix of the chains one after the other.
  for (measure in c("ess_bulk", "ess_tail", "rhat")) {
    f <- getExportedValue("posterior", measure)
    expect_equal(table[[measure]][1:2], c(f(agree), f(apart)))
  }
  expect_lt(table$rhat[1], 1.01)
  expect_gt(table$rhat[2], 1.1)
  expect_true(all(is.na(table[3, ])))

  cases <- data.frame(
    ess_bulk = c(50, 500, 500, 500, 500, NA, 500, 500),
    ess_tail = c(500, 50, 500, 500, 500, NA, 500, 500),
    rhat = c(1, 1, 1.2, 1.001, NA, NA, 1.02, 1.02),
    chains = c(1, 1, 1, 1, 1, 1, 1, 4),
    poor = c(TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE, TRUE))
  expect_identical(with(cases, mapply(quend:::poor_mixing, ess_bulk, ess_tail, rhat, chains)),
                   cases$poor)
})

test_that("draws convert to data frames, posterior and coda objects with parameter names", {
  frame <- as.data.frame(volatility_t)
  expect_identical(names(frame), c(".chain", ".iteration", ".draw", "df", "rho", "omega",
                                   "sigma2v", "sigma2_omega", "s_"))
  expect_identical(frame$rho, as.vector(volatility_t$posterior$rho))
  picked <- as.data.frame(volatility_t, parameters = c("Sigma[FEDFUNDS,GDPC1]", "A", "sigma2"))
  expect_identical(ncol(picked), 3L + 1L + 10L + ncol(volatility_t$Y))
  expect_identical(picked[["A[FEDFUNDS,GDPC1.l2]"]], volatility_t$posterior$A[2, 3, ])
  expect_identical(names(picked)[15], "sigma2[1959 Q4]")
  # Without scalar parameters the default is the error covariance.
  expect_identical(names(as.data.frame(normal))[-(1:3)],
                   c("Sigma[GDPC1,GDPC1]", "Sigma[FEDFUNDS,GDPC1]", "Sigma[FEDFUNDS,FEDFUNDS]"))
  expect_error(as.data.frame(normal, parameters = "df"), "parameters the model does not have: \"df\"")
  expect_error(as.data.frame(normal, parameters = "Sigma[GDPC1,FEDFUNDS]"), "does not have")

  skip_if_not_installed("coda")
  draws <- posterior::as_draws_array(volatility_t)
  expect_identical(dim(draws), c(60L, 1L, 10L + 3L + 6L))
  expect_identical(posterior::variables(draws)[c(1, 11, 14)],
                   c("A[GDPC1,GDPC1.l1]", "Sigma[GDPC1,GDPC1]", "df"))
  expect_identical(as.vector(draws[, , "df"]), as.vector(volatility_t$posterior$df))
  chains <- coda::as.mcmc.list(volatility_t, parameters = "scalars")
  expect_identical(coda::nchain(chains), 1L)
  expect_identical(coda::varnames(chains), c("df", "rho", "omega", "sigma2v", "sigma2_omega", "s_"))
  expect_equal(stats::start(chains), 51)
})

test_that("plot methods draw every panel and restore the graphical parameters", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  before <- graphics::par(c("mfrow", "mar"))
  calls <- list(
    quote(plot(volatility_t)),
    quote(plot(normal)),
    quote(plot(volatility_t, type = "trace", parameters = c("df", "A[GDPC1,GDPC1.l1]"),
               col = "red")),
    quote(plot(impulse_responses(normal, horizon = 4), probability = c(0.5, 0.9))),
    quote(plot(variance_decomposition(normal, horizon = 4), variables = "FEDFUNDS")),
    quote(plot(historical_decomposition(normal))),
    quote(plot(predict(normal, horizon = 2))))
  for (call in calls) {
    expect_invisible(eval(call))
    expect_identical(graphics::par(c("mfrow", "mar")), before, label = deparse(call))
  }
  expect_error(plot(normal, type = "volatility"), "not available for this model")
})

test_that("every plot draws forty variables: one page by default, several when asked", {
  y <- forty_series()
  fit <- estimate_bvar(y, lags = 1, stochastic_volatility = FALSE, student_t = FALSE,
                       draws = 20, show_progress = FALSE)
  evaluation <- evaluate_forecasts(y, origins = 2, horizon = 2, lags = 1, draws = 20,
                                   stochastic_volatility = FALSE, student_t = FALSE)
  ir <- impulse_responses(fit, horizon = 2)
  # Numbered files keep every page.
  pages <- file.path(tempfile("pages"), "page%03d.png")
  dir.create(dirname(pages))
  grDevices::png(pages)
  on.exit(unlink(dirname(pages), recursive = TRUE))
  on.exit(grDevices::dev.off(), add = TRUE, after = FALSE)
  before <- graphics::par(c("mfrow", "mar", "oma", "cex"))
  calls <- list(
    quote(plot(fit)),
    quote(plot(predict(fit, horizon = 2))),
    quote(plot(ir)),
    quote(plot(variance_decomposition(fit, horizon = 2))),
    quote(plot(historical_decomposition(fit))),
    quote(plot(evaluation)),
    quote(plot(compare_forecasts(a = evaluation, b = evaluation))))
  for (call in calls) {
    messages <- capture_messages(expect_invisible(eval(call)))
    expect_match(paste(messages, collapse = ""), "Showing the first \\d+ of 40",
                 label = deparse(call))
    expect_identical(graphics::par(c("mfrow", "mar", "oma", "cex")), before,
                     label = deparse(call))
  }
  expect_message(plot(variance_decomposition(fit, horizon = 2), variables = "GDPC1"),
                 "Colouring the 7 of 40 shocks with the largest shares")
  drawn <- length(list.files(dirname(pages)))
  # All forty fan charts and all responses to one shock: several pages each.
  plot(predict(fit, horizon = 2), variables = colnames(y))
  plot(ir, shock = "FEDFUNDS", response = colnames(y))
  expect_gt(length(list.files(dirname(pages))) - drawn, 4)
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    expect_message(p <- ggplot2::autoplot(predict(fit, horizon = 2)), "first 12 of 40")
    expect_length(levels(ggplot2::ggplot_build(p)$layout$layout$variable), 12)
  }
})

test_that("fits without the paths, of several chains, give the same results or a clear error", {
  data <- us_macro[, c("GDPC1", "FEDFUNDS")]
  for (centred in c(FALSE, TRUE)) {
    label <- if (centred) "centred" else "non-centred"
    fits <- lapply(c(full = TRUE, lean = FALSE), function(keep_paths) {
      set.seed(8)
      estimate_bvar(data, lags = 1, draws = 30, burn_in = 10, chains = 2, centred = centred,
                    keep_paths = keep_paths, show_progress = FALSE)
    })
    full <- fits$full
    lean <- fits$lean
    expect_null(lean$posterior$sigma2)
    for (key in c("A", "Sigma", "df", "last_h", "mean_sigma2")) {
      expect_identical(lean$posterior[[key]], full$posterior[[key]], label = paste(label, key))
    }
    expect_equal(full$posterior$mean_sigma2, colMeans(full$posterior$sigma2), label = label)
    # The volatility level of the shocks from the kept mean and last h.
    for (volatility in c("mean", "last")) {
      expect_equal(impulse_responses(lean, 2, volatility = volatility)$responses,
                   impulse_responses(full, 2, volatility = volatility)$responses,
                   label = paste(label, volatility))
    }
  }
  # The same draws up to rounding; the folded R-hat ranks |x - median|, where
  # the two middle draws tie exactly and rounding breaks the tie either way.
  covariance <- lapply(list(lean = lean, full = full), function(fit) summary(fit)$covariance)
  expect_equal(covariance$lean[names(covariance$lean) != "rhat"],
               covariance$full[names(covariance$full) != "rhat"])
  expect_equal(covariance$lean$rhat, covariance$full$rhat, tolerance = 0.01)
  expect_null(summary(lean)$volatility)
  expect_output(print(summary(lean)), "paths were not kept")
  expect_identical(variance_decomposition(lean, 2)$share_draws,
                   variance_decomposition(full, 2)$share_draws)
  expect_identical(historical_decomposition(lean)$contributions,
                   historical_decomposition(full)$contributions)
  expect_identical(as.data.frame(lean), as.data.frame(full))
  expect_identical(residuals(lean, type = "draws"), residuals(full, type = "draws"))
  expect_identical(fitted(lean, type = "quantiles"), fitted(full, type = "quantiles"))
  local_png_device()
  expect_invisible(plot(lean))

  needs_paths <- list(quote(fitted(lean, type = "predictive")),
                      quote(plot(lean, type = "volatility")),
                      quote(as.data.frame(lean, parameters = "lambda[1960 Q1]")))
  for (call in needs_paths) {
    expect_error(eval(call), "must keep the volatility and latent scale paths.*`keep_paths = TRUE`",
                 label = deparse(call))
  }
  expect_identical(fitted(lean), fitted(full))
})
