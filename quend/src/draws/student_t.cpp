#include "draws/student_t.h"

#include <cmath>

#include "bridge/rcpptn.h"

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

double log_kernel_df(const double& nu, const arma::vec& lambda) {
  const int T = static_cast<int>(lambda.n_elem);
  double kernel = 0.0 - T * std::lgamma(nu / 2.0);
  kernel += (T * 0.5 * nu) * std::log((nu - 2.0) * 0.5);
  // Materialised so that the logarithms run in Armadillo's parallel loop.
  const arma::vec log_lambda = arma::log(lambda);
  kernel -= arma::accu(log_lambda) * ((nu + 2.0) * 0.5);
  kernel -= arma::accu(1.0 / lambda) * ((nu - 2.0) * 0.5);
  // Prior (nu - 1)^-2 on nu > 2, a proper density.
  kernel -= 2.0 * std::log(nu - 1.0);
  return kernel;
}

Rcpp::List sample_df(double& nu, double& adaptive_scale, const arma::vec& lambda,
                     const int& s, const arma::vec& adaptation) {
  const double proposal = RcppTN::rtn1(nu, adaptive_scale, 2.0, R_PosInf);
  const double log_kernel_proposal = log_kernel_df(proposal, lambda);
  const double log_kernel_current = log_kernel_df(nu, lambda);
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

}  // namespace quend
