#ifndef QUEND_DRAWS_NIW_H
#define QUEND_DRAWS_NIW_H

#include <RcppArmadillo.h>

#include <memory>

namespace quend {

// One Gibbs step for (A, Sigma) of y_t = A x_t + e_t, e_t ~ N(0, Sigma / w_t),
// under the normal-inverse-Wishart prior of `prior` ("A": mean of A, "S": scale
// and "nu": degrees of freedom of Sigma) with column precision P.  Draws Sigma
// from its inverse-Wishart posterior, then A given Sigma (matrix normal).
// Returns the 2 x 1 field (A, Sigma).  Updates nothing.
// Random numbers: the inverse-Wishart draw (one engine seed and N(N-1)/2
// normals, or floor(nu_bar) * N normals when nu_bar < N), then N*K normals.
arma::field<arma::mat> sample_ASigma(const arma::mat& Y, const arma::mat& X, arma::mat& P,
                                     arma::vec& w, const Rcpp::List& prior);

// What the regression of the coefficient step solves, for a diagonal P =
// inv(D): the K x K posterior precision P + X~X~' (the precision route), or,
// with more regressors than observations, the T x T system M = I + X~'D X~
// in the space of the observations (the observation route; Woodbury's
// identity gives inv(P + X~X~') = D - D X~ inv(M) X~'D).  The terms of the
// observation route that stay fixed while the weights change: the
// regressors X (K x T), their squares, d = diag(D) and its square roots,
// X'D X, the prior mean A0 and the prior residuals Y - A0 X.  In a step
// where some coefficient's prior variance d_k exceeds its posterior variance
// by more than ten orders of magnitude (d_k sum_t w_t x_kt^2 > 1e10),
// Woodbury's subtraction would cancel more than ten digits: that step takes
// the precision route.
struct observation_route_terms {
  arma::mat X, squared_regressors, gram, A0, prior_residuals;
  arma::rowvec variances, root_variances;
};

// How the route is chosen: by the operations it takes, or one of the two.
enum class regression_route { automatic = 0, precision = 1, observations = 2 };

// The parts of the prior that stay fixed while the weights change, read and
// formed once per run: A0 = "A", S = "S", nu = "nu", A0 P and S + A0 P A0';
// for a diagonal P with a non-negative diagonal, root_precision = its square
// roots (empty otherwise); with the observation route, its fixed terms.
struct niw_prior_terms {
  arma::mat A0, S, A0P, S_plus;
  arma::rowvec root_precision;
  double nu;
  std::shared_ptr<const observation_route_terms> observations;
};
niw_prior_terms read_niw_prior(const Rcpp::List& prior, const arma::mat& P);

// Multiply-adds of one coefficient step with N equations, K regressors and
// T observations: on the precision route X~X~', its Cholesky factor, two
// triangular solves with it, Y~X~' and the residuals Y - A X; on the
// observation route the products with X of the prior draw and of the
// correction, the factor of Sigma applied to the prior draw and the T x T
// factorisation and solves.  `repeated` counts a draw from a posterior
// formed once (constant weights) instead.
double precision_route_operations(double N, double K, double T, bool repeated);
double observation_route_operations(double N, double K, double T, bool repeated);

// Chooses the route of the coefficient step for the data (Y, X) and the prior
// precision P, and with the observation route forms its fixed terms in
// `prior`.  The observation route needs a diagonal P with a positive
// diagonal; `automatic` takes it when it needs fewer operations.  `repeated`:
// the weights stay constant, so the posterior is formed once and drawn from
// repeatedly.  Returns true for the observation route.
bool choose_coefficient_route(niw_prior_terms& prior, const arma::mat& Y, const arma::mat& X,
                              const arma::mat& P, regression_route route, bool repeated);

// A draw of (A, Sigma) and the lower Cholesky factor L of Sigma; the
// observation route also gives the residuals Y - A X, formed from T x T
// products instead of the N x K x T product (empty otherwise).
struct niw_draw {
  arma::mat A, Sigma, L, residuals;
};

// sample_ASigma with the prior's fixed parts formed beforehand: the same
// draws from the same random numbers, with the factor of Sigma, on the
// precision route.  On the observation route the same posterior, drawn as
// draw_niw describes.
niw_draw sample_coefficients(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                             const arma::vec& w, const niw_prior_terms& prior);

// The normal-inverse-Wishart posterior of one step: the reversed Cholesky
// factor L of the posterior column precision W (J W J = L L'), C = B R' in
// reversed column order (R the upper factor of inv(W), B = A0 P + Y~X~'), the
// scale S_bar and the degrees of freedom nu_bar of Sigma, the upper
// triangular M with M M' = S_bar for the inverse-Wishart draw (empty when
// nu_bar < N), and optionally the posterior mean A_bar (reversed columns).
// Reads the prior's "A", "S" and "nu".  Draws nothing.
// On the observation route (when `prior` holds its terms) L is instead the
// lower Cholesky factor of M = I + X~'D X~ (T x T), `prior_residuals` the
// weighted prior residuals E0 = Y~ - A0 X~ and `root_weights` sqrt(w)':
// then S_bar = S + E0 inv(M) E0' and A_bar = A0 + E0 inv(M) X~'D.
struct niw_posterior {
  arma::mat L, C_reversed, S_bar, S_bar_factor, A_bar_reversed;
  double nu_bar;
  arma::mat prior_residuals;
  arma::rowvec root_weights;
  std::shared_ptr<const observation_route_terms> observations;
};
niw_posterior niw_posterior_moments(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                                    const arma::vec& w, const Rcpp::List& prior);
niw_posterior niw_posterior_moments(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                                    const arma::vec& w, const niw_prior_terms& prior);

// Fills A_bar_reversed, so that repeated draws from the same posterior skip
// one of the two triangular solves with L; the draws are the same up to
// rounding and take the same random numbers.
void prepare_repeated_draws(niw_posterior& posterior);

// Sigma ~ IW(S, nu) given the upper triangular M with M M' = S, nu >= N: the
// draw of Armadillo's iwishrnd(S, nu) from the same random numbers (one
// engine seed for the chi-squares of the Bartlett factor's diagonal, then
// N (N - 1) / 2 normals), equal to it up to rounding.  Sigma = F F' for an
// upper triangular F, which is stored in `root` when given.
arma::mat draw_inverse_wishart(const arma::mat& M, double nu, arma::mat* root = nullptr);

// One draw of (A, Sigma) from the posterior, as sample_ASigma makes it.
// On the observation route A given Sigma is drawn without a K x K factor
// (Bhattacharya, Chakraborty and Mallick 2016, for all N equations at once):
// U = R_Sigma' Z D^1/2 from the prior, Delta = R_Sigma' Z_T for the
// observations, and A = A0 + U + (E0 - U X~ - Delta) inv(M) X~'D.
// Random numbers: the inverse-Wishart draw, then N*K normals (Z), then N*T
// normals (Z_T).
niw_draw draw_niw(const niw_posterior& posterior);

// n draws of (A, Sigma) from one posterior, on the given route (0 chooses, 1
// the precision route, 2 the observation route): list("A" = N x K x n,
// "Sigma" = N x N x n).  For the package's tests and benchmarks.
Rcpp::List sample_niw_posterior(const int& n, const arma::mat& Y, const arma::mat& X,
                                const arma::mat& P, const arma::vec& w, const Rcpp::List& prior,
                                const int& route);

// The prior's part of the inverse-Wishart scale of Sigma given A:
// S + (A - A0) P (A - A0)' with P the prior column precision, a lower
// triangular root of it (root root' = scale; empty when its Cholesky
// factorisation fails) and the degrees of freedom nu + K that the prior
// and the coefficients give Sigma.  Formed once per draw of A (a symmetric
// rank-K update, N^2 K / 2 multiply-adds): the draws of Sigma given A and
// the statistics of the moves along the likelihood's ridges then cost
// O(N^3 + N^2 T) each, whatever K.  Draws nothing.
struct coefficient_scale {
  arma::mat scale, root;
  double degrees_of_freedom;
};
coefficient_scale scale_given_coefficients(const arma::mat& A, const arma::mat& P,
                                           const niw_prior_terms& prior);

// Sigma given A and the observation weights w: inverse-Wishart with scale
// S + (A - A0) P (A - A0)' + sum_t w_t e_t e_t' (E = Y - A X, columns e_t;
// the first two terms in `prior_part`) and nu + K + T degrees of freedom.
// Returns Sigma and its lower Cholesky factor (A is left empty).
// Random numbers: those of draw_inverse_wishart.
niw_draw draw_sigma_given_coefficients(const coefficient_scale& prior_part, const arma::mat& E,
                                       const arma::vec& w);

}  // namespace quend

#endif
