// Moves along the directions in which the likelihood is flat.  The data
// identify only the product lambda_t sigma2_t Sigma: the overall scale of the
// errors can sit in Sigma, in the level of the log-volatility path or in the
// latent scales, and a Gibbs sampler that updates them one at a time drifts
// along those ridges slowly.  Each move draws a common rescaling from its
// conditional distribution along the ridge (a generalised Gibbs step in the
// sense of Liu and Sabatti, 2000): Sigma -> c Sigma with sigma2_t -> sigma2_t / c
// (the volatility level) or with lambda_t -> lambda_t / c (the latent scales),
// leaving every lambda_t sigma2_t Sigma, and so the likelihood, unchanged.
#ifndef QUEND_DRAWS_SCALE_MOVES_H
#define QUEND_DRAWS_SCALE_MOVES_H

#include <RcppArmadillo.h>

#include "draws/niw.h"

namespace quend {

// The normal-inverse-Wishart prior density of (A, c Sigma) as a function of
// c, the Jacobian c^(N (N + 1) / 2) of Sigma -> c Sigma included:
// c^-exponent exp(-kappa / (2 c)) with exponent = N (nu0 + K) / 2 and
// kappa = tr(Sigma^-1 (S + (A - A0) P (A - A0)')), P the prior column
// precision, from the prior's part of Sigma's scale given A (see
// coefficient_scale): kappa = |L^-1 root|^2, one N x N triangular solve.  L
// is the lower Cholesky factor of Sigma.  Draws nothing.
struct niw_scale_terms {
  double exponent;
  double kappa;
};
niw_scale_terms niw_scale_statistics(const coefficient_scale& prior_part, const arma::mat& L);

// The volatility level against Sigma: a shift a of the log-volatility path x
// (x -> x - a, Sigma -> exp(a) Sigma), where x has the AR(1) prior with
// coefficient rho and innovation variance sigma2v (x_0 ~ N(0, sigma2v)).
// The conditional of a is log-concave, proportional to
// exp(-exponent a - (kappa / 2) exp(-a) - (a^2 1'Q1 - 2 a 1'Qx) / (2 sigma2v)).
// Returns a draw from one independence Metropolis-Hastings step started at
// a = 0, with a Student-t proposal (5 degrees of freedom) centred at the mode
// and scaled by the curvature there; 0 when rejected.
// Random numbers: one t draw (R's rt: a normal and a chi-square), one uniform.
double draw_volatility_level_shift(const niw_scale_terms& terms, const arma::vec& x,
                                   double rho, double sigma2v);

// The latent scales against Sigma: a factor c (lambda -> lambda / c,
// Sigma -> c Sigma) drawn exactly from its conditional
// GIG(T nu / 2 - exponent, kappa, (nu - 2) sum 1 / lambda_t), the inverse
// gamma prior of the lambda_t with shape nu / 2 and scale (nu - 2) / 2 taken
// into account.
// With an index T nu / 2 - exponent above 1e12 (nu of the order of 1e10,
// where the conditional's relative spread is under 1e-6 and the generator
// near its limits) returns 1 and draws nothing.
// Random numbers: those of felmor's GIG generator.
double draw_latent_scale_factor(const niw_scale_terms& terms, const arma::vec& lambda,
                                double nu);

// The split of each period's scale between its latent scale and its
// volatility: for t = 0, 1, ... in turn, lambda_t -> lambda_t e^s and
// x_t -> x_t - s (x the centred log-volatility path, AR(1) with coefficient
// rho and innovation variance sigma2v), which leaves lambda_t sigma2_t and the
// likelihood unchanged.  The conditional of s, from the inverse gamma prior of
// lambda_t and the normal density of x_t given its neighbours, is log-concave;
// each s comes from one independence Metropolis-Hastings step as in the level
// shift.  Updates lambda and x in place.
// Random numbers: a t draw and a uniform per period, in time order.
void split_scales_and_volatility(arma::vec& lambda, arma::vec& x, double rho, double sigma2v,
                                 double nu);

}  // namespace quend

#endif
