#ifndef QUEND_DRAWS_STUDENT_T_H
#define QUEND_DRAWS_STUDENT_T_H

#include <RcppArmadillo.h>

namespace quend {

// Latent scales of Student-t errors from their full conditional:
// lambda_t = (nu - 2 + N u_t) / chi2(nu + N), all T from one chi-square fill,
// where N u_t is the quadratic form of observation t's residual in
// (sigma2_t Sigma)^-1.  Updates nothing (u is read only).
// Random numbers: exactly one uniform (the engine seed) when nu + N > 0, else
// none (the scales are then NaN).
arma::vec sample_lambda(double& nu, arma::vec& u, const int N);

// Log of the unnormalised full conditional of the degrees of freedom nu given
// the latent scales: sum of log IG(nu/2, (nu-2)/2) densities plus the log of
// the prior (nu - 1)^-2 on nu > 2.  Draws nothing.
double log_kernel_df(const double& nu, const arma::vec& lambda);

// One adaptive Metropolis-Hastings step for nu with a normal proposal
// truncated to (2, Inf).  Updates nu and adaptive_scale in place and returns
// them as ("aux_df", "adaptive_scale").  The scale adapts only for s >= 2,
// toward the acceptance rate adaptation(0) with step s^-adaptation(1).
// Random numbers: the truncated normal proposal (RcppTN), then one uniform.
Rcpp::List sample_df(double& nu, double& adaptive_scale, const arma::vec& lambda,
                     const int& s, const arma::vec& adaptation);

}  // namespace quend

#endif
