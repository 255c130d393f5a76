/*
 * Runs the Gibbs chain for R by two routes that share run_chain and differ in how they fill its
 * settings and what they return. bvar_mgig_cpp takes its switches as arguments and reports
 * progress, while sample_posterior reads them from a list and returns what a later call needs to
 * carry the chain on. Both check the thinning before run_chain allocates storage or draws
 * anything. The list from sample_posterior separates the state after the last iteration, which can
 * start another call, from the kept draws.
 */
#include "sampler/bvar.h"

#include <progress.hpp>
#include <progress_bar.hpp>

#include <string>

#include "interface/convert.h"
#include "sampler/chain.h"
#include "sampler/progress.h"
#include "sampler/state.h"

namespace quend {

namespace {

// Before anything else: both faults would otherwise surface only after the
// run (a division by zero, or a keep past the last slot after every draw).
void check_thinning(int n_draws, int thin) {
  if (thin < 1) {
    Rcpp::stop("`thin` must be a positive whole number, not %i.", thin);
  }
  // With 10 draws and thin 4, run_chain would allocate 10 / 4 = 2 slots but keep iterations 0, 4
  // and 8. The remainder is defined only because thin = 0 has already been rejected.
  if (n_draws % thin != 0) {
    Rcpp::stop("`n_draws` must be a multiple of `thin`: %i is not a multiple of %i.", n_draws,
               thin);
  }
}

// An absent key makes the lookup by name throw, so callers test optional keys with
// containsElementNamed() first.
bool option_flag(const Rcpp::List& options, const char* key) {
  return glue::as_flag(options[key]);
}

// The kept draws without V, and without the T-length paths when they were
// not kept; the last period's h and the mean volatility of every draw stand
// in for the paths where only those are needed.
Rcpp::List posterior_list(const kept_draws& draws, bool keep_paths) {
  using Rcpp::Named;
  using Rcpp::wrap;
  Rcpp::List posterior = Rcpp::List::create(Named("A") = wrap(draws.A),
                                            Named("Sigma") = wrap(draws.Sigma));
  // Assigning to a new name appends it, so positions in the list shift with keep_paths; elements
  // have to be read by name.
  if (keep_paths) {
    posterior["sigma2"] = wrap(draws.sigma2);
    posterior["h"] = wrap(draws.h);
    posterior["S"] = wrap(arma::conv_to<arma::mat>::from(draws.S));
  }
  posterior["rho"] = wrap(draws.rho);
  posterior["omega"] = wrap(draws.omega);
  posterior["sigma2v"] = wrap(draws.sigma2v);
  posterior["sigma2_omega"] = wrap(draws.sigma2_omega);
  posterior["s_"] = wrap(draws.s_);
  if (keep_paths) posterior["lambda"] = wrap(draws.lambda);
  posterior["df"] = wrap(draws.df);
  if (!keep_paths) posterior["last_h"] = wrap(draws.last_h);
  posterior["mean_sigma2"] = wrap(draws.mean_sigma2);
  return posterior;
}

}  // namespace

Rcpp::List bvar_mgig_cpp(const int& n_draws, const arma::mat& Y, const arma::mat& X,
                         const Rcpp::List& prior, const Rcpp::List& starting_values,
                         const arma::mat& aux_mix, const bool homoskedastic,
                         const bool centred, const bool normal_errors, const int thin,
                         const bool show_progress) {
  check_thinning(n_draws, thin);

  // Report set-up.  The monitor ends (and completes its bar) when the routine
  // exits, normally or through an exception.
  const std::string ordinal_text = thinning_ordinal(thin);
  const arma::vec checkpoints = progress_checkpoints(n_draws);
  if (show_progress) print_banner(n_draws, ordinal_text);
  Progress monitor(50, show_progress);

  chain_settings settings;
  settings.homoskedastic = homoskedastic;
  settings.centred = centred;
  settings.normal_errors = normal_errors;
  settings.thin = thin;
  chain_progress progress;
  // Only addresses are stored, so the checkpoints and the monitor must outlive run_chain, which
  // advances the monitor.
  progress.checkpoints = &checkpoints;
  progress.monitor = &monitor;
  const chain_result result =
      run_chain(n_draws, Y, X, prior, starting_values, aux_mix, settings, progress);
  return sampler_result(result.draws, result.state);
}

Rcpp::List sample_posterior(const int& n_draws, const arma::mat& Y, const arma::mat& X,
                            const Rcpp::List& prior, const Rcpp::List& starting_values,
                            const arma::mat& mixture_table, const Rcpp::List& options) {
  chain_settings settings;
  settings.homoskedastic = option_flag(options, "homoskedastic");
  settings.centred = option_flag(options, "centred");
  settings.normal_errors = option_flag(options, "normal_errors");
  settings.thin = Rcpp::as<int>(options["thin"]);
  settings.keep_V = false;
  settings.keep_paths = option_flag(options, "keep_paths");
  settings.fit_table_above_100 = false;
  // Offsets the iteration number passed to the adaptive degrees-of-freedom step: 1000 draws from 0
  // return next_iteration 1000, where the next chunk picks up.
  settings.first_iteration = Rcpp::as<int>(options["first_iteration"]);
  settings.adaptive_scale = Rcpp::as<double>(options["adaptive_scale"]);
  if (options.containsElementNamed("joint_adaptation")) {
    settings.joint_adaptation = Rcpp::as<arma::vec>(options["joint_adaptation"]);
  }
  if (options.containsElementNamed("adapt")) settings.adapt_joint = option_flag(options, "adapt");
  // Zero or less lets run_chain choose: two rounds when K * K >= 400 * joint_steps, else one. With
  // joint_steps 1, K = 20 just reaches two.
  if (options.containsElementNamed("joint_rounds")) {
    settings.joint_rounds = Rcpp::as<int>(options["joint_rounds"]);
  }
  if (options.containsElementNamed("coefficient_route")) {
    const int route = Rcpp::as<int>(options["coefficient_route"]);
    // The cast below does not check its value, so the range is tested first.
    if (route < 0 || route > 2) throw std::invalid_argument("`coefficient_route` must be 0, 1 or 2");
    settings.coefficient_route = static_cast<regression_route>(route);
  }
  // Thinning counts from the start of each call, so whole multiples of thin also keep the spacing
  // of kept draws even across chunks.
  check_thinning(n_draws, settings.thin);
  const chain_result result = run_chain(n_draws, Y, X, prior, starting_values, mixture_table,
                                        settings, chain_progress());
  Rcpp::List last_draw = state_list(result.state);
  Rcpp::List posterior = posterior_list(result.draws, settings.keep_paths);
  // Filled only under a hierarchical prior. In last_draw the values take precedence over the
  // hierarchy's "start" when passed back as starting values; the posterior holds one column of
  // three per kept draw.
  if (!result.hyperparameters.is_empty()) {
    last_draw["hyperparameters"] = Rcpp::NumericVector(result.hyperparameters.begin(),
                                                       result.hyperparameters.end());
    posterior["hyperparameters"] = Rcpp::wrap(result.hyperparameter_draws);
  }
  return Rcpp::List::create(
      Rcpp::Named("last_draw") = last_draw,
      Rcpp::Named("posterior") = posterior,
      Rcpp::Named("adaptive_scale") = result.adaptive_scale,
      Rcpp::Named("next_iteration") = result.next_iteration,
      Rcpp::Named("joint_adaptation") = Rcpp::NumericVector(result.joint_adaptation.begin(),
                                                            result.joint_adaptation.end()));
}

}  // namespace quend
