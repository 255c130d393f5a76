#ifndef QUEND_DRAWS_STUDENT_T_H
#define QUEND_DRAWS_STUDENT_T_H

#include <RcppArmadillo.h>

#include "draws/scale_moves.h"

namespace quend {

// Latent scales of Student-t errors from their full conditional:
// lambda_t = (nu - 2 + N u_t) / chi2(nu + N), all T from one chi-square fill,
// where N u_t is the quadratic form of observation t's residual in
// (sigma2_t Sigma)^-1.  Updates nothing (u is read only).
// Random numbers: exactly one uniform (the engine seed) when nu + N > 0, else
// none (the scales are then NaN).
arma::vec sample_lambda(double& nu, arma::vec& u, const int N);

// Prior of the degrees of freedom: nu - 2 is Lomax (Pareto type II) with
// `shape` a and `scale` b, density (a / b) (1 + (nu - 2) / b)^-(a + 1) on
// nu > 2.  The default a = b = 1 is the density (nu - 1)^-2; the prior median
// of nu is 2 + b (2^(1 / a) - 1).
struct df_prior {
  double shape = 1.0;
  double scale = 1.0;
};
double log_prior_df(double nu, const df_prior& prior);

// lgamma((nu + N) / 2) - lgamma(nu / 2), the normalising term of an
// N-variate Student-t density, as lgamma(N / 2) - lbeta(nu / 2, N / 2): the
// difference formed directly loses all its digits once nu / 2 is so large
// that the rounding of lgamma(nu / 2) exceeds it (nu near 1e16, where the
// log-gamma values are near 1e17), and the samplers of nu then accept
// moves on rounding noise.
double log_gamma_ratio(double nu, int N);

// Log of the unnormalised full conditional of the degrees of freedom nu given
// the latent scales: sum of log IG(nu/2, (nu-2)/2) densities plus the log
// prior density of nu (the default prior (nu - 1)^-2 unless given).  Draws
// nothing.
double log_kernel_df(const double& nu, const arma::vec& lambda);
double log_kernel_df_under_prior(double nu, const arma::vec& lambda, const df_prior& prior);

// The log density of nu given the quadratic forms q_t = e_t' (sigma2_t
// Sigma)^-1 e_t of N-variate errors, the latent scales integrated out: the
// sum of the log multivariate Student-t densities (terms with nu only) plus
// the log prior.  Draws nothing.
double log_kernel_df_marginal(double nu, const arma::vec& q, const int N,
                              const df_prior& prior);

// One adaptive Metropolis-Hastings step for nu with a normal proposal
// truncated to (2, Inf).  Updates nu and adaptive_scale in place and returns
// them as ("aux_df", "adaptive_scale").  The scale adapts only for s >= 2,
// toward the acceptance rate adaptation(0) with step s^-adaptation(1).
// sample_df targets nu given the latent scales lambda under the default
// prior.
// Random numbers: the truncated normal proposal (RcppTN), then one uniform.
Rcpp::List sample_df(double& nu, double& adaptive_scale, const arma::vec& lambda,
                     const int& s, const arma::vec& adaptation);

// The same step for nu together with the scale of Sigma, the latent scales
// integrated out: a proposal nu* comes with Sigma* = c Sigma,
// c = ((nu - 2) / nu) / ((nu* - 2) / nu*), which keeps the scale matrix
// ((nu - 2) / nu) Sigma of the Student-t errors, along which the data say
// little about nu; the acceptance ratio holds the Student-t likelihood of the
// quadratic forms q_t = e_t' (sigma2_t Sigma)^-1 e_t, the prior of nu, and the
// normal-inverse-Wishart prior of (A, c Sigma) with its Jacobian.  Updates nu
// and adaptive_scale and returns c (1 when the proposal is rejected), by
// which the caller multiplies Sigma and divides the quadratic forms; lambda is
// then drawn given the new nu.
// Random numbers: as sample_df.
double sample_df_with_scale(double& nu, double& adaptive_scale, const arma::vec& q,
                            const int N, const int s, const arma::vec& adaptation,
                            const df_prior& prior, const niw_scale_terms& scale_terms);

}  // namespace quend

#endif
