// The chain state of the Gibbs sampler, the storage of kept draws and the
// result list.  Plain aggregates: the driver owns them and the functions
// below read, store and convert them.
#ifndef QUEND_SAMPLER_STATE_H
#define QUEND_SAMPLER_STATE_H

#include <RcppArmadillo.h>

namespace quend {

struct chain_state {
  arma::mat A, Sigma, V;
  arma::vec sigma2, h;
  arma::uvec S;
  double rho, omega, sigma2v, sigma2_omega, s_;
  arma::vec lambda;
  double df;
};

struct kept_draws {
  arma::cube A, Sigma, V;
  arma::mat h;
  arma::vec rho, omega, sigma2v;
  arma::umat S;
  arma::vec sigma2_omega, s_;
  arma::mat sigma2, lambda;
  arma::vec df;
  // The last period's h of each draw, which forecasts start from, and the
  // volatility sigma2 averaged over the sample periods, the level at which
  // structural shocks and the summary's covariance are measured; both are
  // stored also when the paths are not.
  arma::vec last_h, mean_sigma2;
};

// Reads the twelve keys of `starting_values` ("sigma2" is derived, not read)
// in the order "A", "Sigma", "V", "h", "rho", "omega", "sigma2v", "S",
// "sigma2_omega", "s_", "lambda", "df".  Sigma and V must be symmetric
// positive definite; V's inverse, the prior column precision, is returned in
// V_inverse.  sigma2 is left empty.
chain_state read_starting_state(const Rcpp::List& starting_values, arma::mat& V_inverse);

// Zero-filled storage for D kept draws.  Without `keep_V` the per-draw copies
// of V (which never changes) and without `keep_paths` the T-length paths
// sigma2, h, S and lambda are not stored (their storage stays empty).
kept_draws allocate_draws(int N, int K, int T, int D, bool keep_V = true,
                          bool keep_paths = true);

// Stores the state into slot k (what the storage has room for); fails with
// "Cube::slice(): index out of bounds" when k is past the last slot, before
// anything of the draw is stored.
void keep_draw(kept_draws& draws, int k, const chain_state& state);

// The result list ("last_draw", "posterior"), indicators as doubles.
Rcpp::List sampler_result(const kept_draws& draws, const chain_state& state);

// The state as the thirteen-key list of "last_draw" (starting values of a
// further run).
Rcpp::List state_list(const chain_state& state);

}  // namespace quend

#endif
