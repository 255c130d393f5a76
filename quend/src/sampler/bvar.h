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

}  // namespace quend

#endif
