#include "draws/scale_moves.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "bridge/felmor.h"
#include "draws/triangular.h"

namespace quend {

namespace {

// Largest index T nu / 2 - exponent of the latent-scale factor's GIG
// conditional that the move draws from.  The generator loses its digits
// beyond about 1e15 (it returns NaN near 1e16), and past 1e12 the
// conditional's relative spread (about index^-1/2) is under 1e-6: the move
// then leaves the state as it is.  Whether it moves depends on nu alone,
// which the move does not change, so the chain keeps its target.
const double largest_gig_index = 1e12;

// Degrees of freedom of the Student-t proposal of the level shift: tails
// heavier than the target's on both sides.
const double proposal_df = 5.0;

struct level_density {
  double exponent, half_kappa, gamma, delta;
  double log_density(double a) const {
    return -exponent * a - half_kappa * std::exp(-a) - 0.5 * gamma * a * a + delta * a;
  }
  double slope(double a) const {
    return -exponent + half_kappa * std::exp(-a) - gamma * a + delta;
  }
  double curvature(double a) const { return -half_kappa * std::exp(-a) - gamma; }
};

// The mode of a strictly concave log density with a decreasing slope that
// changes sign: bracketed by doubling steps, then Newton steps kept inside
// the bracket (bisection when a step would leave it).
// Non-finite terms (a volatility block at an impossible value) fail rather
// than search for ever.
double concave_mode(const level_density& f) {
  double low = -1.0, high = 1.0;
  for (int i = 0; !(f.slope(low) >= 0.0) || !(f.slope(high) <= 0.0); ++i) {
    if (i == 64) {
      throw std::runtime_error(
          "volatility level: the conditional density has no mode (non-finite parameters)");
    }
    if (!(f.slope(low) >= 0.0)) low *= 2.0;
    if (!(f.slope(high) <= 0.0)) high *= 2.0;
  }
  double a = 0.0;
  if (a <= low || a >= high) a = 0.5 * (low + high);
  for (int i = 0; i < 200; ++i) {
    const double slope = f.slope(a);
    if (slope > 0.0) low = a; else high = a;
    double next = a - slope / f.curvature(a);
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (std::abs(next - a) <= 1e-12 * (1.0 + std::abs(a))) return next;
    a = next;
  }
  return a;
}

double log_t_density(double x) {
  return -0.5 * (proposal_df + 1.0) * std::log1p(x * x / proposal_df);
}

// One independence Metropolis-Hastings step for a shift with the log-concave
// density f, started at 0: a Student-t proposal centred at the mode and
// scaled by the curvature there.  Returns the new shift (0 when rejected).
// Random numbers: one t draw (R's rt), one uniform.
double metropolis_shift(const level_density& f) {
  const double mode = concave_mode(f);
  const double scale = 1.0 / std::sqrt(-f.curvature(mode));
  const double proposal = mode + scale * R::rt(proposal_df);
  const double log_ratio = f.log_density(proposal) - f.log_density(0.0) +
                           log_t_density((0.0 - mode) / scale) -
                           log_t_density((proposal - mode) / scale);
  return std::log(R::unif_rand()) < log_ratio ? proposal : 0.0;
}

}  // namespace

niw_scale_terms niw_scale_statistics(const coefficient_scale& prior_part, const arma::mat& L) {
  niw_scale_terms terms;
  terms.exponent = 0.5 * static_cast<double>(L.n_rows) * prior_part.degrees_of_freedom;
  if (prior_part.root.n_rows == L.n_rows) {
    arma::mat G = prior_part.root;
    solve_left_lower(L, G);
    terms.kappa = arma::accu(arma::square(G));
  } else {
    // No root (a scale that is not numerically positive definite): the
    // trace with Sigma^-1 formed.
    const arma::mat L_inverse = arma::inv(arma::trimatl(L));
    terms.kappa = arma::accu(prior_part.scale % (L_inverse.t() * L_inverse));
  }
  return terms;
}

double draw_volatility_level_shift(const niw_scale_terms& terms, const arma::vec& x,
                                   double rho, double sigma2v) {
  // With H the first-difference operator of the AR(1) (H x = (x_0,
  // x_1 - rho x_0, ...)), 1'Q1 = |H1|^2 and 1'Qx = (H1)'(Hx).
  const arma::uword T = x.n_elem;
  double ones_quadratic = 0.0, cross = 0.0;
  if (T > 0) {
    ones_quadratic = 1.0;
    cross = x[0];
    for (arma::uword t = 1; t < T; ++t) {
      ones_quadratic += (1.0 - rho) * (1.0 - rho);
      cross += (1.0 - rho) * (x[t] - rho * x[t - 1]);
    }
  }
  return metropolis_shift(
      {terms.exponent, 0.5 * terms.kappa, ones_quadratic / sigma2v, cross / sigma2v});
}

void split_scales_and_volatility(arma::vec& lambda, arma::vec& x, double rho, double sigma2v,
                                 double nu) {
  const arma::uword T = x.n_elem;
  if (lambda.n_elem != T) {
    throw std::logic_error("each_row(): incompatible size; expected 1x" + std::to_string(T) +
                           ", got 1x" + std::to_string(lambda.n_elem));
  }
  for (arma::uword t = 0; t < T; ++t) {
    // x_t given its neighbours: precision Q_tt / sigma2v, mean -(Q_t,t-1
    // x_{t-1} + Q_t,t+1 x_{t+1}) / Q_tt, with Q_tt = 1 + rho^2 but 1 at the end.
    const bool last = t + 1 == T;
    const double diagonal = last ? 1.0 : 1.0 + rho * rho;
    const double neighbours = (t > 0 ? x[t - 1] : 0.0) + (last ? 0.0 : x[t + 1]);
    const double precision = diagonal / sigma2v;
    const double deviation = x[t] - rho * neighbours / diagonal;
    // s: lambda_t -> lambda_t e^s (prior IG(nu / 2, (nu - 2) / 2), Jacobian
    // e^s), x_t -> x_t - s.
    const double shift = metropolis_shift(
        {0.5 * nu, 0.5 * (nu - 2.0) / lambda[t], precision, precision * deviation});
    lambda[t] *= std::exp(shift);
    x[t] -= shift;
  }
}

double draw_latent_scale_factor(const niw_scale_terms& terms, const arma::vec& lambda,
                                double nu) {
  const double T = static_cast<double>(lambda.n_elem);
  const double index = 0.5 * T * nu - terms.exponent;
  if (index > largest_gig_index) return 1.0;
  return felmor::do_rgig1(index, terms.kappa, (nu - 2.0) * arma::accu(1.0 / lambda));
}

}  // namespace quend
