#ifndef QUEND_SAMPLER_BVAR_H
#define QUEND_SAMPLER_BVAR_H

#include <RcppArmadillo.h>

namespace quend {

// The Gibbs sampler of the BVAR with optional common stochastic volatility
// and Student-t errors.  Runs n_draws iterations from starting_values, keeps
// every thin-th state and returns ("last_draw", "posterior").
Rcpp::List bvar_mgig_cpp(const int& n_draws, const arma::mat& Y, const arma::mat& X,
                         const Rcpp::List& prior, const Rcpp::List& starting_values,
                         const arma::mat& aux_mix, const bool homoskedastic,
                         const bool centred, const bool normal_errors, const int thin,
                         const bool show_progress);

// The same sampler as the package's R code drives it, chunk by chunk: the
// mixture table is always the given one, V is not kept per draw, and
// `options` holds "homoskedastic", "centred", "normal_errors", "thin",
// "keep_paths" (store the T-length paths per draw), "first_iteration" and
// "adaptive_scale" (where the chain continues; NaN for a new chain), and
// optionally "joint_rounds" and "coefficient_route" (0 chooses by operations,
// 1 the precision route, 2 the observation route; see draws/niw.h).  Returns
// ("last_draw", "posterior", "adaptive_scale", "next_iteration"); passing the
// last three back continues the chain exactly.
Rcpp::List sample_posterior(const int& n_draws, const arma::mat& Y, const arma::mat& X,
                            const Rcpp::List& prior, const Rcpp::List& starting_values,
                            const arma::mat& mixture_table, const Rcpp::List& options);

}  // namespace quend

#endif
