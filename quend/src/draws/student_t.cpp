#include "draws/student_t.h"

#include <cmath>
#include <stdexcept>

#include "bridge/rcpptn.h"
#include "draws/scale_moves.h"

namespace quend {

arma::vec sample_lambda(double& nu, arma::vec& u, const int N) {
  const int T = static_cast<int>(u.n_elem);
  // lambda_t | nu, e_t is inverse gamma with shape (nu + N) / 2 and scale
  // (nu - 2 + q_t) / 2, q_t = N u_t the quadratic form of observation t in
  // (sigma2_t Sigma)^-1.  The scales are identified against Sigma by their
  // prior mean of one, so the quadratic forms enter as they are.
  arma::vec lambda = (static_cast<double>(N) * u + nu) - 2.0;
  // One engine seeded by one uniform serves all T draws; with nu + N <= 0
  // Armadillo fills NaN without touching the generator.
  const arma::vec chi2 = arma::chi2rnd<arma::vec>(nu + N, T);
  lambda /= chi2;
  return lambda;
}

double log_prior_df(double nu, const df_prior& prior) {
  // The Lomax density of nu - 2, a proper prior; (nu - 1)^-2 by default.
  return std::log(prior.shape / prior.scale) -
         (prior.shape + 1.0) * std::log1p((nu - 2.0) / prior.scale);
}

double log_kernel_df_under_prior(double nu, const arma::vec& lambda, const df_prior& prior) {
  const int T = static_cast<int>(lambda.n_elem);
  double kernel = 0.0 - T * std::lgamma(nu / 2.0);
  kernel += (T * 0.5 * nu) * std::log((nu - 2.0) * 0.5);
  // Materialised so that the logarithms run in Armadillo's parallel loop.
  const arma::vec log_lambda = arma::log(lambda);
  kernel -= arma::accu(log_lambda) * ((nu + 2.0) * 0.5);
  kernel -= arma::accu(1.0 / lambda) * ((nu - 2.0) * 0.5);
  return kernel + log_prior_df(nu, prior);
}

double log_kernel_df(const double& nu, const arma::vec& lambda) {
  return log_kernel_df_under_prior(nu, lambda, df_prior());
}

double log_gamma_ratio(double nu, int N) {
  if (N <= 0) return 0.0;
  const double half_n = 0.5 * static_cast<double>(N);
  return std::lgamma(half_n) - R::lbeta(0.5 * nu, half_n);
}

double log_kernel_df_marginal(double nu, const arma::vec& q, const int N,
                              const df_prior& prior) {
  const double T = static_cast<double>(q.n_elem);
  const double half_shape = 0.5 * (nu + static_cast<double>(N));
  // (nu / 2) log((nu - 2) / 2) - ((nu + N) / 2) log((nu - 2 + q_t) / 2) as
  // -(N / 2) log((nu - 2) / 2) - ((nu + N) / 2) log1p(q_t / (nu - 2)): the
  // two terms of size nu log nu cancel in closed form, not in rounding.
  double kernel = T * (log_gamma_ratio(nu, N) -
                       0.5 * static_cast<double>(N) * std::log((nu - 2.0) * 0.5));
  double log_sum = 0.0;
  for (arma::uword t = 0; t < q.n_elem; ++t) log_sum += std::log1p(q[t] / (nu - 2.0));
  kernel -= half_shape * log_sum;
  return kernel + log_prior_df(nu, prior);
}

namespace {

// The Metropolis-Hastings step with the truncated-normal random walk on
// (2, Inf) and its adaptive scale, for any log kernel of nu.
template <typename Kernel>
Rcpp::List adaptive_df_step(double& nu, double& adaptive_scale, const int s,
                            const arma::vec& adaptation, Kernel log_kernel) {
  // The proposal is centred on nu: with nu > 2 the truncation point lies
  // below the centre, where the truncated-normal draw always returns.
  if (!(std::isfinite(nu) && nu > 2.0 && std::isfinite(adaptive_scale) &&
        adaptive_scale > 0.0)) {
    throw std::invalid_argument(tfm::format(
        "sample_df(): `nu` must be a finite number greater than 2 and `adaptive_scale` a "
        "finite positive number, not %g and %g",
        nu, adaptive_scale));
  }
  const double proposal = RcppTN::rtn1(nu, adaptive_scale, 2.0, R_PosInf);
  const double log_kernel_proposal = log_kernel(proposal);
  const double log_kernel_current = log_kernel(nu);
  // The truncation makes the proposal asymmetric: its normalising constant
  // depends on the centre, so the density ratio does not cancel.
  const double density_back = RcppTN::dtn1(nu, proposal, adaptive_scale, 2.0, R_PosInf);
  const double density_forward = RcppTN::dtn1(proposal, nu, adaptive_scale, 2.0, R_PosInf);
  const double ratio =
      (density_back / density_forward) * std::exp(log_kernel_proposal - log_kernel_current);
  const double uniform = R::runif(0.0, 1.0);
  // Written so that a ratio that is not a number counts as certain acceptance.
  const double acceptance = ratio < 1.0 ? ratio : 1.0;
  if (uniform < acceptance) nu = proposal;
  if (s >= 2) {
    // Robbins-Monro step on log(scale) toward the target acceptance rate,
    // driven by the acceptance probability rather than the outcome, with a
    // step size decaying as s^-decay so that the chain stays ergodic.
    const double target = adaptation(0);
    const double decay = adaptation(1);
    const double step = std::pow(static_cast<double>(s), -decay);
    adaptive_scale =
        std::exp(std::log(adaptive_scale) + 0.5 * std::log(1.0 + step * (acceptance - target)));
  }
  return Rcpp::List::create(Rcpp::Named("aux_df") = nu,
                            Rcpp::Named("adaptive_scale") = adaptive_scale);
}

}  // namespace

Rcpp::List sample_df(double& nu, double& adaptive_scale, const arma::vec& lambda,
                     const int& s, const arma::vec& adaptation) {
  const df_prior prior;
  return adaptive_df_step(nu, adaptive_scale, s, adaptation, [&](double value) {
    return log_kernel_df_under_prior(value, lambda, prior);
  });
}

double sample_df_with_scale(double& nu, double& adaptive_scale, const arma::vec& q,
                            const int N, const int s, const arma::vec& adaptation,
                            const df_prior& prior, const niw_scale_terms& scale_terms) {
  const double current_ratio = (nu - 2.0) / nu;
  const double T = static_cast<double>(q.n_elem);
  // Sigma -> c Sigma with c = ((nu - 2) / nu) / ((value - 2) / value) keeps
  // the scale matrix of the errors; the quadratic forms scale as 1 / c.
  auto factor = [&](double value) { return current_ratio / ((value - 2.0) / value); };
  arma::vec scaled(q.n_elem);
  adaptive_df_step(nu, adaptive_scale, s, adaptation, [&](double value) {
    const double c = factor(value);
    scaled = q / c;
    const double log_c = std::log(c);
    return log_kernel_df_marginal(value, scaled, N, prior) -
           0.5 * T * static_cast<double>(N) * log_c - scale_terms.exponent * log_c -
           0.5 * scale_terms.kappa * (1.0 / c - 1.0);
  });
  return factor(nu);
}

}  // namespace quend
