#include "sampler/chain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "draws/hyperparameters.h"
#include "draws/mixture.h"
#include "draws/niw.h"
#include "draws/scale_moves.h"
#include "draws/student_t.h"
#include "draws/tails_volatility.h"
#include "draws/volatility.h"
#include "draws/volatility_collapsed.h"
#include "draws/volatility_steps.h"
#include "interface/convert.h"
#include "sampler/progress.h"

namespace quend {

namespace {

// Above this number of variables the library's estimation routine fits the
// mixture table for the run instead of taking it from the caller.
const int largest_tabulated_n = 100;
// Interrupt checks every this many iterations, and in between whenever a
// tenth of a second has passed (see poll_user_interrupt).
const int interrupt_interval = 200;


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

// Squared norms q_t = |L^-1 e_t|^2 = e_t' Sigma^-1 e_t of the residual columns.
arma::vec residual_quadratic_forms(const arma::mat& L, const arma::mat& E) {
  const arma::mat Z = arma::solve(arma::trimatl(L), E);
  arma::vec q(Z.n_cols);
  for (arma::uword t = 0; t < Z.n_cols; ++t) q[t] = arma::dot(Z.col(t), Z.col(t));
  return q;
}

// The observation of the volatility step: u_t = log(q_t / (N lambda_t)).
// Given lambda_t and sigma2_t, q_t / (lambda_t sigma2_t) is chi2(N), so u_t =
// log sigma2_t + log(chi2(N) / N) and q_t carries all that observation t says
// about sigma2_t.  A quadratic form of exactly zero (a residual vector of
// zeros) is floored at the smallest normal double so that u stays finite.
arma::vec log_volatility_observations(const arma::vec& q, const arma::vec& lambda, int N) {
  arma::vec u(q.n_elem);
  const double floor = std::numeric_limits<double>::min();
  for (arma::uword t = 0; t < q.n_elem; ++t) {
    u[t] = std::log(std::max(q[t] / (static_cast<double>(N) * lambda[t]), floor));
  }
  return u;
}

// The prior of the degrees of freedom: the optional prior keys "df_shape"
// and "df_scale" (each a single number), else the default (nu - 1)^-2.
df_prior read_df_prior(const Rcpp::List& prior) {
  df_prior result;
  if (prior.containsElementNamed("df_shape")) result.shape = Rcpp::as<double>(prior["df_shape"]);
  if (prior.containsElementNamed("df_scale")) result.scale = Rcpp::as<double>(prior["df_scale"]);
  return result;
}

// The volatility and the Student-t tails together (see
// draws/tails_volatility.h): the hyper-parameters s_ and sigma2_omega of the
// innovation variance, the joint updates of (path, rho, sigma2v, nu, scale of
// Sigma) with the latent scales integrated out, a random sign of omega in the
// non-centred form (the model leaves it uniform and independent of the
// rest), then the latent scales given all of these.  q holds the quadratic
// forms e_t' Sigma^-1 e_t; Sigma, q and the prior terms follow the rescaling
// of Sigma.
// Random numbers: s_ and sigma2_omega (as in the volatility sweeps), the
// joint updates, one uniform for the sign (non-centred form only), then the
// latent scales.
void update_volatility_and_tails(chain_state& state, arma::vec& q, niw_scale_terms& scale_terms, const int N, const double sv_a,
                                 const double sv_s, const df_prior& nu_prior,
                                 joint_proposal& proposal, const chain_settings& settings) {
  const bool centred = settings.centred;
  arma::vec x = centred ? state.h : arma::vec(state.omega * state.h);
  double sigma2v = centred ? state.sigma2v : state.omega * state.omega;
  state.s_ = draw_prior_scale_s_(state.sigma2_omega, sv_a, sv_s);
  state.sigma2_omega = draw_sigma2_omega(sigma2v, state.s_, sv_a);
  const joint_update update = update_tails_and_volatility(
      x, state.rho, sigma2v, state.df, q, N, state.sigma2_omega, nu_prior, scale_terms,
      proposal, settings.joint_steps, settings.adapt_joint);
  if (update.factor != 1.0) {
    state.Sigma *= update.factor;
    scale_terms.kappa /= update.factor;
    q /= update.factor;
  }
  state.sigma2v = sigma2v;
  const double magnitude = std::sqrt(sigma2v);
  if (centred) {
    state.omega = magnitude;
    state.h = x;
  } else {
    state.omega = R::unif_rand() < 0.5 ? -magnitude : magnitude;
    state.h = x / state.omega;
  }
  state.sigma2 = arma::exp(x);
  arma::vec U = q / (static_cast<double>(N) * state.sigma2);
  state.lambda = sample_lambda(state.df, U, N);
}

// A starting lambda of the wrong length fails as the standardisation of the
// residual columns by sqrt(lambda_t) reports it.
void require_scale_length(const arma::vec& lambda, const arma::vec& q) {
  if (lambda.n_elem != q.n_elem) {
    throw std::logic_error("each_row(): incompatible size; expected 1x" +
                           std::to_string(q.n_elem) + ", got 1x" +
                           std::to_string(lambda.n_elem));
  }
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

// After the sweep, the indicators, rho, sigma2v and the path once more with
// the path integrated out (see draws/volatility_collapsed.h), in the centred
// terms x = omega htilde, sigma2v = omega^2; the non-centred state keeps the
// sign of omega, which the model leaves uniform and independent of the rest.
void refresh_volatility(chain_state& state, const arma::vec& u, const arma::mat& mixture_table,
                        const bool centred) {
  arma::vec x = centred ? state.h : arma::vec(state.omega * state.h);
  double sigma2v = centred ? state.sigma2v : state.omega * state.omega;
  refresh_volatility_collapsed(x, state.S, state.rho, sigma2v, state.sigma2_omega, u,
                               mixture_table);
  state.sigma2v = sigma2v;
  if (centred) {
    state.omega = std::sqrt(sigma2v);
    state.h = x;
  } else {
    state.omega = (state.omega < 0.0 ? -1.0 : 1.0) * std::sqrt(sigma2v);
    state.h = x / state.omega;
  }
}

// The moves along the ridges of the likelihood (see draws/scale_moves.h),
// after the coefficient step: Sigma against the volatility level, the
// latent scales against the volatility period by period, then Sigma against
// the latent scales.  Each multiplies Sigma by a factor c, divides sigma2 or
// lambda by c and multiplies the weights by c; `terms`, the prior terms of
// Sigma's scale for the current A and Sigma, follow (kappa scales as 1 / c).
// The factor of Sigma is formed afresh at the start of the next iteration.
// Random numbers: the level move's (with volatility), the split's (with
// both), then the GIG draw of the latent-scale move (with Student-t errors).
void rescale_along_ridges(chain_state& state, arma::vec& w,
                          niw_scale_terms& terms, const bool homoskedastic,
                          const bool normal_errors, const bool centred) {
  if (!homoskedastic && state.omega != 0.0) {
    const arma::vec log_volatility = centred ? state.h : arma::vec(state.omega * state.h);
    const double shift = draw_volatility_level_shift(
        terms, log_volatility, state.rho, centred ? state.sigma2v : state.omega * state.omega);
    if (shift != 0.0) {
      if (centred) {
        state.h -= shift;
      } else {
        state.h -= shift / state.omega;
      }
      const double factor = std::exp(shift);
      state.Sigma *= factor;
      terms.kappa /= factor;
      state.sigma2 /= factor;
      w *= factor;
    }
  }
  if (!homoskedastic && !normal_errors && state.omega != 0.0) {
    arma::vec log_volatility = centred ? state.h : arma::vec(state.omega * state.h);
    split_scales_and_volatility(state.lambda, log_volatility, state.rho,
                                centred ? state.sigma2v : state.omega * state.omega, state.df);
    state.h = centred ? log_volatility : arma::vec(log_volatility / state.omega);
    state.sigma2 = volatility_from_path(state.h, state.omega, centred);
  }
  if (!normal_errors) {
    const double factor = draw_latent_scale_factor(terms, state.lambda, state.df);
    state.Sigma *= factor;
    terms.kappa /= factor;
    state.lambda /= factor;
    w *= factor;
  }
}

}  // namespace

chain_result run_chain(int n_draws, const arma::mat& Y, const arma::mat& X,
                       const Rcpp::List& prior, const Rcpp::List& starting_values,
                       const arma::mat& given_table, const chain_settings& settings,
                       const chain_progress& progress) {
  const bool homoskedastic = settings.homoskedastic;
  const bool centred = settings.centred;
  const bool normal_errors = settings.normal_errors;
  arma::mat V_inverse;
  chain_state state = read_starting_state(starting_values, V_inverse);

  const int N = static_cast<int>(Y.n_rows);
  const int K = static_cast<int>(X.n_rows);
  const int T = static_cast<int>(Y.n_cols);
  const int thin = settings.thin;
  const int D = n_draws / thin;

  state.sigma2.ones(T);
  arma::vec w(T, arma::fill::ones);
  arma::mat E = Y - state.A * X;
  arma::mat L = arma::chol(state.Sigma, "lower");
  if (!homoskedastic) {
    state.sigma2 = volatility_from_path(state.h, state.omega, centred);
    w = 1.0 / (state.lambda % state.sigma2);
  }

  kept_draws draws = allocate_draws(N, K, T, D, settings.keep_V, settings.keep_paths);

  double adaptive_scale =
      std::isnan(settings.adaptive_scale) ? initial_adaptive_scale(T) : settings.adaptive_scale;
  const df_prior nu_prior = read_df_prior(prior);
  const arma::vec adaptation = {0.44, 0.6};

  arma::mat mixture_table = given_table;
  if (settings.fit_table_above_100 && N > largest_tabulated_n) mixture_table = sv_aux_mix_n(N);

  // The prior of (A, Sigma), read once: its fixed parts enter every
  // coefficient step and the moves that rescale Sigma against the volatility
  // level and the latent scales.
  const bool rescales = !homoskedastic || !normal_errors;
  niw_prior_terms niw_prior;
  if (n_draws > 0) {
    niw_prior = read_niw_prior(prior, V_inverse);
    choose_coefficient_route(niw_prior, Y, X, V_inverse, settings.coefficient_route, !rescales);
  }
  // The factor L of Sigma, the quadratic forms of the residuals and the prior
  // terms of Sigma's scale for the current A and Sigma: formed afresh at the
  // start of every iteration and after the coefficient step (L then comes
  // with the draw), and followed through the rescalings in between.  So an
  // iteration depends only on the state it starts from, and a chain
  // continued in another call gives the same draws.
  niw_scale_terms scale_terms = {0.0, 0.0};

  // Without volatility and Student-t errors the weights are constant, and so
  // is the posterior of (A, Sigma): it is formed once and every iteration
  // only draws from it, with the same random numbers as a fresh step.
  niw_posterior fixed_posterior;

  // With volatility and Student-t errors both, the joint block replaces the
  // separate volatility sweep and latent-scale draw.
  const bool joint_block = !homoskedastic && !normal_errors;
  chain_settings block_settings = settings;
  if (block_settings.joint_rounds <= 0) {
    block_settings.joint_rounds = K * K >= 400 * settings.joint_steps ? 2 : 1;
  }
  joint_proposal proposal = joint_proposal_from_vector(settings.joint_adaptation);
  double sv_a = 0.0, sv_s = 0.0;
  if (joint_block && n_draws > 0) read_volatility_prior(prior, sv_a, sv_s);

  // A hierarchical prior: its hyper-parameters, the prior they give and the
  // posterior at them, the weighted cross-products (formed once when the
  // weights stay constant).
  const bool hierarchical =
      n_draws > 0 && prior.containsElementNamed("hierarchy") && !Rf_isNull(prior["hierarchy"]);
  hierarchy_terms hierarchy;
  hyper_evaluation hyper;
  weighted_cross_products cross;
  arma::mat hyper_draws;
  if (hierarchical) {
    const Rcpp::List hierarchy_list = prior["hierarchy"];
    hierarchy = read_hierarchy(hierarchy_list);
    if (rescales) drop_surrogate(hierarchy);
    if (hierarchy.steps == 0) hierarchy.steps = default_steps(N, K, T, rescales);
    const arma::vec theta =
        starting_values.containsElementNamed("hyperparameters")
            ? glue::from_r<arma::vec>(starting_values["hyperparameters"])
            : glue::from_r<arma::vec>(hierarchy_list["start"]);
    if (theta.n_elem != 3) {
      throw std::invalid_argument("`hyperparameters` must hold three values (lambda, mu, delta).");
    }
    cross = cross_products_of(Y, X, w);
    hyper = evaluate_hyperparameters(hierarchy, cross, Y, X, w, theta);
    niw_prior = hyper.prior;
    V_inverse = hyper.P;
    hyper_draws.zeros(3, D);
  }

  // The prior's part of Sigma's scale given A (see coefficient_scale): formed
  // when A is drawn, read by every draw of Sigma given A and every move.
  coefficient_scale prior_part;
  if (rescales && n_draws > 0) prior_part = scale_given_coefficients(state.A, V_inverse, niw_prior);

  arma::vec q, U;
  int k = 0;
  for (int i = 0; i < n_draws; ++i) {
    const int s = settings.first_iteration + i;
    if (progress.monitor != nullptr && reaches_checkpoint(*progress.checkpoints, i)) {
      progress.monitor->increment();
    }
    if (s % interrupt_interval == 0) {
      check_user_interrupt();
    } else {
      poll_user_interrupt();
    }

    // The quadratic forms of the residuals in Sigma^-1 feed both steps below:
    // L and E only change in the coefficient step and the moves.
    if (rescales) {
      if (i > 0) L = arma::chol(state.Sigma, "lower");
      q = residual_quadratic_forms(L, E);
      // Before the coefficient step only the degrees-of-freedom step reads them.
      if (!normal_errors) {
        scale_terms = niw_scale_statistics(prior_part, L);
      }
    }
    if (!normal_errors) {
      // nu, the scale of Sigma and lambda as one block: nu with Sigma's
      // scale given the quadratic forms (lambda integrated out), then lambda
      // (with volatility, in the joint block with the path).
      if (state.sigma2.n_elem != q.n_elem) {
        throw std::logic_error("element-wise division: incompatible matrix dimensions: " +
                               std::to_string(q.n_elem) + "x1 and " +
                               std::to_string(state.sigma2.n_elem) + "x1");
      }
      U = q / (static_cast<double>(N) * state.sigma2);
      const double factor = sample_df_with_scale(state.df, adaptive_scale,
                                                 static_cast<double>(N) * U, N, s, adaptation,
                                                 nu_prior, scale_terms);
      if (factor != 1.0) {
        state.Sigma *= factor;
        scale_terms.kappa /= factor;
        q /= factor;
        U /= factor;
      }
      if (joint_block) {
        require_ar1_length(T);
        require_scale_length(state.lambda, q);
        update_volatility_and_tails(state, q, scale_terms, N, sv_a, sv_s, nu_prior, proposal,
                                    block_settings);
        for (int round = 1; round < block_settings.joint_rounds; ++round) {
          w = 1.0 / (state.lambda % state.sigma2);
          niw_draw covariance = draw_sigma_given_coefficients(prior_part, E, w);
          state.Sigma = std::move(covariance.Sigma);
          L = std::move(covariance.L);
          q = residual_quadratic_forms(L, E);
          scale_terms = niw_scale_statistics(prior_part, L);
          update_volatility_and_tails(state, q, scale_terms, N, sv_a, sv_s, nu_prior, proposal,
                                      block_settings);
        }
      } else {
        state.lambda = sample_lambda(state.df, U, N);
      }
      w = 1.0 / (state.lambda % state.sigma2);
    }

    if (!homoskedastic && !joint_block) {
      require_scale_length(state.lambda, q);
      U = log_volatility_observations(q, state.lambda, N);
      Rcpp::List volatility =
          centred ? svar_ce1(state.h, state.rho, state.omega, state.sigma2v, state.sigma2_omega,
                             state.s_, state.S, U, prior, mixture_table, true)
                  : svar_nc1(state.h, state.rho, state.omega, state.sigma2v, state.sigma2_omega,
                             state.s_, state.S, U, prior, mixture_table, true, false);
      read_volatility_result(volatility, state);
      refresh_volatility(state, U, mixture_table, centred);
      state.sigma2 = volatility_from_path(state.h, state.omega, centred);
      w = 1.0 / (state.lambda % state.sigma2);
    }

    poll_user_interrupt();
    niw_draw coefficients;
    if (hierarchical) {
      // The hyper-parameters given the weights with A and Sigma integrated
      // out, then (A, Sigma) from the posterior at the accepted values.
      if (rescales) {
        cross = cross_products_of(Y, X, w);
        reevaluate_hyperparameters(cross, Y, X, w, hyper);
      }
      update_hyperparameters(hierarchy, cross, Y, X, w, hyper);
      make_exact(Y, X, w, cross, hyper);
      niw_prior = hyper.prior;
      V_inverse = hyper.P;
      coefficients = draw_niw(hyper.posterior);
    } else {
      if (!rescales && i == 0) {
        fixed_posterior = niw_posterior_moments(Y, X, V_inverse, w, niw_prior);
        prepare_repeated_draws(fixed_posterior);
      }
      coefficients = rescales ? sample_coefficients(Y, X, V_inverse, w, niw_prior)
                              : draw_niw(fixed_posterior);
    }
    state.A = std::move(coefficients.A);
    state.Sigma = std::move(coefficients.Sigma);
    // The factor and the residuals feed only the Student-t and volatility
    // steps and the moves; the homoskedastic normal model never reads them.
    if (rescales) {
      L = std::move(coefficients.L);
      // The observation route forms the residuals along with the draw.
      if (coefficients.residuals.is_empty()) {
        E = Y - state.A * X;
      } else {
        E = std::move(coefficients.residuals);
      }
      prior_part = scale_given_coefficients(state.A, V_inverse, niw_prior);
      scale_terms = niw_scale_statistics(prior_part, L);
      rescale_along_ridges(state, w, scale_terms, homoskedastic, normal_errors, centred);
    }

    if (i % thin == 0) {
      keep_draw(draws, k, state);
      if (hierarchical) hyper_draws.col(k) = hyper.theta;
      ++k;
    }
  }

  arma::vec hyperparameters;
  if (hierarchical) {
    hyperparameters = hyper.theta;
    state.V = arma::inv_sympd(V_inverse);
  }
  return {std::move(draws),
          std::move(state),
          adaptive_scale,
          settings.first_iteration + n_draws,
          joint_proposal_as_vector(proposal),
          std::move(hyper_draws),
          std::move(hyperparameters)};
}

}  // namespace quend
