#include "draws/hyperparameters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "draws/triangular.h"

namespace quend {

namespace {

// The same accuracy requirements as the coefficient step: the factor of W
// must keep about six digits in every pivot, and S_bar = S + Y~Y~' + A0 P A0'
// - C C' must keep more than 1e-4 of each diagonal entry.  Otherwise the
// posterior comes from the coefficient step's own, more careful route.
const double pivot_ratio_allowed = 1e10;
const double cancelled_fraction_allowed = 1e-4;

double log_det_of_lower(const arma::mat& L) { return 2.0 * arma::sum(arma::log(L.diag())); }

// log|M| of a symmetric positive definite M through its Cholesky factor.
double log_det_spd(const arma::mat& M) {
  arma::mat R;
  if (!arma::chol(R, arma::symmatu(M))) {
    throw std::runtime_error("chol(): decomposition failed");
  }
  return log_det_of_lower(R.t());
}

// The posterior from the cross-products, as the coefficient step forms it
// from the weighted data: `accurate` when it meets the accuracy
// requirements, `cancelled` when only S_bar lost digits (enough for the
// marginal likelihood, not for a draw), `failed` when a factor failed.
enum class cross_product_posterior { accurate, cancelled, failed };
cross_product_posterior posterior_from_cross_products(const weighted_cross_products& cross,
                                                      const arma::mat& P,
                                                      const niw_prior_terms& prior,
                                                      niw_posterior& posterior) {
  using result = cross_product_posterior;
  arma::mat W = P + cross.XX;
  W = (W + W.t()) * 0.5;
  try {
    posterior.L = reversed_cholesky(W);
  } catch (const std::runtime_error&) {
    return result::failed;
  }
  const double smallest = arma::min(arma::square(posterior.L.diag()));
  if (!(smallest > 0.0 && W.diag().max() <= pivot_ratio_allowed * smallest)) {
    return result::failed;
  }
  posterior.C_reversed = arma::fliplr(prior.A0P + cross.YX);
  solve_right_lower(posterior.C_reversed, posterior.L, true);
  arma::mat& S_bar = posterior.S_bar;
  S_bar = prior.S_plus + cross.YY;
  const arma::vec gross_diagonal = S_bar.diag();
  S_bar -= posterior.C_reversed * posterior.C_reversed.t();
  const bool cancelled = arma::any(S_bar.diag() <= cancelled_fraction_allowed * gross_diagonal);
  S_bar = (S_bar + S_bar.t()) * 0.5;
  posterior.nu_bar = prior.nu + static_cast<double>(cross.T);
  try {
    posterior.S_bar_factor = arma::flipud(arma::fliplr(reversed_cholesky(S_bar)));
  } catch (const std::runtime_error&) {
    return result::failed;
  }
  return cancelled ? result::cancelled : result::accurate;
}

}  // namespace

hierarchy_terms read_hierarchy(const Rcpp::List& hierarchy) {
  hierarchy_terms terms;
  terms.unit_variance = Rcpp::as<arma::vec>(hierarchy["unit_variance"]);
  terms.fixed_variance = Rcpp::as<arma::vec>(hierarchy["fixed_variance"]);
  terms.A0 = Rcpp::as<arma::mat>(hierarchy["A"]);
  terms.S0 = Rcpp::as<arma::mat>(hierarchy["S"]);
  terms.nu0 = Rcpp::as<double>(hierarchy["nu"]);
  terms.dummy_Y = Rcpp::as<arma::mat>(hierarchy["dummy_Y"]);
  terms.dummy_X = Rcpp::as<arma::mat>(hierarchy["dummy_X"]);
  terms.group = arma::conv_to<arma::uvec>::from(Rcpp::as<arma::vec>(hierarchy["dummy_group"]));
  terms.shape = Rcpp::as<arma::vec>(hierarchy["hyper_shape"]);
  terms.scale = Rcpp::as<arma::vec>(hierarchy["hyper_scale"]);
  terms.sampled = arma::find(Rcpp::as<arma::vec>(hierarchy["sampled"]) != 0.0);
  terms.proposal = Rcpp::as<arma::mat>(hierarchy["proposal"]);
  if (hierarchy.containsElementNamed("surrogate_mode")) {
    terms.surrogate_mode = Rcpp::as<arma::vec>(hierarchy["surrogate_mode"]);
    terms.surrogate_precision = Rcpp::as<arma::mat>(hierarchy["surrogate_precision"]);
  }
  if (hierarchy.containsElementNamed("steps")) {
    terms.steps = Rcpp::as<int>(hierarchy["steps"]);
  }
  const arma::uword K = terms.A0.n_cols;
  if (terms.unit_variance.n_elem != K || terms.fixed_variance.n_elem != K ||
      terms.dummy_X.n_rows != K || terms.dummy_Y.n_rows != terms.A0.n_rows ||
      terms.dummy_Y.n_cols != terms.dummy_X.n_cols || terms.group.n_elem != terms.dummy_X.n_cols ||
      terms.shape.n_elem != 3 || terms.scale.n_elem != 3 ||
      terms.proposal.n_rows != terms.sampled.n_elem ||
      terms.proposal.n_cols != terms.sampled.n_elem ||
      (!terms.surrogate_mode.is_empty() &&
       (terms.surrogate_mode.n_elem != terms.sampled.n_elem ||
        terms.surrogate_precision.n_rows != terms.sampled.n_elem ||
        terms.surrogate_precision.n_cols != terms.sampled.n_elem)) ||
      terms.steps < 0) {
    throw std::invalid_argument("`prior$hierarchy` does not match the model's dimensions.");
  }
  terms.sparse_dummy_X = arma::sp_mat(terms.dummy_X);
  terms.sparse_A0 = arma::sp_mat(terms.A0);
  for (arma::uword g = 0; g < 2; ++g) {
    const arma::uvec columns = arma::find(terms.group == g + 1);
    if (columns.is_empty()) continue;
    const arma::mat X = terms.dummy_X.cols(columns), Y = terms.dummy_Y.cols(columns);
    terms.group_XX[g] = X * X.t();
    terms.group_YX[g] = Y * X.t();
    terms.group_YY[g] = Y * Y.t();
  }
  return terms;
}

weighted_cross_products cross_products_of(const arma::mat& Y, const arma::mat& X,
                                          const arma::vec& w) {
  const arma::rowvec s = arma::sqrt(w).t();
  arma::mat X_tilde = X;
  X_tilde.each_row() %= s;
  arma::mat Y_tilde = Y;
  Y_tilde.each_row() %= s;
  weighted_cross_products cross;
  cross.XX = X_tilde * X_tilde.t();
  cross.YX = Y_tilde * X_tilde.t();
  cross.YY = Y_tilde * Y_tilde.t();
  cross.T = Y.n_cols;
  cross.X_tilde = std::move(X_tilde);
  cross.Y_tilde = std::move(Y_tilde);
  return cross;
}

namespace {

// The prior part of an evaluation at theta, which the weights do not touch:
// P, A0, S and nu with the dummies absorbed, log |P|, log |S| and the
// hyper-prior.
void set_prior_part(const hierarchy_terms& h, const arma::vec& theta, hyper_evaluation& e) {
  e.theta = theta;
  const arma::vec v = theta[0] * theta[0] * h.unit_variance + h.fixed_variance;
  const arma::vec precision = 1.0 / v;
  // The dummies at their weights: column j divided by mu or delta.
  arma::mat Yd = h.dummy_Y;
  arma::sp_mat Xd = h.sparse_dummy_X;
  arma::sp_mat VXd = Xd;
  for (arma::uword j = 0; j < Yd.n_cols; ++j) Yd.col(j) /= theta[h.group[j]];
  for (arma::sp_mat::iterator it = Xd.begin(); it != Xd.end(); ++it) {
    *it = (*it) / theta[h.group[it.col()]];
  }
  for (arma::sp_mat::iterator it = VXd.begin(); it != VXd.end(); ++it) {
    *it = (*it) * v[it.row()] / theta[h.group[it.col()]];
  }
  // The Minnesota prior updated by the dummies: P = V^-1 + Xd Xd',
  // A0 P = A0_M V^-1 + Yd Xd', and A0 from the Woodbury identity
  // P^-1 = V - V Xd M^-1 Xd' V with M = I + Xd' V Xd (n x n, n dummies).
  arma::mat A0P_minnesota = h.A0;
  A0P_minnesota.each_row() %= precision.t();
  e.precision = precision;
  e.P = arma::diagmat(precision);
  e.prior.A0P = A0P_minnesota;
  const arma::sp_mat scaled_A0 = h.sparse_A0 * arma::sp_mat(arma::diagmat(arma::sqrt(precision)));
  e.prior.S_plus = h.S0 + arma::mat(scaled_A0 * scaled_A0.t());
  e.log_det_P = -arma::sum(arma::log(v));
  e.prior.A0 = h.A0;
  e.prior.S = h.S0;
  if (Yd.n_cols == 0) e.prior.root_precision = arma::sqrt(precision).t();
  if (Yd.n_cols > 0) {
    for (arma::uword g = 0; g < 2; ++g) {
      const double squared_weight = 1.0 / (theta[g + 1] * theta[g + 1]);
      if (h.group_XX[g].is_empty()) continue;
      e.P += squared_weight * h.group_XX[g];
      e.prior.A0P += squared_weight * h.group_YX[g];
      e.prior.S_plus += squared_weight * h.group_YY[g];
    }
    arma::mat M(Xd.t() * VXd);
    M.diag() += 1.0;
    e.log_det_P += log_det_spd(M);
    arma::mat G = e.prior.A0P;
    G.each_row() %= v.t();
    const arma::mat GXd = G * Xd;
    const arma::mat correction =
        arma::solve(arma::symmatu(M), GXd.t(), arma::solve_opts::likely_sympd).t();
    e.prior.A0 = G - correction * VXd.t();
    // S = S_M + the dummies' residuals and the shift of the mean, as sums of
    // positive semi-definite terms.
    const arma::mat residuals = Yd - e.prior.A0 * Xd;
    arma::mat shift = e.prior.A0 - h.A0;
    shift.each_row() %= arma::sqrt(precision).t();
    e.prior.S = h.S0 + residuals * residuals.t() + shift * shift.t();
    e.prior.S = (e.prior.S + e.prior.S.t()) * 0.5;
  }
  e.weighted_dummy_X = std::move(Xd);
  e.prior.nu = h.nu0 + static_cast<double>(Yd.n_cols);
  e.log_det_S = log_det_spd(e.prior.S);
  // Gamma hyper-priors of the sampled values, with the Jacobian of the
  // logarithm: shape log(theta) - theta / scale.
  e.log_hyper_prior = 0.0;
  for (const arma::uword k : h.sampled) {
    e.log_hyper_prior += h.shape[k] * std::log(theta[k]) - theta[k] / h.scale[k];
  }
}

}  // namespace

void reevaluate_hyperparameters(const weighted_cross_products& cross, const arma::mat& Y,
                                const arma::mat& X, const arma::vec& w, hyper_evaluation& e) {
  const cross_product_posterior quality =
      posterior_from_cross_products(cross, e.P, e.prior, e.posterior);
  e.exact = quality == cross_product_posterior::accurate;
  if (quality == cross_product_posterior::failed) {
    e.posterior = niw_posterior_moments(Y, X, e.P, w, e.prior);
    e.exact = true;
    if (e.posterior.S_bar_factor.is_empty()) {
      throw std::runtime_error("inv_sympd(): matrix is singular or not positive definite");
    }
  }
  const double N = static_cast<double>(e.prior.A0.n_rows);
  // log |S_bar| from its upper factor M (M M' = S_bar).
  const double log_det_S_bar =
      2.0 * arma::sum(arma::log(e.posterior.S_bar_factor.diag()));
  e.log_target = -0.5 * N * (log_det_of_lower(e.posterior.L) - e.log_det_P) +
                 0.5 * e.prior.nu * e.log_det_S - 0.5 * e.posterior.nu_bar * log_det_S_bar +
                 e.log_hyper_prior;
}

hyper_evaluation evaluate_hyperparameters(const hierarchy_terms& h,
                                          const weighted_cross_products& cross,
                                          const arma::mat& Y, const arma::mat& X,
                                          const arma::vec& w, const arma::vec& theta) {
  hyper_evaluation e;
  set_prior_part(h, theta, e);
  reevaluate_hyperparameters(cross, Y, X, w, e);
  return e;
}

namespace {

// The normal approximation's log density (up to a constant) at theta.
double surrogate_log_density(const hierarchy_terms& h, const arma::vec& theta) {
  arma::vec x(h.sampled.n_elem);
  for (arma::uword k = 0; k < x.n_elem; ++k) {
    x[k] = std::log(theta[h.sampled[k]]) - h.surrogate_mode[k];
  }
  return -0.5 * arma::dot(x, h.surrogate_precision * x);
}

void metropolis_step(const hierarchy_terms& h, const weighted_cross_products& cross,
                     const arma::mat& Y, const arma::mat& X, const arma::vec& w,
                     hyper_evaluation& current) {
  arma::vec z(h.sampled.n_elem);
  for (arma::uword k = 0; k < z.n_elem; ++k) z[k] = R::norm_rand();
  const arma::vec step = h.proposal * z;
  arma::vec theta = current.theta;
  bool representable = true;
  for (arma::uword k = 0; k < h.sampled.n_elem; ++k) {
    double& value = theta[h.sampled[k]];
    value *= std::exp(step[k]);
    representable = representable && std::isfinite(value) && value > 0.0;
  }
  double log_u = std::log(R::unif_rand());
  if (!representable) return;
  double screened = 0.0;
  if (!h.surrogate_mode.is_empty()) {
    screened = surrogate_log_density(h, theta) - surrogate_log_density(h, current.theta);
    if (!(log_u < screened)) return;
    log_u = std::log(R::unif_rand());
  }
  try {
    hyper_evaluation proposal = evaluate_hyperparameters(h, cross, Y, X, w, theta);
    if (log_u < proposal.log_target - current.log_target - screened) {
      current = std::move(proposal);
    }
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

void update_hyperparameters(const hierarchy_terms& h, const weighted_cross_products& cross,
                            const arma::mat& Y, const arma::mat& X, const arma::vec& w,
                            hyper_evaluation& current) {
  for (int s = 0; s < std::max(h.steps, 1); ++s) metropolis_step(h, cross, Y, X, w, current);
}

int default_steps(double N, double K, double T, bool weights_change) {
  if (!weights_change) return 3;
  const double evaluation = K / 3.0 + N, coefficient_step = T + K / 3.0 + N;
  return evaluation < 0.2 * coefficient_step ? 3 : 1;
}

void drop_surrogate(hierarchy_terms& h) {
  h.surrogate_mode.reset();
  h.surrogate_precision.reset();
}

void make_exact(const arma::mat& Y, const arma::mat& X, const arma::vec& w,
                const weighted_cross_products& cross, hyper_evaluation& e) {
  if (e.exact) return;
  niw_posterior& posterior = e.posterior;
  // A_bar = C R from the factor of W (columns reversed), then the residuals
  // of the observations and of the prior's two parts.
  arma::mat A_bar = posterior.C_reversed;
  solve_right_lower(A_bar, posterior.L, false);
  A_bar = arma::fliplr(A_bar);
  const arma::mat residuals = cross.Y_tilde - A_bar * cross.X_tilde;
  const arma::mat shift = A_bar - e.prior.A0;
  arma::mat scaled_shift = shift;
  scaled_shift.each_row() %= arma::sqrt(e.precision).t();
  arma::mat S_bar = e.prior.S + residuals * residuals.t() + scaled_shift * scaled_shift.t();
  if (e.weighted_dummy_X.n_cols > 0) {
    const arma::mat dummy_shift = shift * e.weighted_dummy_X;
    S_bar += dummy_shift * dummy_shift.t();
  }
  S_bar = (S_bar + S_bar.t()) * 0.5;
  try {
    posterior.S_bar_factor = arma::flipud(arma::fliplr(reversed_cholesky(S_bar)));
    posterior.S_bar = std::move(S_bar);
  } catch (const std::runtime_error&) {
    posterior = niw_posterior_moments(Y, X, e.P, w, e.prior);
  }
  e.exact = true;
}

}  // namespace quend
