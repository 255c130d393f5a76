/*
 * Turns posterior draws into N x T x S cubes, one slice per draw, starting from each draw's
 * coefficients times X: one function adds simulated errors to that mean, the other subtracts it
 * from Y. They share no state, and both poll for a user interrupt once per draw.
 */
#include "postestimation/fitted.h"

#include <cmath>

#include "draws/normals.h"
#include "sampler/progress.h"

namespace quend {

arma::cube compute_fitted_values(arma::cube& posterior_A, arma::cube& posterior_Sigma,
                                 arma::mat& variance_scale, arma::mat& X) {
  const int N = static_cast<int>(posterior_A.n_rows);
  const int T = static_cast<int>(X.n_cols);
  const int S = static_cast<int>(posterior_A.n_slices);

  arma::cube fitted(N, T, S);
  fill_standard_normals(fitted);

  // Buffers kept across draws: each assignment below reuses their memory.
  arma::mat L;
  arma::rowvec sqrt_w;
  arma::mat mean;
  arma::mat scaled_errors;
  for (int s = 0; s < S; ++s) {
    poll_user_interrupt();
    // A reference into the result: it holds this draw's standard normals until the loop's last
    // assignment replaces them.
    arma::mat& draw = fitted.slice(s);
    L = arma::chol(posterior_Sigma.slice(s), "lower");
    const arma::subview_col<double> w = variance_scale.col(s);
    sqrt_w.set_size(w.n_elem);
    for (arma::uword t = 0; t < w.n_elem; ++t) sqrt_w[t] = std::sqrt(w[t]);
    // Scales column t by sqrt(w[t]), so w[t] = 4 doubles that period's errors; w needs one element
    // per column of X.
    draw.each_row() %= sqrt_w;
    mean = posterior_A.slice(s) * X;
    scaled_errors = L * draw;
    draw = mean + scaled_errors;
  }
  return fitted;
}

arma::cube compute_shocks(arma::cube& posterior_A, arma::mat& Y, arma::mat& X) {
  const int S = static_cast<int>(posterior_A.n_slices);
  arma::cube shocks(Y.n_rows, Y.n_cols, S, arma::fill::zeros);

  arma::mat fit;
  for (int s = 0; s < S; ++s) {
    poll_user_interrupt();
    fit = posterior_A.slice(s) * X;
    shocks.slice(s) = Y - fit;
  }
  return shocks;
}

}  // namespace quend
