// The Gibbs sampler's chain: one run of iterations from a starting state,
// shared by the library's estimation routine and the internal routine that
// the package's R code drives in chunks.
#ifndef QUEND_SAMPLER_CHAIN_H
#define QUEND_SAMPLER_CHAIN_H

#include <RcppArmadillo.h>

#include <progress.hpp>

#include "draws/niw.h"
#include "sampler/state.h"

namespace quend {

struct chain_settings {
  bool homoskedastic = true, centred = false, normal_errors = true;
  int thin = 1;
  // What the kept draws hold besides A, Sigma and the scalars.
  bool keep_V = true, keep_paths = true;
  // Fit the mixture table for more than 100 variables instead of using the
  // given one (the library's estimation routine does).
  bool fit_table_above_100 = true;
  // Where the chain continues: the index of its first iteration (interrupt
  // checks and the adaptation of the degrees-of-freedom step count from it)
  // and the proposal scale of that step (NaN: the initial scale for T).
  int first_iteration = 0;
  double adaptive_scale = NAN;
  // With volatility and Student-t errors: the state of the adaptive proposal
  // of the joint volatility-and-tails block (empty: the initial proposal),
  // whether it adapts in this run, and its updates per iteration.  Eight
  // updates take about a quarter of an iteration at 20 variables and 4 lags;
  // fewer gave fewer effective draws per second, more gave no more.
  arma::vec joint_adaptation;
  bool adapt_joint = true;
  int joint_steps = 8;
  // Rounds of the block per iteration, each after the first preceded by a
  // draw of Sigma given A: the data tie nu and the path to the shape of
  // Sigma, which the block alone holds fixed.  0 chooses by cost: a second
  // round when the coefficient step, about T K^2 operations, outweighs it
  // (K^2 >= 400 joint_steps, about 57 regressors with 8 updates).
  int joint_rounds = 0;
  // The route of the coefficient step (see draws/niw.h): by default the one
  // with fewer operations for the run's sizes.
  regression_route coefficient_route = regression_route::automatic;
};

// Progress ticks for the library's banner and bar; both null when the caller
// reports progress itself.
struct chain_progress {
  const arma::vec* checkpoints = nullptr;
  Progress* monitor = nullptr;
};

struct chain_result {
  kept_draws draws;
  chain_state state;
  double adaptive_scale;
  int next_iteration;
  arma::vec joint_adaptation;
  // With a hierarchical prior: the kept (lambda, mu, delta), 3 x kept draws,
  // and their last values; empty otherwise.
  arma::mat hyperparameter_draws;
  arma::vec hyperparameters;
};

// Runs n_draws iterations from starting_values (read as the library's
// estimation routine reads them), keeping every thin-th state.  When the
// prior holds a "hierarchy" list, its hyper-parameters are sampled before
// each coefficient step (see draws/hyperparameters.h), starting from the
// starting values' "hyperparameters" (lambda, mu, delta) or else the
// hierarchy's "start"; V then follows them.  Random
// numbers: those of the blocks, in iteration order (see the driver's
// documentation); with fit_table_above_100 and N > 100 first those of the
// mixture fit.
chain_result run_chain(int n_draws, const arma::mat& Y, const arma::mat& X,
                       const Rcpp::List& prior, const Rcpp::List& starting_values,
                       const arma::mat& mixture_table, const chain_settings& settings,
                       const chain_progress& progress);

}  // namespace quend

#endif
