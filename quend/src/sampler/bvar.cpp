#include "sampler/bvar.h"

#include <progress.hpp>
#include <progress_bar.hpp>

#include <string>

#include "draws/mixture.h"
#include "draws/niw.h"
#include "draws/student_t.h"
#include "draws/volatility.h"
#include "interface/convert.h"
#include "sampler/progress.h"
#include "sampler/state.h"

namespace quend {

namespace {

// Above this number of variables the mixture table is fitted for the run
// instead of taken from the caller.
const int largest_tabulated_n = 100;
// Interrupt checks every this many iterations.
const int interrupt_interval = 200;
// Offset of the squared standardised residuals before their logarithm.
const double log_square_offset = 1e-9;

// Before anything else: both faults would otherwise surface only after the
// run (a division by zero, or a keep past the last slot after every draw).
void check_thinning(int n_draws, int thin) {
  if (thin < 1) {
    Rcpp::stop("`thin` must be a positive whole number, not %i.", thin);
  }
  if (n_draws % thin != 0) {
    Rcpp::stop("`n_draws` must be a multiple of `thin`: %i is not a multiple of %i.", n_draws,
               thin);
  }
}

// Starting proposal scale of the degrees-of-freedom step, from the curvature
// of its log kernel around 15 degrees of freedom.
double initial_adaptive_scale(int T) {
  const double curvature = (0.25 * static_cast<double>(T)) * Rf_psigamma(15.0, 1.0) -
                           static_cast<double>(29 * T) * 0.0012755102040816326 -
                           0.0023781212841854932;
  return std::abs(1.0 / curvature);
}

// sigma2 from the log-volatility path in the parameterisation of the run.
arma::vec volatility_from_path(const arma::vec& h, double omega, bool centred) {
  return centred ? arma::vec(arma::exp(h)) : arma::vec(arma::exp(omega * h));
}

// Mean over the equations of log(z^2 + 1e-9) of each observation.
arma::vec mean_log_squares(const arma::mat& Z) {
  arma::vec U(Z.n_cols);
  for (arma::uword t = 0; t < Z.n_cols; ++t) {
    double total = 0.0;
    const double* z = Z.colptr(t);
    for (arma::uword n = 0; n < Z.n_rows; ++n) total += std::log(z[n] * z[n] + log_square_offset);
    U[t] = total / static_cast<double>(Z.n_rows);
  }
  return U;
}

void read_volatility_result(const Rcpp::List& result, chain_state& state) {
  state.h = glue::from_r<arma::vec>(result["aux_h"]);
  state.S = glue::as_index_vector(result["aux_S"]);
  state.rho = Rcpp::as<double>(result["aux_rho"]);
  state.omega = Rcpp::as<double>(result["aux_omega"]);
  state.sigma2v = Rcpp::as<double>(result["aux_sigma2v"]);
  state.sigma2_omega = Rcpp::as<double>(result["aux_sigma2_omega"]);
  state.s_ = Rcpp::as<double>(result["aux_s_"]);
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
  Progress progress(50, show_progress);

  arma::mat V_inverse;
  chain_state state = read_starting_state(starting_values, V_inverse);

  const int N = static_cast<int>(Y.n_rows);
  const int K = static_cast<int>(X.n_rows);
  const int T = static_cast<int>(Y.n_cols);
  const int D = n_draws / thin;

  state.sigma2.ones(T);
  arma::vec w(T, arma::fill::ones);
  arma::mat E = Y - state.A * X;
  arma::mat L = arma::chol(state.Sigma, "lower");
  if (!homoskedastic) {
    state.sigma2 = volatility_from_path(state.h, state.omega, centred);
    w = 1.0 / (state.lambda % state.sigma2);
  }

  kept_draws draws = allocate_draws(N, K, T, D);

  double adaptive_scale = initial_adaptive_scale(T);
  const arma::vec adaptation = {0.44, 0.6};

  arma::mat mixture_table = aux_mix;
  if (N > largest_tabulated_n) mixture_table = sv_aux_mix_n(N);

  arma::mat Z;
  arma::vec U;
  int k = 0;
  for (int s = 0; s < n_draws; ++s) {
    if (reaches_checkpoint(checkpoints, s)) progress.increment();
    if (s % interrupt_interval == 0) check_user_interrupt();

    // Standardised residuals L^-1 E, shared by both steps below: L and E only
    // change in the coefficient step.
    bool have_standardised = false;
    if (!normal_errors) {
      Rcpp::List df_step = sample_df(state.df, adaptive_scale, state.lambda, s, adaptation);
      state.df = Rcpp::as<double>(df_step["aux_df"]);
      adaptive_scale = Rcpp::as<double>(df_step["adaptive_scale"]);

      Z = arma::solve(arma::trimatl(L), E);
      have_standardised = true;
      arma::vec q(T);
      for (int t = 0; t < T; ++t) q[t] = arma::dot(Z.col(t), Z.col(t));
      U = q / (static_cast<double>(N) * state.sigma2);
      state.lambda = sample_lambda(state.df, U, N);
      w = 1.0 / (state.lambda % state.sigma2);
    }

    if (!homoskedastic) {
      if (!have_standardised) Z = arma::solve(arma::trimatl(L), E);
      Z.each_row() /= arma::sqrt(state.lambda).t();
      U = mean_log_squares(Z);
      Rcpp::List volatility =
          centred ? svar_ce1(state.h, state.rho, state.omega, state.sigma2v, state.sigma2_omega,
                             state.s_, state.S, U, prior, mixture_table, true)
                  : svar_nc1(state.h, state.rho, state.omega, state.sigma2v, state.sigma2_omega,
                             state.s_, state.S, U, prior, mixture_table, true, false);
      read_volatility_result(volatility, state);
      state.sigma2 = volatility_from_path(state.h, state.omega, centred);
      w = 1.0 / (state.lambda % state.sigma2);
    }

    arma::field<arma::mat> coefficients = sample_ASigma(Y, X, V_inverse, w, prior);
    state.A = coefficients(0);
    state.Sigma = coefficients(1);
    // The factor and the residuals feed only the Student-t and volatility
    // steps; the homoskedastic normal model never reads them.
    if (!normal_errors || !homoskedastic) {
      L = arma::chol(state.Sigma, "lower");
      E = Y - state.A * X;
    }

    if (s % thin == 0) {
      keep_draw(draws, k, state);
      ++k;
    }
  }

  return sampler_result(draws, state);
}

}  // namespace quend
