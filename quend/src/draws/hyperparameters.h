// Hierarchical hyper-parameters of the normal-inverse-Wishart prior: the
// overall shrinkage lambda of the Minnesota prior and the weights mu and delta
// of the sum-of-coefficients and initial-observation dummy observations
// (Giannone, Lenza and Primiceri, 2015), sampled inside the Gibbs sampler.
// Given the observation weights w_t the model is conjugate, so the marginal
// likelihood of (lambda, mu, delta) with A and Sigma integrated out is in
// closed form; a random-walk Metropolis step on their logarithms targets it
// times the gamma hyper-priors, and (A, Sigma) are then drawn from the
// posterior at the accepted values, formed once for both.
#ifndef QUEND_DRAWS_HYPERPARAMETERS_H
#define QUEND_DRAWS_HYPERPARAMETERS_H

#include <RcppArmadillo.h>

#include "draws/niw.h"

namespace quend {

// What stays fixed in a run, read from the prior's "hierarchy" list: the
// diagonal of the Minnesota prior's V is lambda^2 "unit_variance" +
// "fixed_variance"; its mean "A", scale "S" and degrees of freedom "nu"; the
// dummy observations at unit weight ("dummy_Y" N x n, "dummy_X" K x n) and
// the weight of each ("dummy_group": 1 for mu, 2 for delta); the gamma
// hyper-priors ("hyper_shape", "hyper_scale", for lambda, mu, delta); which
// of the three are sampled ("sampled") and the lower Cholesky factor of the
// random walk's covariance on their logarithms ("proposal"); optionally a
// normal approximation of the target on the logarithms of the sampled values
// ("surrogate_mode", "surrogate_precision") that screens proposals before
// the exact evaluation, and the number of Metropolis steps per iteration
// ("steps"; 0 for the default of default_steps()).  The approximation is the
// homoskedastic model's posterior; where the weights change (volatility,
// Student-t errors) the target given them moves with them, away from any
// fixed approximation, and screening lost more effective draws of shrinkage
// and mu than it saved time, so the sampler drops it there
// (drop_surrogate()).
struct hierarchy_terms {
  arma::vec unit_variance, fixed_variance, shape, scale, surrogate_mode;
  arma::mat A0, S0, dummy_Y, dummy_X, proposal, surrogate_precision;
  arma::uvec group, sampled;
  double nu0;
  int steps = 0;
  // The cross-products of each group's dummies at unit weight (Xd Xd',
  // Yd Xd', Yd Yd'), which the weights only scale: formed once.
  arma::mat group_XX[2], group_YX[2], group_YY[2];
  // The dummies' regressors and the prior mean as sparse matrices: a
  // sum-of-coefficients dummy has one value per lag and the initial
  // observation one per regressor, and A0 holds at most the own first lags,
  // so the products with them cost O(N nonzeros) instead of O(N K n).
  arma::sp_mat sparse_dummy_X, sparse_A0;
};
hierarchy_terms read_hierarchy(const Rcpp::List& hierarchy);

// The weighted data X~ and Y~ (x~_t = sqrt(w_t) x_t) and their
// cross-products X~X~', Y~X~' and Y~Y~'.
struct weighted_cross_products {
  arma::mat X_tilde, Y_tilde, XX, YX, YY;
  arma::uword T;
};
weighted_cross_products cross_products_of(const arma::mat& Y, const arma::mat& X,
                                          const arma::vec& w);

// The prior at theta = (lambda, mu, delta) with the dummies absorbed (its
// column precision P and its fixed parts for the coefficient step), the
// posterior given the cross-products and the log of the marginal likelihood
// times the hyper-prior of the log hyper-parameters, up to a constant.
// Where forming S_bar from the cross-products cancels too many digits for a
// draw (series in levels) but not for the marginal likelihood, the
// posterior is not `exact` until make_exact() forms it as the coefficient
// step does.
struct hyper_evaluation {
  arma::vec theta;
  // P = diag(precision) + Xd Xd' with the dummies Xd at their weights.
  arma::vec precision;
  arma::mat P;
  arma::sp_mat weighted_dummy_X;
  niw_prior_terms prior;
  niw_posterior posterior;
  // log |P|, log |S| of the prior and the log hyper-prior: fixed by theta.
  double log_det_P, log_det_S, log_hyper_prior;
  double log_target;
  bool exact;
};
hyper_evaluation evaluate_hyperparameters(const hierarchy_terms& hierarchy,
                                          const weighted_cross_products& cross,
                                          const arma::mat& Y, const arma::mat& X,
                                          const arma::vec& w, const arma::vec& theta);

// The posterior and the target of `evaluation` at new cross-products (new
// weights), keeping its prior part, which theta alone fixes.
void reevaluate_hyperparameters(const weighted_cross_products& cross, const arma::mat& Y,
                                const arma::mat& X, const arma::vec& w,
                                hyper_evaluation& evaluation);

// Makes the posterior of `evaluation` exact when it is not: S_bar as the sum
// of positive semi-definite terms S + E E' + (A_bar - A0) P (A_bar - A0)'
// with the weighted residuals E = Y~ - A_bar X~, reusing the factor of the
// posterior precision that the evaluation formed; from the weighted data
// through the coefficient step's own route when that S_bar cannot be
// factored.  Draws nothing.
void make_exact(const arma::mat& Y, const arma::mat& X, const arma::vec& w,
                const weighted_cross_products& cross, hyper_evaluation& evaluation);

// `steps` random-walk Metropolis steps from `current` (evaluated at the
// current cross-products); each replaces it by its proposal when accepted.
// A proposal whose posterior cannot be formed is rejected.  With a
// surrogate, each step is a delayed-acceptance step (Christen and Fox,
// 2005): the proposal is first accepted with probability
// min(1, s(proposal) / s(current)) under the normal approximation s, and
// only then evaluated exactly and accepted with probability
// min(1, pi(proposal) s(current) / (pi(current) s(proposal))), which keeps
// the exact target pi invariant while most rejections cost no evaluation.
// Random numbers per step: one normal per sampled hyper-parameter, then one
// uniform, and a second uniform for a proposal that passes the screen.
void update_hyperparameters(const hierarchy_terms& hierarchy,
                            const weighted_cross_products& cross, const arma::mat& Y,
                            const arma::mat& X, const arma::vec& w, hyper_evaluation& current);

// Removes the screening approximation (for models whose weights change).
void drop_surrogate(hierarchy_terms& hierarchy);

// The default number of Metropolis steps per iteration for N variables, K
// regressors and T observations: three where they cost little next to the
// rest of an iteration, one otherwise.  Screened steps (constant weights)
// mostly cost no evaluation.  Where the weights change, an evaluation costs
// about K^3/3 + N K^2 operations against T K^2 + K^3/3 + N K^2 for the
// coefficient step; three steps while that ratio is below 0.2 (about 25
// variables with 4 lags and 250 observations).  Against one step, three gave
// two to three times the effective draws of the hyper-parameters per second
// at 20 variables; at 50 they would double the time of an iteration.
int default_steps(double N, double K, double T, bool weights_change);

}  // namespace quend

#endif
