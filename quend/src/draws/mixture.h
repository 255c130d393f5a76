#ifndef QUEND_DRAWS_MIXTURE_H
#define QUEND_DRAWS_MIXTURE_H

#include <RcppArmadillo.h>

namespace quend {

// The 3 x 10 normal mixture table (weights, means, variances) approximating
// log(chi2(n) / n), the log of the average of n independent chi2(1)
// variables: fitted by EM to 1,000,000 simulated values (gmm_diag: k-means
// then EM, 50 iterations each), then moved and stretched to the exact mean
// and variance.  Updates nothing; a fit that fails throws Armadillo's copy
// size error.
// Random numbers: one uniform seeding the chi-square fill (none for n <= 0),
// then the random subset that seeds the fit.
arma::mat sv_aux_mix_n(const int n);

// Posterior probabilities of the 10 mixture components for every residual:
// entries 10t to 10t+9 belong to y[t].  Draws nothing.
arma::vec find_mixture_indicator_cdf(const arma::vec& y, const arma::mat& aux_mix);

// One mixture component in 0..9 for every residual, drawn from the
// probabilities that find_mixture_indicator_cdf() gives (the same values,
// computed the same way) by the rule of felmor's inverse_transform_sampling():
// one uniform per residual, in order, and the first component whose
// cumulative probability exceeds it, or, when rounding leaves the uniform at
// or above the total, the last component with a positive probability.  The
// probabilities are never stored: a sweep needs only the drawn components.
// A residual whose probabilities are not finite (NaN, an infinite residual,
// a table with a negative weight) fails with felmor's message before any
// uniform is drawn; a table smaller than 3 x 10 fails with Armadillo's bounds
// message (not for an empty y, which draws and reads nothing).
// Random numbers: exactly one R uniform per residual.
arma::uvec draw_mixture_components(const arma::vec& y, const arma::mat& aux_mix);

}  // namespace quend

#endif
