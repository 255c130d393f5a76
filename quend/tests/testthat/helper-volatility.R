# Fixtures and dense reference sweeps for the volatility samplers.

# Ten-component normal mixture for log chi-square(1), i.e. for log(z^2) with z
# standard normal (Omori, Chib, Shephard and Nakajima, 2007, Table 1): rows are
# weights, means and variances.  Its mean is -1.2704 and its variance 4.93.
log_chi2_mixture <- rbind(
  c(0.00609, 0.04775, 0.13057, 0.20674, 0.22715, 0.18842, 0.12047, 0.05591,
    0.01575, 0.00115),
  c(1.92677, 1.34744, 0.73504, 0.02266, -0.85173, -1.97278, -3.46788,
    -5.55246, -8.68384, -14.65000),
  c(0.11265, 0.17788, 0.26768, 0.40611, 0.62699, 0.98583, 1.57469, 2.54498,
    4.16591, 7.33342))

# The same for the average of 5 log chi-square(1) variables (mean -1.2704,
# variance 0.987), fitted by EM to 100,000 simulated averages.
mean5_log_chi2_mixture <- rbind(
  c(0.0863, 0.10119, 0.10156, 0.10135, 0.09915, 0.09764, 0.09529, 0.10617,
    0.12458, 0.08677),
  c(0.0978, -0.26557, -0.56861, -0.79883, -1.03569, -1.27974, -1.54764,
    -1.95618, -2.44756, -2.60904),
  c(0.13827, 0.10501, 0.09281, 0.09491, 0.10083, 0.09593, 0.10734, 0.13572,
    0.35154, 1.45806))

# A centred AR(1) log-volatility path started from N(0, sigma2v), as the
# samplers' prior has it.
simulate_log_volatility <- function(T, rho, sigma2v) {
  e <- rnorm(T, sd = sqrt(sigma2v))
  as.vector(stats::filter(e, rho, method = "recursive"))
}

# The samplers' observations for N variables sharing the log-volatility h:
# u_t = h_t + the average over N of log(z_it^2 + 1e-9).
simulate_volatility_data <- function(h, N = 1) {
  h + colMeans(matrix(log(rnorm(N * length(h))^2 + 1e-9), N))
}

# A six-period problem, small enough for the dense T x T references.
small_volatility_problem <- function() {
  set.seed(3)
  h <- simulate_log_volatility(6, 0.9, 0.2)
  list(h = h, u = simulate_volatility_data(h), prior = list(sv_a = 1, sv_s = 0.1))
}

volatility_call <- function(sampler, state, u, prior, aux_mix, sample_s_ = TRUE,
                            trace = FALSE) {
  args <- list(state$h, state$rho, state$omega, state$sigma2v, state$sigma2_omega,
               state$s_, numeric(length(state$h)), u, prior, aux_mix, sample_s_)
  if (sampler == "nc") {
    do.call(.Call, c(list(quend:::`_quend_svar_nc1`), args, list(trace)))
  } else {
    do.call(.Call, c(list(quend:::`_quend_svar_ce1`), args))
  }
}

# The precision H'H of an AR(1) path, H the T x T identity with -rho below the
# diagonal, formed densely.
dense_ar1_precision <- function(T, rho) {
  H <- diag(T)
  H[cbind(2:T, 1:(T - 1))] <- -rho
  crossprod(H)
}

# One standard normal as Armadillo's scalar draw makes it: the polar method on
# two uniforms per attempt, first value kept.
polar_normal <- function() {
  repeat {
    t1 <- 2 * runif(1) - 1
    t2 <- 2 * runif(1) - 1
    w <- t1^2 + t2^2
    if (w < 1) return(t1 * sqrt(-2 * log(w) / w))
  }
}

draw_indicators <- function(residual, aux_mix) {
  p <- .Call(quend:::`_quend_find_mixture_indicator_cdf`, residual, aux_mix)
  S <- as.vector(felmor::inverse_transform_sampling(p, length(residual)))
  list(S = S, mean = aux_mix[2, S + 1], precision = 1 / aux_mix[3, S + 1])
}

# rho | path with innovation variance `innovation_variance`, flat prior on
# (-1, 1): a normal truncated to (-1, 1), drawn by RcppTN; from the prior for a
# flat path; by rejection from uniform proposals when the conditional is
# nearly flat on the interval.
draw_rho <- function(h, innovation_variance) {
  x <- h[-length(h)]
  y <- h[-1]
  if (!(sum(x^2) > 0)) return(runif(1, -1, 1))
  variance <- innovation_variance / sum(x^2)
  mean <- sum(x * y) / sum(x^2)
  if (2 * (abs(mean) + 1) <= variance) {
    nearest <- min(1, max(-1, mean))
    repeat {
      rho <- runif(1, -1, 1)
      if (log(runif(1)) < ((nearest - mean)^2 - (rho - mean)^2) / (2 * variance)) return(rho)
    }
  }
  RcppTN::rtn(mean, sqrt(variance), -1, 1)
}

# One non-centred sweep in R with dense T x T matrices, taking the same draws
# from R's generator in the same order.  The only value it cannot make itself
# is the chi-square behind s_ (a C++ engine seeded by one uniform): it uses
# up that uniform and takes s_ from `drawn`, the sweep under test.
dense_sweep_nc <- function(state, u, prior, aux_mix, sample_s_, drawn) {
  T <- length(u)
  h <- state$h
  ind <- draw_indicators(u - state$omega * h, aux_mix)
  s_ <- state$s_
  if (sample_s_) {
    runif(1)
    s_ <- drawn$aux_s_
  }
  sigma2_omega <- felmor::do_rgig1(prior$sv_a - 0.5, state$omega^2, 2 / s_)
  rho <- draw_rho(h, 1)
  Q <- dense_ar1_precision(T, rho)
  V <- 1 / (sum(ind$precision * h^2) + 1 / sigma2_omega)
  B <- sum(h * ind$precision * (u - ind$mean))
  omega_tilde <- B * V + sqrt(V) * polar_normal()
  D <- diag(ind$precision)
  P <- Q + omega_tilde^2 * D
  b <- omega_tilde * D %*% (u - ind$mean)
  h_tilde <- felmor::precision_sampler_ar1(diag(P), P[2, 1], b)
  h_centred <- omega_tilde * as.vector(h_tilde)
  sigma2v <- felmor::do_rgig1(-0.5 * (T - 1), drop(h_centred %*% Q %*% h_centred),
                              1 / sigma2_omega)
  omega <- if (runif(1) < 0.5) -sqrt(sigma2v) else sqrt(sigma2v)
  h <- h_centred / omega
  list(aux_h = matrix(h), aux_rho = draw_rho(h, 1),
       aux_omega = omega, aux_sigma2v = sigma2v, aux_sigma2_omega = sigma2_omega,
       aux_s_ = s_, aux_S = matrix(as.numeric(ind$S)))
}

# One centred sweep in R with dense matrices, in the same draw order.  The
# only value it cannot make itself is the chi-square behind s_: it uses up
# that uniform and takes s_ from `drawn`.
dense_sweep_ce <- function(state, u, prior, aux_mix, sample_s_, drawn) {
  T <- length(u)
  h <- state$h
  ind <- draw_indicators(u - h, aux_mix)
  P <- dense_ar1_precision(T, state$rho) / state$sigma2v + diag(ind$precision)
  b <- ind$precision * (u - ind$mean)
  h <- as.vector(felmor::precision_sampler_ar1(diag(P), P[2, 1], b))
  s_ <- state$s_
  if (sample_s_) {
    runif(1)
    s_ <- drawn$aux_s_
  }
  sigma2_omega <- felmor::do_rgig1(prior$sv_a - 0.5, state$sigma2v, 2 / s_)
  rho <- draw_rho(h, state$sigma2v)
  Q <- dense_ar1_precision(T, rho)
  sigma2v <- felmor::do_rgig1(-0.5 * (T - 1), drop(h %*% Q %*% h), 1 / sigma2_omega)
  list(aux_h = matrix(h), aux_rho = rho, aux_omega = sqrt(sigma2v),
       aux_sigma2v = sigma2v, aux_sigma2_omega = sigma2_omega,
       aux_s_ = s_, aux_S = matrix(as.numeric(ind$S)))
}
