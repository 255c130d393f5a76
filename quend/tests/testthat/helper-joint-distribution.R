# Joint-distribution tests of the Gibbs samplers (Geweke, 2004, "Getting it
# right", JASA 99, 799-804).
#
# A sweep that leaves the posterior p(theta | Y) invariant also leaves the
# joint p(theta, Y) = p(theta) p(Y | theta) invariant when it alternates with
# fresh data drawn from p(Y | theta).  Two simulators of that joint:
#   marginal-conditional:  theta ~ p(theta), Y ~ p(Y | theta), independently;
#   successive-conditional: Y_m ~ p(Y | theta_m), then theta_{m+1} is one
#     sweep from theta_m given Y_m.
# Test functions g(theta, Y) must have the same mean under both.  The
# successive draws are scored as g(theta_{m+1}, Y_m), the draw beside the data
# it was conditioned on, so that the functions of both (the standardised
# residuals) see the posterior and not only the prior: a sweep that ignored
# the data would keep the prior marginal of theta and pass every function of
# theta alone.
#
# The successive-conditional draws come from many independent chains, each
# started from a prior draw: that start is already a draw from the joint, so
# every chain is stationary from its first sweep when the sampler is right,
# its mean is unbiased, and the spread of the chain means gives the standard
# error (batch means whose batches are independent) however slowly a chain
# mixes.  One long chain would need batches longer than its slowest
# excursions (nu near 2 under Student-t errors, rho near 1 with a large omega
# stay for hundreds of sweeps), which batch means cannot check; a few long
# chains would visit such regions too rarely for their spread to be known.
# Chains of 100 sweeps let a faulty sweep carry the chain well away from the
# prior (most faults show within a few sweeps) while giving hundreds of
# chains.
#
# A configuration is a list of four closures, `draw_parameters()`,
# `simulate_data(theta)`, `sweep(theta, data)` and `test_functions(theta,
# data)` (a named vector), built below for the whole sampler and for each block
# alone.  batch_means_se() comes from helper-stats.R.

# ---- The prior -----------------------------------------------------------

# Normal-inverse-Wishart prior of a VAR(1) with a constant: Sigma inverse-
# Wishart with nu0 degrees of freedom and a scale giving E(Sigma) = I (nu0 =
# N + 8 keeps four moments of Sigma, so that Sigma_11^2 has a variance);
# vec(A) | Sigma ~ N(0, V kron Sigma) with V = diag(0.02 for the lags, 1 for
# the constant), under which fewer than 1 in 10,000 drawn VARs is explosive.
# The data of an explosive VAR (|y_t| growing like 2^t) are a numerical
# matter, not a distributional one: past |y| ~ 1e8, X W X' + P is singular in
# double precision and sample_ASigma stops.
var_prior <- function(N, nu0 = N + 8, lag_variance = 0.02) {
  K <- N + 1L
  S <- diag(nu0 - N - 1, N)
  list(A = matrix(0, N, K), S = S, S_inverse = solve(S), nu = nu0,
       V = diag(c(rep(lag_variance, N), 1), K))
}

draw_niw <- function(prior) {
  Sigma <- solve(stats::rWishart(1, prior$nu, prior$S_inverse)[, , 1])
  Z <- matrix(stats::rnorm(length(prior$A)), nrow(prior$A))
  list(A = prior$A + crossprod(chol(Sigma), Z) %*% chol(prior$V), Sigma = Sigma)
}

# Degrees of freedom with density (nu - 1)^-2 on nu > 2, so that 1 / (nu - 1)
# is uniform; latent scales inverse-gamma with shape nu / 2 and scale
# (nu - 2) / 2.
draw_student_t <- function(T) {
  nu <- 1 + 1 / stats::runif(1)
  list(df = nu, lambda = (nu - 2) / stats::rchisq(T, nu))
}

# Common stochastic volatility: s_ ~ IG2(sv_s, 3), sigma2_omega ~ Gamma(sv_a,
# scale s_), omega ~ N(0, sigma2_omega), rho ~ U(-1, 1), a standardised AR(1)
# path htilde (first value N(0, 1), unit innovations), log sigma2_t = omega
# htilde_t.  The centred form holds h = omega htilde and omega = |omega|.
draw_volatility <- function(T, sv_a, sv_s, centred) {
  s_ <- sv_s / stats::rchisq(1, 3)
  sigma2_omega <- stats::rgamma(1, shape = sv_a, scale = s_)
  omega <- stats::rnorm(1, 0, sqrt(sigma2_omega))
  rho <- stats::runif(1, -1, 1)
  htilde <- as.vector(linear_recursion(matrix(stats::rnorm(T), 1L), rho))
  list(h = if (centred) omega * htilde else htilde, rho = rho,
       omega = if (centred) abs(omega) else omega, sigma2v = omega^2,
       sigma2_omega = sigma2_omega, s_ = s_)
}

# log sigma2_t of a volatility state in either form.
log_volatility <- function(state, centred) {
  h <- as.vector(state$h)
  if (centred) h else state$omega * h
}

# A hierarchical prior for the VAR(1) of N variables: the shrinkage lambda
# and the weights mu and delta of the sum-of-coefficients and initial-
# observation dummy observations (built from a fixed initial mean y0) are
# gamma with shape 4 and means 0.5, 1 and 1; given them, (A, Sigma) have the
# normal-inverse-Wishart prior with the dummies absorbed into V_M =
# diag(lambda^2 0.04 for the lags, 1 for the constant), S_M = (nu0 - N - 1) I
# and nu0 = N + 8.  The tight hyper-priors keep drawn VARs stable.  The
# sampler's random-walk proposal is fixed.
hierarchical_prior <- function(N, nu0 = N + 8, sampled = c(TRUE, TRUE, TRUE)) {
  K <- N + 1L
  shape <- c(4, 4, 4)
  scale <- c(0.125, 0.25, 0.25)
  unit <- c(rep(0.04, N), 0)
  fixed <- c(rep(0, N), 1)
  y0 <- seq(1, -0.5, length.out = N)
  S0 <- diag(nu0 - N - 1, N)
  base <- quend:::dummy_observations(y0, 1L, K, 1, 1)
  list(
    hierarchy = list(unit_variance = unit, fixed_variance = fixed, A = matrix(0, N, K), S = S0,
                     nu = nu0, dummy_Y = base$Y, dummy_X = base$X,
                     dummy_group = c(rep(1, N), 2), start = c(0.5, 1, 1),
                     sampled = sampled, hyper_shape = shape, hyper_scale = scale,
                     proposal = diag(0.5, sum(sampled)),
                     surrogate_mode = log(4 * scale)[sampled],
                     surrogate_precision = diag(4, sum(sampled))),
    draw = function() stats::rgamma(3, shape = shape, scale = scale),
    prior_at = function(theta) {
      p <- quend:::absorb_dummies(matrix(0, N, K), theta[1]^2 * unit + fixed, S0, nu0,
                                  quend:::dummy_observations(y0, 1L, K, theta[2], theta[3]))
      p$S_inverse <- solve(p$S)
      p
    })
}

# ---- The data ------------------------------------------------------------

# The columns y_t = B y_{t-1} + E_t from y_0 = 0, by doubling: after the step
# with offset k, y_t holds sum_{j < 2k} B^j E_{t-j}, so log2(T) matrix
# products replace T small ones.
linear_recursion <- function(E, B) {
  T <- ncol(E)
  k <- 1L
  while (k < T) {
    E[, (k + 1L):T] <- E[, (k + 1L):T] + B %*% E[, seq_len(T - k)]
    B <- B %*% B
    k <- 2L * k
  }
  E
}

# y_t = A (y_{t-1}', 1)' + e_t from y_0 = 0, e_t ~ N(0, scale_t Sigma).
simulate_var <- function(A, Sigma, scale) {
  N <- nrow(A)
  T <- length(scale)
  E <- crossprod(chol(Sigma), matrix(stats::rnorm(N * T), N)) * rep(sqrt(scale), each = N)
  Y <- linear_recursion(E + A[, N + 1L], A[, seq_len(N), drop = FALSE])
  list(Y = Y, X = rbind(cbind(0, Y[, -T, drop = FALSE]), 1))
}

# e_t' Sigma^-1 e_t for the residuals of A.
quadratic_forms <- function(A, Sigma, data) {
  colSums(backsolve(chol(Sigma), data$Y - A %*% data$X, transpose = TRUE)^2)
}

# ---- Test functions ------------------------------------------------------

# Entries of A (a lag of each equation, the constant) and Sigma for N = 2.
# The spread of Sigma[1,1] enters as (log Sigma[1,1])^2: Sigma[1,1] is
# inverse-gamma with shape 4.5 under the prior, so Sigma[1,1]^2 has a
# variance but no fifth moment, and its chain means are so skewed that their
# spread understates the standard error in most runs (z of -3.75 at one seed
# for a sampler whose draws agree with an earlier, passing build to 6e-8 over
# 200 iterations).
niw_functions <- function(A, Sigma) {
  c(`A[1,1]` = A[1, 1], `A[2,1]` = A[2, 1], `A[1,3]` = A[1, 3], `A[1,1]^2` = A[1, 1]^2,
    `Sigma[1,1]` = Sigma[1, 1], `Sigma[2,2]` = Sigma[2, 2], `Sigma[1,2]` = Sigma[1, 2],
    `(log Sigma[1,1])^2` = log(Sigma[1, 1])^2)
}

hyper_functions <- function(theta) {
  c(`log lambda` = log(theta[1]), `log mu` = log(theta[2]), `log delta` = log(theta[3]),
    `(log lambda)^2` = log(theta[1])^2)
}

t_functions <- function(df, lambda) {
  mean_log_lambda <- mean(log(lambda))
  c(`1/(nu-1)` = 1 / (df - 1), `1/(nu-1)^2` = 1 / (df - 1)^2,
    `mean log lambda` = mean_log_lambda, `(mean log lambda)^2` = mean_log_lambda^2)
}

# omega^2 and the mean log-volatility squared have infinite prior variance
# (s_ ~ IG2(., 3) has no second moment), so they enter through logarithms
# and absolute values.  mean htilde^2 = mean (log sigma2_t)^2 / omega^2 in
# both forms.  It and mean |log sigma2_t| have finite variance but long
# right tails (paths with rho near +-1, a large omega): a chain's mean over
# 100 sweeps is then skewed, and its spread across chains, which gives the
# standard error, is underestimated in most runs, so they enter through
# their logarithms too (in the same law, the non-centred and the centred
# chain at one seed gave standard errors of 0.17 and 0.06 for mean htilde^2).
volatility_functions <- function(log_sigma2, rho, sigma2v, sigma2_omega, s_) {
  c(rho = rho, `rho^2` = rho^2, `log omega^2` = log(sigma2v),
    `log sigma2_omega` = log(sigma2_omega), `log s_` = log(s_),
    `log mean htilde^2` = log(mean(log_sigma2^2) / sigma2v),
    `mean log sigma2` = mean(log_sigma2),
    `log mean |log sigma2|` = log(mean(abs(log_sigma2))))
}

# r_t = log(q_t / (N lambda_t sigma2_t)) is log(chi2(N) / N) under the model,
# independently of the parameters: a function of both the draw and the data.
# Beside a period of far larger volatility (log sigma2_t ranging over 70 and
# more, which the wide volatility prior draws now and then) a residual is
# lost to rounding when Y - A X cancels, and r is then noise of any size.  r
# is clipped to [-15, 5] (a bounded function, the same in both simulators, so
# still a valid test function; log(chi2(N) / N) lies outside with probability
# below 1e-3) so that such periods cannot dominate a mean.
fit_functions <- function(r) {
  r[r < -15] <- -15
  r[r > 5] <- 5
  c(`mean r` = sum(r) / length(r), `mean r^2` = sum(r^2) / length(r))
}

# ---- Configurations ------------------------------------------------------

# The whole sampler for N = 2 variables, one sweep per call of the native
# driver.  `volatility` is "none", "nc" (non-centred) or "ce" (centred);
# `mixture` is the table of the observation's measurement error that the
# driver is given, the shipped one by default.  `joint_rounds` (with
# Student-t errors and volatility) sets the rounds of the joint block per
# sweep, through the chunked sampler's entry point; NULL leaves the driver's
# choice (one round for so few regressors).  `coefficient_route` (1 or 2)
# forces the regression of the coefficient step through the K x K posterior
# precision or through the T x T system of the observations, likewise.
# `hierarchical` puts the prior of hierarchical_prior() in place of the fixed
# one, its hyper-parameters sampled in every sweep (also through the chunked
# entry point, which carries them in the state).
sampler_configuration <- function(errors = c("normal", "t"), volatility = c("none", "nc", "ce"),
                                  T = 40L, sv_a = 1, sv_s = 1,
                                  mixture = quend:::mixture_table(2L), joint_rounds = NULL,
                                  coefficient_route = NULL, hierarchical = FALSE,
                                  hyper_sampled = c(TRUE, TRUE, TRUE)) {
  N <- 2L
  errors <- match.arg(errors)
  volatility <- match.arg(volatility)
  normal_errors <- errors == "normal"
  homoskedastic <- volatility == "none"
  centred <- volatility == "ce"
  prior <- var_prior(N)
  sampler_prior <- list(A = prior$A, S = prior$S, nu = prior$nu, sv_a = sv_a, sv_s = sv_s)
  hyper <- if (hierarchical) hierarchical_prior(N, sampled = hyper_sampled)
  if (hierarchical) sampler_prior$hierarchy <- hyper$hierarchy
  driver <- quend:::`_quend_bvar_mgig_cpp`
  fixed_volatility <- list(h = numeric(T), rho = 0, omega = 0, sigma2v = 0, sigma2_omega = 1,
                           s_ = 1)
  log_scale_of <- function(theta) {
    if (homoskedastic) log(theta$lambda) else log(theta$lambda) + log_volatility(theta, centred)
  }
  list(
    draw_parameters = function() {
      hyperparameters <- if (hierarchical) hyper$draw()
      if (hierarchical) prior <- hyper$prior_at(hyperparameters)
      c(draw_niw(prior), list(V = prior$V, S = numeric(T)),
        if (hierarchical) list(hyperparameters = hyperparameters),
        if (homoskedastic) fixed_volatility else draw_volatility(T, sv_a, sv_s, centred),
        if (normal_errors) list(df = 10, lambda = rep(1, T)) else draw_student_t(T))
    },
    simulate_data = function(theta) simulate_var(theta$A, theta$Sigma, exp(log_scale_of(theta))),
    sweep = function(theta, data) {
      if (is.null(joint_rounds) && is.null(coefficient_route) && !hierarchical) {
        return(.Call(driver, 1L, data$Y, data$X, sampler_prior, theta, mixture, homoskedastic,
                     centred, normal_errors, 1L, FALSE)$last_draw)
      }
      options <- c(list(homoskedastic = homoskedastic, centred = centred,
                        normal_errors = normal_errors, thin = 1L, keep_paths = FALSE,
                        first_iteration = 0L, adaptive_scale = NaN),
                   if (!is.null(joint_rounds)) list(joint_rounds = as.integer(joint_rounds)),
                   if (!is.null(coefficient_route)) {
                     list(coefficient_route = as.integer(coefficient_route))
                   })
      state <- .Call(quend:::`_quend_sample_posterior`, 1L, data$Y, data$X, sampler_prior, theta,
                     mixture, options)$last_draw
      if (!hierarchical) state$V <- theta$V
      state
    },
    test_functions = function(theta, data) {
      r <- log(quadratic_forms(theta$A, theta$Sigma, data) / N) - log_scale_of(theta)
      c(if (hierarchical) hyper_functions(theta$hyperparameters),
        niw_functions(theta$A, theta$Sigma),
        if (!normal_errors) t_functions(theta$df, theta$lambda),
        if (!homoskedastic) {
          volatility_functions(log_volatility(theta, centred), theta$rho, theta$sigma2v,
                               theta$sigma2_omega, theta$s_)
        },
        fit_functions(r))
    }
  )
}

# (A, Sigma) alone from quend::sample_ASigma with the observation weights
# 1 / (lambda_t sigma2_t) fixed at a known heteroskedastic pattern, N = 2;
# with `route` (1 or 2) from the package's draw through that route instead.
niw_block_configuration <- function(T = 40L, route = NULL) {
  N <- 2L
  prior <- var_prior(N)
  P <- solve(prior$V)
  scale <- exp(1.5 * sin(2 * pi * seq_len(T) / T))
  weights <- 1 / scale
  list(
    draw_parameters = function() draw_niw(prior),
    simulate_data = function(theta) simulate_var(theta$A, theta$Sigma, scale),
    sweep = function(theta, data) {
      if (!is.null(route)) {
        draw <- .Call(quend:::`_quend_sample_niw_posterior`, 1L, data$Y, data$X, P, weights,
                      prior, as.integer(route))
        return(list(A = draw$A[, , 1], Sigma = draw$Sigma[, , 1]))
      }
      draw <- quend::sample_ASigma(data$Y, data$X, P, weights, prior)
      list(A = draw[[1]], Sigma = draw[[2]])
    },
    test_functions = function(theta, data) {
      r <- log(quadratic_forms(theta$A, theta$Sigma, data) / (N * scale))
      c(niw_functions(theta$A, theta$Sigma), fit_functions(r))
    }
  )
}

# (nu, lambda) alone: the degrees-of-freedom step (no adaptation, a fixed
# proposal scale) then the latent scales.  With A, Sigma and sigma2 fixed the
# data reach the block only through u_t = q_t / (N sigma2_t), which is
# lambda_t chi2(N) / N, so that is what is simulated.
t_block_configuration <- function(N = 2L, T = 40L, proposal_scale = 1.5) {
  list(
    draw_parameters = function() draw_student_t(T),
    simulate_data = function(theta) list(u = theta$lambda * stats::rchisq(T, N) / N),
    sweep = function(theta, data) {
      df <- quend::sample_df(theta$df, proposal_scale, theta$lambda, 0L)$aux_df
      list(df = df, lambda = quend::sample_lambda(df, data$u, N))
    },
    test_functions = function(theta, data) {
      c(t_functions(theta$df, theta$lambda), fit_functions(log(data$u / theta$lambda)))
    }
  )
}

# The volatility block alone (quend::svar_nc1 or quend::svar_ce1) with A,
# Sigma and lambda fixed: the data are the observations u_t = log sigma2_t +
# e_t.  e_t is drawn from the mixture table itself, the model the block
# samples, so that the test is exact whatever the table; whether the table
# fits the driver's observation is for the whole-sampler configurations.
volatility_block_configuration <- function(form = c("nc", "ce"), T = 40L, sv_a = 1, sv_s = 1,
                                           mixture = quend:::mixture_table(1L)) {
  form <- match.arg(form)
  centred <- form == "ce"
  block <- if (centred) quend::svar_ce1 else quend::svar_nc1
  prior <- list(sv_a = sv_a, sv_s = sv_s)
  component_sd <- sqrt(mixture[3, ])
  list(
    draw_parameters = function() draw_volatility(T, sv_a, sv_s, centred),
    simulate_data = function(theta) {
      component <- sample.int(ncol(mixture), T, replace = TRUE, prob = mixture[1, ])
      error <- stats::rnorm(T, mixture[2, component], component_sd[component])
      list(u = log_volatility(theta, centred) + error)
    },
    sweep = function(theta, data) {
      state <- block(theta, data$u, prior, mixture)
      names(state) <- sub("^aux_", "", names(state))
      state
    },
    test_functions = function(theta, data) {
      log_sigma2 <- log_volatility(theta, centred)
      c(volatility_functions(log_sigma2, theta$rho, theta$sigma2v, theta$sigma2_omega,
                             theta$s_),
        fit_functions(data$u - log_sigma2))
    }
  )
}

# ---- The simulators and their comparison ---------------------------------

# Matrix of test-function values, one row per iteration.
collect_test_functions <- function(iterations, next_values) {
  first <- next_values()
  values <- matrix(NA_real_, iterations, length(first), dimnames = list(NULL, names(first)))
  values[1, ] <- first
  for (m in seq_len(iterations)[-1]) values[m, ] <- next_values()
  values
}

simulate_marginal_conditional <- function(configuration, iterations) {
  collect_test_functions(iterations, function() {
    theta <- configuration$draw_parameters()
    configuration$test_functions(theta, configuration$simulate_data(theta))
  })
}

# Independent chains of `chain_length` sweeps each, one after the other in the
# rows.  A sweep that stops with an error stops the simulation, unless
# `keep_going`: the chain is then replaced by a fresh one and the error
# message kept in the attribute "errors".  Replacing it leaves out the states
# where the sampler breaks, so a run with errors has failed whatever its
# table says.
simulate_successive_conditional <- function(configuration, iterations, chain_length,
                                            keep_going = FALSE) {
  stopifnot(iterations %% chain_length == 0)
  run_chain <- function() {
    theta <- configuration$draw_parameters()
    collect_test_functions(chain_length, function() {
      data <- configuration$simulate_data(theta)
      theta <<- configuration$sweep(theta, data)
      configuration$test_functions(theta, data)
    })
  }
  n_chains <- iterations %/% chain_length
  errors <- character(0)
  chains <- lapply(seq_len(n_chains), function(chain) {
    repeat {
      if (!keep_going) return(run_chain())
      values <- tryCatch(run_chain(), error = function(e) e)
      if (!inherits(values, "error")) return(values)
      errors <<- c(errors, conditionMessage(values))
      if (length(errors) > n_chains) {
        stop("more chains stopped with an error than were asked for: ", conditionMessage(values))
      }
    }
  })
  structure(do.call(rbind, chains), errors = errors)
}

# Per test function: both means, z = their difference over its standard error
# (independent draws for the marginal-conditional mean, the means of the
# `chains` chains for the successive-conditional one) and PASS when |z| stays
# below the two-sided critical value at `level` with a Bonferroni correction
# over the functions.  The critical value is Student's t with chains - 1
# degrees of freedom, as the standard error is itself estimated from `chains`
# values.
compare_simulators <- function(marginal, successive, chains, level = 0.01) {
  mean_mc <- colMeans(marginal)
  mean_sc <- colMeans(successive)
  se_mc <- apply(marginal, 2, stats::sd) / sqrt(nrow(marginal))
  se_sc <- apply(successive, 2, batch_means_se, batches = chains)
  z <- (mean_sc - mean_mc) / sqrt(se_mc^2 + se_sc^2)
  critical <- stats::qt(1 - level / (2 * length(z)), df = chains - 1)
  data.frame(test_function = names(z), mean_mc = mean_mc, mean_sc = mean_sc, z = z,
             result = ifelse(is.finite(z) & abs(z) < critical, "PASS", "FAIL"),
             row.names = NULL, stringsAsFactors = FALSE)
}

run_joint_distribution <- function(configuration, iterations, seed = 1, chain_length = 100,
                                   level = 0.01, keep_going = FALSE) {
  set.seed(seed)
  started <- proc.time()[["elapsed"]]
  marginal <- simulate_marginal_conditional(configuration, iterations)
  successive <- simulate_successive_conditional(configuration, iterations, chain_length,
                                                keep_going)
  chains <- iterations %/% chain_length
  list(table = compare_simulators(marginal, successive, chains, level),
       errors = attr(successive, "errors"), iterations = iterations,
       seconds = proc.time()[["elapsed"]] - started)
}

format_joint_distribution <- function(table) {
  shown <- table
  shown$mean_mc <- signif(shown$mean_mc, 5)
  shown$mean_sc <- signif(shown$mean_sc, 5)
  shown$z <- round(shown$z, 2)
  paste(utils::capture.output(print(shown, row.names = FALSE)), collapse = "\n")
}

expect_joint_distribution <- function(result, label) {
  failed <- result$table$result != "PASS"
  testthat::expect(
    !any(failed),
    sprintf("%s: %d of %d test functions differ between the simulators\n%s", label,
            sum(failed), length(failed), format_joint_distribution(result$table[failed, ])))
  invisible(result)
}
