// Steps that the non-centred and the centred volatility sweeps share: the
// prior, the mixture indicators, the hyper-parameters s_ and sigma2_omega,
// the innovation variance, rho and the result list.  Both sweeps target the
// same model: log sigma2_t = omega htilde_t with htilde an AR(1) path
// (htilde_0 ~ N(0, 1), unit innovations), rho flat on (-1, 1),
// omega ~ N(0, sigma2_omega), sigma2_omega ~ Gamma(sv_a, scale s_),
// s_ ~ IG2(sv_s, 3); the centred sweep works on h = omega htilde, whose
// innovation variance is sigma2v = omega^2.
#ifndef QUEND_DRAWS_VOLATILITY_STEPS_H
#define QUEND_DRAWS_VOLATILITY_STEPS_H

#include <RcppArmadillo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "bridge/felmor.h"
#include "bridge/rcpptn.h"
#include "draws/ar1_band.h"
#include "draws/mixture.h"

namespace quend {

// Reads the prior shape "sv_a" and then the prior scale "sv_s" of the
// volatility block.  Draws nothing.
inline void read_volatility_prior(const Rcpp::List& prior, double& sv_a, double& sv_s) {
  sv_a = Rcpp::as<double>(prior["sv_a"]);
  sv_s = Rcpp::as<double>(prior["sv_s"]);
}

// Draws the mixture indicator S_t of every observation from its posterior
// given the residual of the linearised measurement equation (S is replaced),
// then writes the precision pi_t = 1 / v_{S_t} and the precision-weighted
// residual pi_t (u_t - m_{S_t}) of the chosen components into
// `component_precision` and `weighted_residual` (length T each).  The
// residual has length T (the sweeps form it from u).
// Random numbers: one uniform per observation (the indicators).
inline void draw_mixture_indicators(const arma::vec& residual, const arma::vec& u,
                                    const arma::mat& aux_mix, const int T, arma::uvec& S,
                                    arma::vec& component_precision,
                                    arma::vec& weighted_residual) {
  // The table is checked (at least 3 x 10) before anything is drawn.
  S = draw_mixture_components(residual, aux_mix);
  double precision_of[10], mean_of[10];
  for (int j = 0; j < 10; ++j) {
    precision_of[j] = 1.0 / aux_mix(2, j);
    mean_of[j] = aux_mix(1, j);
  }
  component_precision.set_size(T);
  weighted_residual.set_size(T);
  for (int t = 0; t < T; ++t) {
    const arma::uword component = S[t];
    component_precision[t] = precision_of[component];
    weighted_residual[t] = precision_of[component] * (u[t] - mean_of[component]);
  }
}

// One chi-square draw, the value that Armadillo's chi2rnd(df) gives: a
// 64-bit Mersenne Twister seeded by arma_rng::randi (one uniform from R's
// generator) feeds std::chi_squared_distribution(df).  chi2rnd default-
// constructs its engine and then seeds it again, initialising the engine's
// 2.5 KB of state twice; constructing it from the seed initialises it once
// and gives the same engine, so the same draw.  NaN without any draw when
// df <= 0.
inline double chi_square_draw(const double df) {
  if (!(df > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  using engine_type = std::mt19937_64;
  engine_type engine(static_cast<engine_type::result_type>(arma::arma_rng::randi<int>()));
  return std::chi_squared_distribution<double>(df)(engine);
}

// s_ | sigma2_omega ~ IG2(sv_s + 2 sigma2_omega, 2 sv_a + 3), drawn as
// (sv_s + 2 sigma2_omega) / chi2(2 sv_a + 3).  Returns the draw.
// Random numbers: one seeding uniform (none when 2 sv_a + 3 <= 0).
inline double draw_prior_scale_s_(const double sigma2_omega, const double sv_a,
                                  const double sv_s) {
  return (sv_s + 2.0 * sigma2_omega) / chi_square_draw(2.0 * sv_a + 3.0);
}

// sigma2_omega | omega, s_: the gamma prior (shape sv_a, scale s_) times the
// N(0, sigma2_omega) density of omega gives GIG(sv_a - 1/2, omega^2, 2 / s_).
// Both parameterisations draw it the same way (omega^2 is sigma2v).
// Random numbers: those of felmor's GIG generator.
inline double draw_sigma2_omega(const double omega_squared, const double s_,
                                const double sv_a) {
  return felmor::do_rgig1(sv_a - 0.5, omega_squared, 2.0 / s_);
}

// sigma2v | centred path h, rho, sigma2_omega: sigma2v = omega^2 with omega ~
// N(0, sigma2_omega) has the prior density proportional to
// sigma2v^(-1/2) exp(-sigma2v / (2 sigma2_omega)); the path contributes
// sigma2v^(-T/2) exp(-h'Qh / (2 sigma2v)).  Together
// GIG(-(T - 1) / 2, h'Qh, 1 / sigma2_omega).
// Random numbers: those of felmor's GIG generator.
inline double draw_innovation_variance(const double quadratic_form, const int T,
                                       const double sigma2_omega) {
  return felmor::do_rgig1(-0.5 * (T - 1), quadratic_form, 1.0 / sigma2_omega);
}

// rho | path h with innovation variance `innovation_variance`: the flat prior
// on (-1, 1) times the AR(1) likelihood (the first value's distribution does
// not involve rho) gives N(sum x y / sum x^2, innovation_variance / sum x^2)
// truncated to (-1, 1), with (x, y) = (h_{t-1}, h_t).
// A path without variation (sum x^2 = 0) says nothing about rho, which is
// then drawn from its prior.  When the conditional is nearly flat on the
// interval (its log density varies by at most 1 there), it is drawn by
// rejection from the uniform proposal: normal rejection would then almost
// never land inside the interval.
// Random numbers: one truncated-normal draw (RcppTN); for a flat path one
// uniform; in the nearly flat case pairs of uniforms until acceptance.
inline double draw_ar1_coefficient(const arma::vec& h, const double innovation_variance) {
  double sum_lag_squares, sum_lag_products;
  ar1_lag_sums(h, sum_lag_squares, sum_lag_products);
  if (!(sum_lag_squares > 0.0)) return R::runif(-1.0, 1.0);
  const double variance = innovation_variance / sum_lag_squares;
  const double mean = sum_lag_products / sum_lag_squares;
  if (2.0 * (std::abs(mean) + 1.0) <= variance) {
    // Largest log density on [-1, 1] is at the point nearest the mean.
    const double nearest = std::min(1.0, std::max(-1.0, mean));
    for (;;) {
      const double x = R::runif(-1.0, 1.0);
      const double log_ratio =
          ((nearest - mean) * (nearest - mean) - (x - mean) * (x - mean)) / (2.0 * variance);
      if (std::log(R::unif_rand()) < log_ratio) return x;
    }
  }
  return RcppTN::rtn1(mean, std::sqrt(variance), -1.0, 1.0);
}

// The state of the volatility block as the named list that both sweeps
// return; h and the indicators become T x 1 numeric matrices.  Draws nothing.
// Built with R's own allocation rather than Rcpp's list maker, which
// preserves and releases every element, and with the names' strings looked
// up once per process: the list is made once per sweep.
inline Rcpp::List volatility_state_list(const arma::vec& h, const double rho,
                                        const double omega, const double sigma2v,
                                        const double sigma2_omega, const double s_,
                                        const arma::uvec& S) {
  static const SEXP keys = [] {
    const char* key[] = {"aux_h",            "aux_rho", "aux_omega", "aux_sigma2v",
                         "aux_sigma2_omega", "aux_s_",  "aux_S"};
    SEXP x = PROTECT(Rf_allocVector(STRSXP, 7));
    for (int i = 0; i < 7; ++i) SET_STRING_ELT(x, i, Rf_mkChar(key[i]));
    R_PreserveObject(x);
    UNPROTECT(1);
    return x;
  }();
  const int T = static_cast<int>(h.n_elem);
  SEXP list = PROTECT(Rf_allocVector(VECSXP, 7));
  // A names vector of the list's own, so that no two results share one.
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 7));
  for (int i = 0; i < 7; ++i) SET_STRING_ELT(names, i, STRING_ELT(keys, i));
  Rf_setAttrib(list, R_NamesSymbol, names);
  SEXP path = Rf_allocMatrix(REALSXP, T, 1);
  SET_VECTOR_ELT(list, 0, path);
  std::copy(h.begin(), h.end(), REAL(path));
  const double scalars[] = {rho, omega, sigma2v, sigma2_omega, s_};
  for (int i = 0; i < 5; ++i) SET_VECTOR_ELT(list, i + 1, Rf_ScalarReal(scalars[i]));
  SEXP indicators = Rf_allocMatrix(REALSXP, static_cast<int>(S.n_elem), 1);
  SET_VECTOR_ELT(list, 6, indicators);
  double* indicator = REAL(indicators);
  for (arma::uword t = 0; t < S.n_elem; ++t) indicator[t] = static_cast<double>(S[t]);
  UNPROTECT(2);
  return Rcpp::List(list);
}

}  // namespace quend

#endif
