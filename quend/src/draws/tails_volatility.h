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
// nu given the path, crawls along that ridge.  Here (rho, sigma2v, nu), the
// path x and the scale of Sigma (which trades against the level of the path)
// move together: theta = (atanh rho, log sigma2v, log(nu - 2)) takes a
// random-walk step, and the path with the log factor a of Sigma (Sigma ->
// e^a Sigma) is proposed from the Gaussian (Laplace) approximation of
// p(x, a | q, theta) at the proposed theta, found by Newton's method.  The
// Metropolis-Hastings ratio of the joint proposal makes the step exact for
// the model (the exact Student-t likelihood, not the mixture approximation
// of the volatility sweeps); when the approximation is good the step moves
// theta as if the path and the scale of Sigma were integrated out.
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

// The Laplace approximation of p(x, a | q, theta), a = log c the log factor
// of Sigma: the mode of the log-concave conditional by Newton's method (from
// (start_x, start_a), or when start_x is null from x_t = log(q_t / N),
// a = 0), the Cholesky factor F of the negated Hessian at the mode and the
// sum of the logs of its diagonal.  The Hessian is an arrowhead matrix (a
// tridiagonal block for x, a dense row and column for a), so F = [L 0;
// l' delta] with L lower bidiagonal and every operation is O(T).  The start
// must not depend on the state that the step updates, so that the
// approximation is a function of theta (and fixed inputs), as the
// Metropolis-Hastings ratio requires.  Draws nothing.
struct path_approximation {
  arma::vec mode;
  double mode_a = 0.0;
  arma::vec factor_diagonal, factor_subdiagonal, factor_row;
  double factor_corner = 0.0;
  double log_determinant_half = 0.0;
};
path_approximation approximate_latent(const arma::vec& q, int N, double rho, double sigma2v,
                                      double nu, const niw_scale_terms& scale_terms,
                                      const arma::vec* start_x, double start_a);

// log p(x, a, theta | q, sigma2_omega) up to a constant, on the unconstrained
// scale of theta (Jacobians included), with q the quadratic forms for a = 0.
// Draws nothing.
double log_joint_density(const arma::vec& x, double a, const arma::vec& q, int N, double rho,
                         double sigma2v, double nu, double sigma2_omega,
                         const df_prior& nu_prior, const niw_scale_terms& scale_terms);

// `steps` joint Metropolis-Hastings updates of (rho, sigma2v, nu) with the
// path x and the log factor a of Sigma, then one update of (x, a) alone from
// the approximation at the current theta.  `scale_terms` are the prior terms
// of Sigma -> c Sigma for the current A and Sigma (draws/scale_moves.h) and q
// the quadratic forms e_t' Sigma^-1 e_t.  Updates x (the centred path, length
// T), rho, sigma2v and nu in place, and with `adapt` the proposal (after the
// updates, from this call's draws and acceptance rates).  Returns the number
// of accepted joint updates and the factor c = e^a by which the caller
// multiplies Sigma (and divides q).
// Random numbers: per joint update three normals (theta), T + 1 normals (x,
// then a; none when the proposed theta is out of range or its approximation
// fails) and one uniform; then
// T + 1 normals and one uniform.
struct joint_update {
  int accepted;
  double factor;
};
joint_update update_tails_and_volatility(arma::vec& x, double& rho, double& sigma2v,
                                         double& nu, const arma::vec& q, int N,
                                         double sigma2_omega, const df_prior& nu_prior,
                                         const niw_scale_terms& scale_terms,
                                         joint_proposal& proposal, int steps, bool adapt);

}  // namespace quend

#endif
