#ifndef QUEND_DRAWS_NIW_H
#define QUEND_DRAWS_NIW_H

#include <RcppArmadillo.h>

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

// The parts of the prior that stay fixed while the weights change, read and
// formed once per run: A0 = "A", S = "S", nu = "nu", A0 P and S + A0 P A0'.
struct niw_prior_terms {
  arma::mat A0, S, A0P, S_plus;
  double nu;
};
niw_prior_terms read_niw_prior(const Rcpp::List& prior, const arma::mat& P);

// A draw of (A, Sigma) and the lower Cholesky factor L of Sigma.
struct niw_draw {
  arma::mat A, Sigma, L;
};

// sample_ASigma with the prior's fixed parts formed beforehand: the same
// draws from the same random numbers, with the factor of Sigma.
niw_draw sample_coefficients(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                             const arma::vec& w, const niw_prior_terms& prior);

// The normal-inverse-Wishart posterior of one step: the reversed Cholesky
// factor L of the posterior column precision W (J W J = L L'), C = B R' in
// reversed column order (R the upper factor of inv(W), B = A0 P + Y~X~'), the
// scale S_bar and the degrees of freedom nu_bar of Sigma, the upper
// triangular M with M M' = S_bar for the inverse-Wishart draw (empty when
// nu_bar < N), and optionally the posterior mean A_bar (reversed columns).
// Reads the prior's "A", "S" and "nu".  Draws nothing.
struct niw_posterior {
  arma::mat L, C_reversed, S_bar, S_bar_factor, A_bar_reversed;
  double nu_bar;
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
niw_draw draw_niw(const niw_posterior& posterior);

// Sigma given A and the observation weights w: inverse-Wishart with scale
// S + (A - A0) P (A - A0)' + sum_t w_t e_t e_t' (E = Y - A X, columns e_t)
// and nu + K + T degrees of freedom.  Returns Sigma and its lower Cholesky
// factor.  Random numbers: those of draw_inverse_wishart.
niw_draw draw_sigma_given_coefficients(const arma::mat& A, const arma::mat& E,
                                       const arma::vec& w, const arma::mat& P,
                                       const niw_prior_terms& prior);

}  // namespace quend

#endif
