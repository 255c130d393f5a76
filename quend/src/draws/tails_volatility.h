// The volatility and the Student-t tails as one block, with the latent
// scales integrated out.
//
// Given A and Sigma the data reach the block through the quadratic forms
// q_t = e_t' Sigma^-1 e_t.  With lambda_t ~ IG(nu / 2, (nu - 2) / 2)
// integrated out, q_t given the centred log-volatility x_t = log sigma2_t
// has the density of an N-variate Student-t quadratic form:
//   log p(q_t | x_t, nu) = lgamma((nu + N) / 2) - lgamma(nu / 2)
//       - (N / 2) log(nu - 2) - (N / 2) x_t
//       - ((nu + N) / 2) log(1 + q_t exp(-x_t) / (nu - 2)) + const,
// log-concave in x_t.  Heavy tails and rough volatility explain the same
// outliers, so a sampler that updates the path given the latent scales, and
// nu given the path, crawls along that ridge.  Here (rho, sigma2v, nu) and
// the path x move together, and with them the scale of Sigma (which trades
// against the level of the path): theta = (atanh rho, log sigma2v,
// log(nu - 2), log scale of Sigma) takes a random-walk step, and the path is proposed from the Gaussian
// (Laplace) approximation of p(x | q, theta) at the proposed theta, a
// tridiagonal precision found by Newton's method.  The Metropolis-Hastings
// ratio of the joint proposal makes the step exact for the model (the exact
// Student-t likelihood, not the mixture approximation of the volatility
// sweeps); when the approximation is good the step moves theta as if the
// path were integrated out.
//
// Priors, as in the volatility sweeps and the degrees-of-freedom step: x_0 ~
// N(0, sigma2v), x_t = rho x_{t-1} + N(0, sigma2v); rho flat on (-1, 1);
// sigma2v = omega^2 with omega ~ N(0, sigma2_omega); nu - 2 Lomax (df_prior).
#ifndef QUEND_DRAWS_TAILS_VOLATILITY_H
#define QUEND_DRAWS_TAILS_VOLATILITY_H

#include <RcppArmadillo.h>

#include "draws/scale_moves.h"
#include "draws/student_t.h"

namespace quend {

// The random-walk proposal of theta and its adaptation: the running mean and
// covariance of theta (Haario, Saksman and Tamminen, 2001) and a log scale
// steered toward an acceptance rate of 0.3, with weights decaying as
// (n + 10)^-0.6 in the number n of iterations adapted.  Held across calls as
// a numeric vector (as_vector / from_vector); an empty or non-finite vector
// gives the initial proposal.
struct joint_proposal {
  arma::vec mean;
  arma::mat covariance;
  double log_scale;
  double adapted;
};
joint_proposal initial_joint_proposal();
arma::vec joint_proposal_as_vector(const joint_proposal& proposal);
joint_proposal joint_proposal_from_vector(const arma::vec& values);

// The Laplace approximation of p(x | q, theta): the mode of the log-concave
// conditional by Newton's method from a start that depends on q only (so the
// approximation is a function of theta and q, as the Metropolis-Hastings
// ratio requires), the bidiagonal Cholesky factor of the precision at the
// mode and the sum of its log diagonal.  Draws nothing.
struct path_approximation {
  arma::vec mode;
  arma::vec factor_diagonal, factor_subdiagonal;  // P = L L', L lower bidiagonal
  double log_determinant_half;                    // sum log diag(L)
};
path_approximation approximate_path(const arma::vec& q, int N, double rho, double sigma2v,
                                    double nu);

// log p(x, theta | q, sigma2_omega) up to a constant, on the unconstrained
// scale of theta (Jacobians included).  Draws nothing.
double log_joint_density(const arma::vec& x, const arma::vec& q, int N, double rho,
                         double sigma2v, double nu, double sigma2_omega,
                         const df_prior& nu_prior);

// `steps` joint Metropolis-Hastings updates of (x, rho, sigma2v, nu) and the
// scale of Sigma, then one update of x alone from the approximation at the
// current theta.  The scale of Sigma enters theta as its log, starting at
// `sigma_position` (any fixed function of Sigma, e.g. log |Sigma| / N);
// `scale_terms` are the prior terms of Sigma -> c Sigma for the current A and
// Sigma (draws/scale_moves.h) and q the quadratic forms e_t' Sigma^-1 e_t.
// Updates x (the centred path, length T), rho, sigma2v and nu in place, and
// with `adapt` the proposal (after the updates, from this call's draws and
// acceptance rates).  Returns the number of accepted updates and the factor c
// by which the caller multiplies Sigma (and divides q).
// Random numbers: per joint update four normals (theta), T normals (x) and
// one uniform, in that order; then T normals and one uniform.
struct joint_update {
  int accepted;
  double factor;
};
joint_update update_tails_and_volatility(arma::vec& x, double& rho, double& sigma2v,
                                         double& nu, const arma::vec& q, int N,
                                         double sigma2_omega, const df_prior& nu_prior,
                                         const niw_scale_terms& scale_terms,
                                         double sigma_position, joint_proposal& proposal,
                                         int steps, bool adapt);

}  // namespace quend

#endif
