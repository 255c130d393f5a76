#include "draws/tails_volatility.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "draws/ar1_band.h"

namespace quend {

namespace {

// theta = (atanh rho, log sigma2v, log(nu - 2), log scale of Sigma).
const int n_theta = 4;
// The acceptance rate the proposal scale is steered toward, and the decay
// exponent and offset of the adaptation weights.
const double target_acceptance = 0.3;
const double adaptation_decay = 0.6;
const double adaptation_offset = 10.0;
// The initial proposal: the random walk's standard deviation on each
// coordinate of theta before any adaptation, scaled by 2.38 / sqrt(4) as a
// random walk in four dimensions.
const double initial_step = 0.2;
// Added to the adapted covariance so that it stays positive definite.
const double covariance_floor = 1e-8;
// The length of the wide random-walk steps relative to the adapted ones.
const double wide_step_factor = 3.0;
// Newton's method for the mode: at most this many steps, stopping when no
// coordinate moves by more than the tolerance; at most this many halvings of
// a step that does not raise the log density.
const int newton_max_steps = 60;
const double newton_tolerance = 1e-7;
const int newton_max_halvings = 40;

const double negative_infinity = -std::numeric_limits<double>::infinity();

// The terms of the Student-t log likelihood that vary with x_t, and their
// first and (negated) second derivatives: with z = q e^-x / (nu - 2) and
// a = (nu + N) / 2, l(x) = -(N / 2) x - a log(1 + z), l'(x) = -N / 2 +
// a z / (1 + z) and -l''(x) = a z / (1 + z)^2.
struct likelihood_terms {
  double half_n, half_shape, inverse_excess;
  double value(double q, double x) const {
    return -half_n * x - half_shape * std::log1p(q * std::exp(-x) * inverse_excess);
  }
  void derivatives(double q, double x, double& slope, double& curvature) const {
    const double z = q * std::exp(-x) * inverse_excess;
    const double share = z / (1.0 + z);
    slope = -half_n + half_shape * share;
    curvature = half_shape * share / (1.0 + z);
  }
};

likelihood_terms make_terms(int N, double nu) {
  return {0.5 * static_cast<double>(N), 0.5 * (nu + static_cast<double>(N)), 1.0 / (nu - 2.0)};
}

// sum_t l(x_t) - x'Qx / (2 sigma2v): the part of the log conditional of x.
double path_log_density(const arma::vec& x, const arma::vec& q, const likelihood_terms& terms,
                        double rho, double sigma2v) {
  double total = 0.0;
  for (arma::uword t = 0; t < x.n_elem; ++t) total += terms.value(q[t], x[t]);
  return total - ar1_precision_quadratic_form(x, rho) / (2.0 * sigma2v);
}

// The start of Newton's method: the per-period maximiser of the normal
// likelihood, log(q_t / N), a function of q alone.
arma::vec newton_start(const arma::vec& q, int N) {
  arma::vec start(q.n_elem);
  const double floor = std::numeric_limits<double>::min();
  for (arma::uword t = 0; t < q.n_elem; ++t) {
    start[t] = std::log(std::max(q[t], floor) / static_cast<double>(N));
  }
  return start;
}

// Cholesky factor of the tridiagonal P with diagonal `diagonal` and every
// off-diagonal entry `off_diagonal`: P = L L', L lower bidiagonal.  Returns
// false when P is not positive definite.
bool factor_tridiagonal(const arma::vec& diagonal, double off_diagonal, arma::vec& factor,
                        arma::vec& subdiagonal) {
  const arma::uword T = diagonal.n_elem;
  factor.set_size(T);
  subdiagonal.set_size(T);
  subdiagonal[0] = 0.0;
  double previous = 0.0;
  for (arma::uword t = 0; t < T; ++t) {
    const double below = t == 0 ? 0.0 : off_diagonal / previous;
    const double pivot = diagonal[t] - below * below;
    if (!(pivot > 0.0) || !std::isfinite(pivot)) return false;
    subdiagonal[t] = below;
    previous = factor[t] = std::sqrt(pivot);
  }
  return true;
}

// Solves L L' v = b in place.
void solve_factored(const arma::vec& factor, const arma::vec& subdiagonal, arma::vec& b) {
  const arma::uword T = b.n_elem;
  for (arma::uword t = 0; t < T; ++t) {
    if (t > 0) b[t] -= subdiagonal[t] * b[t - 1];
    b[t] /= factor[t];
  }
  for (arma::uword t = T; t-- > 0;) {
    if (t + 1 < T) b[t] -= subdiagonal[t + 1] * b[t + 1];
    b[t] /= factor[t];
  }
}

// |L'(x - mode)|^2.
double factored_quadratic_form(const path_approximation& approximation, const arma::vec& x) {
  const arma::uword T = x.n_elem;
  double total = 0.0;
  for (arma::uword t = 0; t < T; ++t) {
    double value = approximation.factor_diagonal[t] * (x[t] - approximation.mode[t]);
    if (t + 1 < T) value += approximation.factor_subdiagonal[t + 1] *
                            (x[t + 1] - approximation.mode[t + 1]);
    total += value * value;
  }
  return total;
}

// log g(x | theta) of the approximation, up to -T log(2 pi) / 2.
double approximation_log_density(const path_approximation& approximation, const arma::vec& x) {
  return approximation.log_determinant_half - 0.5 * factored_quadratic_form(approximation, x);
}

// A draw from the approximation: mode + L'^-1 z.
// Random numbers: T normals.
arma::vec draw_from_approximation(const path_approximation& approximation) {
  const arma::uword T = approximation.mode.n_elem;
  arma::vec z = arma::randn<arma::vec>(T);
  for (arma::uword t = T; t-- > 0;) {
    if (t + 1 < T) z[t] -= approximation.factor_subdiagonal[t + 1] * z[t + 1];
    z[t] /= approximation.factor_diagonal[t];
  }
  return approximation.mode + z;
}

struct theta_values {
  double rho, sigma2v, nu;
  // The factor c of Sigma relative to the Sigma the block started from.
  double factor;
};

theta_values from_unconstrained(const arma::vec& theta, double start_position) {
  return {std::tanh(theta[0]), std::exp(theta[1]), 2.0 + std::exp(theta[2]),
          std::exp(theta[3] - start_position)};
}

bool usable_theta(const theta_values& values) {
  return std::abs(values.rho) < 1.0 && values.sigma2v > 0.0 && std::isfinite(values.sigma2v) &&
         values.nu > 2.0 && std::isfinite(values.nu) && values.factor > 0.0 &&
         std::isfinite(values.factor);
}

}  // namespace

joint_proposal initial_joint_proposal() {
  joint_proposal proposal;
  proposal.mean.zeros(n_theta);
  proposal.covariance = arma::eye(n_theta, n_theta) * (initial_step * initial_step);
  proposal.log_scale = std::log(2.38 / std::sqrt(static_cast<double>(n_theta)));
  proposal.adapted = 0.0;
  return proposal;
}

arma::vec joint_proposal_as_vector(const joint_proposal& proposal) {
  arma::vec values(n_theta + n_theta * n_theta + 2);
  values.subvec(0, n_theta - 1) = proposal.mean;
  values.subvec(n_theta, n_theta + n_theta * n_theta - 1) = arma::vectorise(proposal.covariance);
  values[n_theta + n_theta * n_theta] = proposal.log_scale;
  values[n_theta + n_theta * n_theta + 1] = proposal.adapted;
  return values;
}

joint_proposal joint_proposal_from_vector(const arma::vec& values) {
  if (values.n_elem != static_cast<arma::uword>(n_theta + n_theta * n_theta + 2) ||
      !values.is_finite()) {
    return initial_joint_proposal();
  }
  joint_proposal proposal;
  proposal.mean = values.subvec(0, n_theta - 1);
  proposal.covariance = arma::reshape(values.subvec(n_theta, n_theta + n_theta * n_theta - 1),
                                      n_theta, n_theta);
  proposal.log_scale = values[n_theta + n_theta * n_theta];
  proposal.adapted = values[n_theta + n_theta * n_theta + 1];
  return proposal;
}

path_approximation approximate_path(const arma::vec& q, int N, double rho, double sigma2v,
                                    double nu) {
  const arma::uword T = q.n_elem;
  const likelihood_terms terms = make_terms(N, nu);
  const double prior_off_diagonal = -rho / sigma2v;
  path_approximation result;
  result.log_determinant_half = std::numeric_limits<double>::quiet_NaN();
  // The log conditional at a path, with its gradient and the diagonal of its
  // negated Hessian, in one pass (one exponential and one logarithm per
  // period).
  arma::vec gradient(T), diagonal(T), next_gradient(T), next_diagonal(T), step(T);
  auto evaluate = [&](const arma::vec& x, arma::vec& slope_out, arma::vec& diagonal_out) {
    double total = 0.0, quadratic = 0.0;
    for (arma::uword t = 0; t < T; ++t) {
      const double z = q[t] * std::exp(-x[t]) * terms.inverse_excess;
      const double share = z / (1.0 + z);
      total -= terms.half_n * x[t] + terms.half_shape * std::log1p(z);
      const double prior_diagonal = (t + 1 < T ? 1.0 + rho * rho : 1.0) / sigma2v;
      const double neighbours = (t > 0 ? x[t - 1] : 0.0) + (t + 1 < T ? x[t + 1] : 0.0);
      const double prior_slope = prior_diagonal * x[t] + prior_off_diagonal * neighbours;
      quadratic += x[t] * prior_slope;
      slope_out[t] = -terms.half_n + terms.half_shape * share - prior_slope;
      diagonal_out[t] = prior_diagonal + terms.half_shape * share / (1.0 + z);
    }
    // x'Qx / sigma2v = sum_t x_t (Q x)_t / sigma2v.
    return total - 0.5 * quadratic;
  };
  arma::vec& x = result.mode;
  x = newton_start(q, N);
  arma::vec candidate(T);
  double current = evaluate(x, gradient, diagonal);
  bool factored = std::isfinite(current);
  // Whether the factor is that of the precision at x.
  bool factor_at_x = false;
  for (int iteration = 0; factored && iteration < newton_max_steps; ++iteration) {
    factored = factor_tridiagonal(diagonal, prior_off_diagonal, result.factor_diagonal,
                                  result.factor_subdiagonal);
    factor_at_x = true;
    if (!factored) break;
    step = gradient;
    solve_factored(result.factor_diagonal, result.factor_subdiagonal, step);
    const double largest = arma::abs(step).max();
    if (!std::isfinite(largest)) {
      factored = false;
      break;
    }
    if (largest <= newton_tolerance) break;
    // The log density is concave: a Newton step that does not raise it is
    // halved until it does.
    double length = 1.0;
    bool raised = false;
    for (int halving = 0; halving <= newton_max_halvings; ++halving) {
      candidate = x + length * step;
      const double next = evaluate(candidate, next_gradient, next_diagonal);
      if (next >= current) {
        current = next;
        raised = true;
        break;
      }
      length *= 0.5;
    }
    if (!raised) break;
    x.swap(candidate);
    gradient.swap(next_gradient);
    diagonal.swap(next_diagonal);
    factor_at_x = false;
    if (length * largest <= newton_tolerance) break;
  }
  if (factored && !factor_at_x) {
    factored = factor_tridiagonal(diagonal, prior_off_diagonal, result.factor_diagonal,
                                  result.factor_subdiagonal);
  }
  // Parameters at which the conditional is numerically degenerate give an
  // approximation that the step never accepts (a NaN log determinant).
  if (factored) result.log_determinant_half = arma::accu(arma::log(result.factor_diagonal));
  return result;
}

double log_joint_density(const arma::vec& x, const arma::vec& q, int N, double rho,
                         double sigma2v, double nu, double sigma2_omega,
                         const df_prior& nu_prior) {
  if (!usable_theta({rho, sigma2v, nu, 1.0})) return negative_infinity;
  const double T = static_cast<double>(x.n_elem);
  const likelihood_terms terms = make_terms(N, nu);
  double value = path_log_density(x, q, terms, rho, sigma2v);
  // The terms of the Student-t likelihood that do not involve x.
  value += T * (std::lgamma(terms.half_shape) - std::lgamma(0.5 * nu) -
                terms.half_n * std::log(nu - 2.0));
  // The path's normalising constant, then the priors of theta with the
  // Jacobians of atanh, log and log(nu - 2).
  value -= 0.5 * T * std::log(sigma2v);
  value += std::log1p(-rho * rho);
  value += 0.5 * std::log(sigma2v) - sigma2v / (2.0 * sigma2_omega);
  value += log_prior_df(nu, nu_prior) + std::log(nu - 2.0);
  return std::isnan(value) ? negative_infinity : value;
}

joint_update update_tails_and_volatility(arma::vec& x, double& rho, double& sigma2v,
                                         double& nu, const arma::vec& q, int N,
                                         double sigma2_omega, const df_prior& nu_prior,
                                         const niw_scale_terms& scale_terms,
                                         double sigma_position, joint_proposal& proposal,
                                         int steps, bool adapt) {
  if (x.n_elem != q.n_elem) {
    throw std::logic_error("the volatility path and the quadratic forms differ in length");
  }
  const double T = static_cast<double>(q.n_elem);
  // log p(x, theta | ...) - log g(x | theta), the importance weight of a
  // path under the approximation at theta.  With Sigma -> c Sigma the
  // quadratic forms become q / c, the likelihood gains c^(-N T / 2) and the
  // prior of (A, c Sigma) gives c^-exponent exp(-kappa / (2 c)) (with the
  // Jacobian of the rescaling, on the Haar measure dc / c of the random walk
  // in log c).  An impossible state (as a start without volatility) accepts
  // the first usable proposal.
  auto weight_of = [&](const arma::vec& path, const theta_values& values, const arma::vec& scaled,
                       const path_approximation& approximation) {
    const double log_factor = std::log(values.factor);
    const double target =
        log_joint_density(path, scaled, N, values.rho, values.sigma2v, values.nu, sigma2_omega,
                          nu_prior) -
        (scale_terms.exponent + 0.5 * static_cast<double>(N) * T) * log_factor -
        0.5 * scale_terms.kappa / values.factor;
    const double weight = target - approximation_log_density(approximation, path);
    return std::isnan(weight) ? negative_infinity : weight;
  };
  arma::vec theta = {std::atanh(rho), std::log(sigma2v), std::log(nu - 2.0), sigma_position};
  if (!theta.is_finite()) {
    for (int i = 0; i < n_theta; ++i) {
      if (!std::isfinite(theta[i])) theta[i] = proposal.mean[i];
    }
  }
  theta_values current_values = from_unconstrained(theta, sigma_position);
  path_approximation current = approximate_path(q, N, current_values.rho,
                                                current_values.sigma2v, current_values.nu);
  double current_weight = weight_of(x, current_values, q, current);

  arma::mat proposal_factor;
  const arma::mat scaled_covariance =
      std::exp(2.0 * proposal.log_scale) *
      (proposal.covariance + covariance_floor * arma::eye(n_theta, n_theta));
  if (!arma::chol(proposal_factor, scaled_covariance, "lower")) {
    proposal_factor =
        arma::diagmat(arma::sqrt(arma::abs(scaled_covariance.diag()) + covariance_floor));
  }

  joint_update result = {0, 1.0};
  double acceptance_sum = 0.0;
  arma::vec scaled_q;
  for (int step = 0; step < steps; ++step) {
    // Every other update takes a step wide_step_factor times as long, which
    // crosses to the far side of a narrow conditional (as between heavy
    // tails with smooth volatility and near-normal errors with rough
    // volatility) where the short steps would crawl.
    const double length = step % 2 == 1 ? wide_step_factor : 1.0;
    const arma::vec candidate_theta =
        theta + length * (proposal_factor * arma::randn<arma::vec>(n_theta));
    const theta_values candidate_values = from_unconstrained(candidate_theta, sigma_position);
    double log_ratio = negative_infinity;
    arma::vec candidate_x;
    path_approximation candidate;
    if (usable_theta(candidate_values)) {
      scaled_q = q / candidate_values.factor;
      candidate = approximate_path(scaled_q, N, candidate_values.rho, candidate_values.sigma2v,
                                   candidate_values.nu);
      candidate_x = draw_from_approximation(candidate);
      log_ratio = weight_of(candidate_x, candidate_values, scaled_q, candidate) - current_weight;
    } else {
      // The same number of random numbers per step either way.
      candidate_x = arma::randn<arma::vec>(x.n_elem);
    }
    const double u = R::unif_rand();
    if (std::isnan(log_ratio)) log_ratio = negative_infinity;
    if (length == 1.0) acceptance_sum += std::min(1.0, std::exp(log_ratio));
    if (std::log(u) < log_ratio) {
      theta = candidate_theta;
      current_values = candidate_values;
      x = std::move(candidate_x);
      current = std::move(candidate);
      current_weight = log_ratio + current_weight;
      ++result.accepted;
    }
  }
  // The path alone, from the approximation at the current theta.
  {
    const arma::vec current_q = q / current_values.factor;
    arma::vec candidate_x = draw_from_approximation(current);
    const double candidate_weight = weight_of(candidate_x, current_values, current_q, current);
    const double u = R::unif_rand();
    if (std::isfinite(current.log_determinant_half) &&
        std::log(u) < candidate_weight - current_weight) {
      x = std::move(candidate_x);
    }
  }
  rho = current_values.rho;
  sigma2v = current_values.sigma2v;
  nu = current_values.nu;
  result.factor = current_values.factor;

  if (adapt && steps > 0) {
    // The running mean starts at the first adapted state.
    if (proposal.adapted == 0.0) proposal.mean = theta;
    const double gamma = std::pow(proposal.adapted + adaptation_offset, -adaptation_decay);
    const arma::vec deviation = theta - proposal.mean;
    proposal.mean += gamma * deviation;
    proposal.covariance += gamma * (deviation * deviation.t() - proposal.covariance);
    proposal.log_scale += gamma * (acceptance_sum / ((steps + 1) / 2) - target_acceptance);
    proposal.adapted += 1.0;
  }
  return result;
}

}  // namespace quend
