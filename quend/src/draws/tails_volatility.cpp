#include "draws/tails_volatility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "draws/ar1_band.h"

namespace quend {

namespace {

// theta = (atanh rho, log sigma2v, log(nu - 2)).
const int n_theta = 3;
// The acceptance rate the proposal scale is steered toward, and the decay
// exponent and offset of the adaptation weights.
const double target_acceptance = 0.3;
const double adaptation_decay = 0.6;
const double adaptation_offset = 10.0;
// The initial proposal: the random walk's standard deviation on each
// coordinate of theta before any adaptation, scaled by 2.38 / sqrt(3) as a
// random walk in three dimensions.
const double initial_step = 0.2;
// Degrees of freedom of the Student-t increments of the random walk.
const double increment_df = 3.0;
// Added to the adapted covariance so that it stays positive definite.
const double covariance_floor = 1e-8;
// Newton's method for the mode: at most this many steps, stopping when no
// coordinate moves by more than the tolerance; at most this many halvings of
// a step that does not raise the log density.
const int newton_max_steps = 60;
const double newton_tolerance = 1e-7;
const int newton_max_halvings = 40;

const double negative_infinity = -std::numeric_limits<double>::infinity();

// The model's terms for given theta.  With u_t = x_t + a and z = q_t e^-u /
// (nu - 2), the Student-t likelihood of period t is l(u) = -(N / 2) u -
// ((nu + N) / 2) log(1 + z) (up to terms of nu alone), with l'(u) = -N / 2 +
// ((nu + N) / 2) z / (1 + z) and -l''(u) = ((nu + N) / 2) z / (1 + z)^2.  The
// prior of (A, c Sigma) gives a the log density -exponent a - (kappa / 2) e^-a.
struct block_terms {
  double half_n, half_shape, inverse_excess, rho, sigma2v, exponent, half_kappa;
};

block_terms make_terms(int N, double rho, double sigma2v, double nu,
                       const niw_scale_terms& scale_terms) {
  return {0.5 * static_cast<double>(N), 0.5 * (nu + static_cast<double>(N)), 1.0 / (nu - 2.0),
          rho, sigma2v, scale_terms.exponent, 0.5 * scale_terms.kappa};
}

// The latent part of the log density, log p(q | x, a, nu) + log p(x | rho,
// sigma2v) + log p(a) up to terms of theta alone, at (x, a); with
// `derivatives`, also its gradient (gradient_x, gradient_a) and the negated
// Hessian: the diagonal of its x block (the x block is tridiagonal with the
// off-diagonal -rho / sigma2v), the x-a column (which equals -l''(u_t)) and
// its a-a entry.  One exponential and one logarithm per period; without
// `with_value` only the derivatives are formed (no logarithm) and the
// returned value is not the density.
struct latent_point {
  arma::vec gradient_x, hessian_diagonal, hessian_column;
  double gradient_a, hessian_corner;
};
double latent_log_density(const arma::vec& x, double a, const arma::vec& q, const block_terms& m,
                          latent_point* derivatives, bool with_value = true) {
  const arma::uword T = x.n_elem;
  const double off_diagonal = -m.rho / m.sigma2v;
  double total = 0.0, quadratic = 0.0, slope_sum = 0.0, curvature_sum = 0.0;
  for (arma::uword t = 0; t < T; ++t) {
    const double u = x[t] + a;
    const double z = q[t] * std::exp(-u) * m.inverse_excess;
    if (with_value) total -= m.half_n * u + m.half_shape * std::log1p(z);
    const double prior_diagonal = (t + 1 < T ? 1.0 + m.rho * m.rho : 1.0) / m.sigma2v;
    const double neighbours = (t > 0 ? x[t - 1] : 0.0) + (t + 1 < T ? x[t + 1] : 0.0);
    const double prior_slope = prior_diagonal * x[t] + off_diagonal * neighbours;
    if (with_value) quadratic += x[t] * prior_slope;
    if (derivatives != nullptr) {
      const double share = z / (1.0 + z);
      const double slope = -m.half_n + m.half_shape * share;
      const double curvature = m.half_shape * share / (1.0 + z);
      derivatives->gradient_x[t] = slope - prior_slope;
      derivatives->hessian_diagonal[t] = prior_diagonal + curvature;
      derivatives->hessian_column[t] = curvature;
      slope_sum += slope;
      curvature_sum += curvature;
    }
  }
  const double prior_a = m.half_kappa * std::exp(-a);
  if (derivatives != nullptr) {
    derivatives->gradient_a = slope_sum - m.exponent + prior_a;
    derivatives->hessian_corner = curvature_sum + prior_a;
  }
  // x'Qx / sigma2v = sum_t x_t (Q x)_t / sigma2v.
  return total - 0.5 * quadratic - m.exponent * a - prior_a;
}

// The start of Newton's method without a reference: the per-period maximiser
// of the normal likelihood, log(q_t / N), and a = 0.
arma::vec newton_start(const arma::vec& q, int N) {
  arma::vec start(q.n_elem);
  const double floor = std::numeric_limits<double>::min();
  for (arma::uword t = 0; t < q.n_elem; ++t) {
    start[t] = std::log(std::max(q[t], floor) / static_cast<double>(N));
  }
  return start;
}

// Cholesky factor of the arrowhead matrix M = [P b; b' d], P tridiagonal
// with diagonal `diagonal` and off-diagonal `off_diagonal`: M = F F' with
// F = [L 0; l' delta], L lower bidiagonal.  Returns false when M is not
// positive definite.
bool factor_arrowhead(const arma::vec& diagonal, double off_diagonal, const arma::vec& column,
                      double corner, path_approximation& factor) {
  const arma::uword T = diagonal.n_elem;
  factor.factor_diagonal.set_size(T);
  factor.factor_subdiagonal.set_size(T);
  factor.factor_row.set_size(T);
  double previous = 0.0, row_squares = 0.0;
  for (arma::uword t = 0; t < T; ++t) {
    const double below = t == 0 ? 0.0 : off_diagonal / previous;
    const double pivot = diagonal[t] - below * below;
    if (!(pivot > 0.0) || !std::isfinite(pivot)) return false;
    factor.factor_subdiagonal[t] = below;
    previous = factor.factor_diagonal[t] = std::sqrt(pivot);
    // l = L^-1 b, by forward substitution as L is formed.
    const double entry =
        (column[t] - (t > 0 ? below * factor.factor_row[t - 1] : 0.0)) / previous;
    factor.factor_row[t] = entry;
    row_squares += entry * entry;
  }
  const double last_pivot = corner - row_squares;
  if (!(last_pivot > 0.0) || !std::isfinite(last_pivot)) return false;
  factor.factor_corner = std::sqrt(last_pivot);
  return true;
}

// Solves F F' v = (b_x, b_a) in place.
void solve_arrowhead(const path_approximation& f, arma::vec& b_x, double& b_a) {
  const arma::uword T = b_x.n_elem;
  // F y = b.
  double row_product = 0.0;
  for (arma::uword t = 0; t < T; ++t) {
    if (t > 0) b_x[t] -= f.factor_subdiagonal[t] * b_x[t - 1];
    b_x[t] /= f.factor_diagonal[t];
    row_product += f.factor_row[t] * b_x[t];
  }
  b_a = (b_a - row_product) / f.factor_corner;
  // F' v = y.
  b_a /= f.factor_corner;
  for (arma::uword t = T; t-- > 0;) {
    b_x[t] -= f.factor_row[t] * b_a;
    if (t + 1 < T) b_x[t] -= f.factor_subdiagonal[t + 1] * b_x[t + 1];
    b_x[t] /= f.factor_diagonal[t];
  }
}

// |F'((x, a) - mode)|^2.
double factored_quadratic_form(const path_approximation& f, const arma::vec& x, double a) {
  const arma::uword T = x.n_elem;
  const double d_a = a - f.mode_a;
  double total = (f.factor_corner * d_a) * (f.factor_corner * d_a);
  for (arma::uword t = 0; t < T; ++t) {
    double value = f.factor_diagonal[t] * (x[t] - f.mode[t]) + f.factor_row[t] * d_a;
    if (t + 1 < T) value += f.factor_subdiagonal[t + 1] * (x[t + 1] - f.mode[t + 1]);
    total += value * value;
  }
  return total;
}

// log g(x, a | theta) of the approximation, up to -(T + 1) log(2 pi) / 2.
// An approximation whose factor failed (a NaN log determinant, the factor
// left empty or incomplete) has no density: NaN, which the step never
// accepts.
double approximation_log_density(const path_approximation& f, const arma::vec& x, double a) {
  if (!std::isfinite(f.log_determinant_half)) return std::numeric_limits<double>::quiet_NaN();
  return f.log_determinant_half - 0.5 * factored_quadratic_form(f, x, a);
}

// A draw from the approximation: mode + F'^-1 z.
// Random numbers: T + 1 normals (the path's, then a's).
void draw_from_approximation(const path_approximation& f, arma::vec& x, double& a) {
  const arma::uword T = f.mode.n_elem;
  x = arma::randn<arma::vec>(T);
  double z_a = arma::randn<double>();
  z_a /= f.factor_corner;
  for (arma::uword t = T; t-- > 0;) {
    x[t] -= f.factor_row[t] * z_a;
    if (t + 1 < T) x[t] -= f.factor_subdiagonal[t + 1] * x[t + 1];
    x[t] /= f.factor_diagonal[t];
  }
  x += f.mode;
  a = f.mode_a + z_a;
}

struct theta_values {
  double rho, sigma2v, nu;
};

theta_values from_unconstrained(const arma::vec& theta) {
  return {std::tanh(theta[0]), std::exp(theta[1]), 2.0 + std::exp(theta[2])};
}

bool usable_theta(const theta_values& values) {
  return std::abs(values.rho) < 1.0 && values.sigma2v > 0.0 && std::isfinite(values.sigma2v) &&
         values.nu > 2.0 && std::isfinite(values.nu);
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

path_approximation approximate_latent(const arma::vec& q, int N, double rho, double sigma2v,
                                      double nu, const niw_scale_terms& scale_terms,
                                      const arma::vec* start_x, double start_a) {
  const arma::uword T = q.n_elem;
  const block_terms terms = make_terms(N, rho, sigma2v, nu, scale_terms);
  const double off_diagonal = -rho / sigma2v;
  path_approximation result;
  result.log_determinant_half = std::numeric_limits<double>::quiet_NaN();
  latent_point here, there;
  for (latent_point* point : {&here, &there}) {
    point->gradient_x.set_size(T);
    point->hessian_diagonal.set_size(T);
    point->hessian_column.set_size(T);
  }
  arma::vec& x = result.mode;
  double& a = result.mode_a;
  x = start_x != nullptr && start_x->n_elem == T ? *start_x : newton_start(q, N);
  a = start_x != nullptr ? start_a : 0.0;
  arma::vec step_x(T), candidate_x(T);
  double current = latent_log_density(x, a, q, terms, &here);
  bool factored = std::isfinite(current);
  // Whether `current` holds the log density at (x, a).
  bool current_known = true;
  // Whether the factor is that of the Hessian at (x, a).
  bool factor_here = false;
  for (int iteration = 0; factored && iteration < newton_max_steps; ++iteration) {
    factored = factor_arrowhead(here.hessian_diagonal, off_diagonal, here.hessian_column,
                                here.hessian_corner, result);
    factor_here = true;
    if (!factored) break;
    step_x = here.gradient_x;
    double step_a = here.gradient_a;
    solve_arrowhead(result, step_x, step_a);
    const double largest = std::max(arma::abs(step_x).max(), std::abs(step_a));
    if (!std::isfinite(largest)) {
      factored = false;
      break;
    }
    if (largest <= newton_tolerance) break;
    // The log density f is concave: a Newton step that does not raise it is
    // halved until it does.  Concavity also gives f(c) - f(x) >= f'(c)(c - x),
    // so where the gradient at the candidate c still points along the step,
    // the step raised f and neither value is needed (the usual case: the
    // logarithms are then formed only at the start); otherwise the two values
    // decide.
    double length = 1.0, candidate_a = a;
    bool raised = false;
    for (int halving = 0; halving <= newton_max_halvings; ++halving) {
      candidate_x = x + length * step_x;
      candidate_a = a + length * step_a;
      latent_log_density(candidate_x, candidate_a, q, terms, &there, false);
      const double slope =
          arma::dot(there.gradient_x, step_x) + there.gradient_a * step_a;
      if (slope >= 0.0 && std::isfinite(slope)) {
        current_known = false;
        raised = true;
        break;
      }
      if (!current_known) {
        current = latent_log_density(x, a, q, terms, nullptr);
        current_known = true;
      }
      const double next = latent_log_density(candidate_x, candidate_a, q, terms, nullptr);
      if (next >= current) {
        current = next;
        raised = true;
        break;
      }
      length *= 0.5;
    }
    if (!raised) break;
    x.swap(candidate_x);
    a = candidate_a;
    std::swap(here, there);
    factor_here = false;
    if (length * largest <= newton_tolerance) break;
  }
  if (factored && !factor_here) {
    factored = factor_arrowhead(here.hessian_diagonal, off_diagonal, here.hessian_column,
                                here.hessian_corner, result);
  }
  // Parameters at which the conditional is numerically degenerate give an
  // approximation that the step never accepts (a NaN log determinant).
  if (factored) {
    result.log_determinant_half =
        arma::accu(arma::log(result.factor_diagonal)) + std::log(result.factor_corner);
  }
  return result;
}

double log_joint_density(const arma::vec& x, double a, const arma::vec& q, int N, double rho,
                         double sigma2v, double nu, double sigma2_omega,
                         const df_prior& nu_prior, const niw_scale_terms& scale_terms) {
  if (!usable_theta({rho, sigma2v, nu}) || !std::isfinite(a)) return negative_infinity;
  const double T = static_cast<double>(x.n_elem);
  const block_terms terms = make_terms(N, rho, sigma2v, nu, scale_terms);
  double value = latent_log_density(x, a, q, terms, nullptr);
  // The terms of the Student-t likelihood that do not involve the latent
  // values, the path's normalising constant, then the priors of theta with
  // the Jacobians of atanh, log and log(nu - 2).
  value += T * (log_gamma_ratio(nu, N) - terms.half_n * std::log(nu - 2.0));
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
                                         joint_proposal& proposal, int steps, bool adapt) {
  if (x.n_elem != q.n_elem) {
    throw std::logic_error("the volatility path and the quadratic forms differ in length");
  }
  // log p(x, a, theta | ...) - log g(x, a | theta): the importance weight of
  // the latent values under the approximation at theta.  An impossible state
  // (as a start without volatility) accepts the first usable proposal.
  auto weight_of = [&](const arma::vec& path, double a, const theta_values& values,
                       const path_approximation& approximation) {
    const double weight = log_joint_density(path, a, q, N, values.rho, values.sigma2v, values.nu,
                                            sigma2_omega, nu_prior, scale_terms) -
                          approximation_log_density(approximation, path, a);
    return std::isnan(weight) ? negative_infinity : weight;
  };
  arma::vec theta = {std::atanh(rho), std::log(sigma2v), std::log(nu - 2.0)};
  if (!theta.is_finite()) {
    for (int i = 0; i < n_theta; ++i) {
      if (!std::isfinite(theta[i])) theta[i] = proposal.mean[i];
    }
  }
  theta_values current_values = from_unconstrained(theta);
  // Newton's method starts from the mode at the proposal's mean: close to
  // every mode the updates ask for, and fixed during the updates (it depends
  // on q and the proposal, not on the state), as the Metropolis-Hastings
  // ratio requires.  Before any adaptation the start is the per-period one.
  path_approximation reference;
  const arma::vec* reference_start = nullptr;
  if (proposal.adapted > 0.0) {
    const theta_values mean_values = from_unconstrained(proposal.mean);
    if (usable_theta(mean_values)) {
      reference = approximate_latent(q, N, mean_values.rho, mean_values.sigma2v, mean_values.nu,
                                     scale_terms, nullptr, 0.0);
      if (std::isfinite(reference.log_determinant_half)) reference_start = &reference.mode;
    }
  }
  auto approximate_at = [&](const theta_values& values) {
    return approximate_latent(q, N, values.rho, values.sigma2v, values.nu, scale_terms,
                              reference_start, reference.mode_a);
  };
  // The latent a is the log factor of Sigma relative to the Sigma of q.
  double a = 0.0;
  path_approximation current = approximate_at(current_values);
  double current_weight = weight_of(x, a, current_values, current);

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
  arma::vec candidate_x;
  double candidate_a = 0.0;
  for (int step = 0; step < steps; ++step) {
    // Student-t increments (a normal over an independent chi-square
    // radius): mostly local steps, now and then a long one that returns from
    // the far tail of nu (near-normal errors with rough volatility) in a few
    // updates instead of a crawl.
    const arma::vec direction = proposal_factor * arma::randn<arma::vec>(n_theta);
    const double radius = std::sqrt(increment_df / R::rchisq(increment_df));
    const arma::vec candidate_theta = theta + radius * direction;
    const theta_values candidate_values = from_unconstrained(candidate_theta);
    double log_ratio = negative_infinity;
    path_approximation candidate;
    if (usable_theta(candidate_values)) {
      candidate = approximate_at(candidate_values);
      // Nothing to draw from where the approximation failed: rejected.
      if (std::isfinite(candidate.log_determinant_half)) {
        draw_from_approximation(candidate, candidate_x, candidate_a);
        log_ratio = weight_of(candidate_x, candidate_a, candidate_values, candidate) -
                    current_weight;
      }
    }
    const double u = R::unif_rand();
    if (std::isnan(log_ratio)) log_ratio = negative_infinity;
    acceptance_sum += std::min(1.0, std::exp(log_ratio));
    if (std::log(u) < log_ratio) {
      theta = candidate_theta;
      current_values = candidate_values;
      x = candidate_x;
      a = candidate_a;
      current = std::move(candidate);
      current_weight += log_ratio;
      ++result.accepted;
    }
  }
  // The latent values alone, from the approximation at the current theta.
  if (std::isfinite(current.log_determinant_half)) {
    draw_from_approximation(current, candidate_x, candidate_a);
    const double log_ratio =
        weight_of(candidate_x, candidate_a, current_values, current) - current_weight;
    if (std::log(R::unif_rand()) < log_ratio) {
      x = candidate_x;
      a = candidate_a;
    }
  }
  rho = current_values.rho;
  sigma2v = current_values.sigma2v;
  nu = current_values.nu;
  result.factor = std::exp(a);

  if (adapt && steps > 0) {
    // The running mean starts at the first adapted state.
    if (proposal.adapted == 0.0) proposal.mean = theta;
    const double gamma = std::pow(proposal.adapted + adaptation_offset, -adaptation_decay);
    const arma::vec deviation = theta - proposal.mean;
    proposal.mean += gamma * deviation;
    proposal.covariance += gamma * (deviation * deviation.t() - proposal.covariance);
    proposal.log_scale += gamma * (acceptance_sum / steps - target_acceptance);
    proposal.adapted += 1.0;
  }
  return result;
}

}  // namespace quend
