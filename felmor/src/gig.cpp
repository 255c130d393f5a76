// [[Rcpp::interfaces(r, cpp)]]
#include <RcppArmadillo.h>
#include <R_ext/Rdynload.h>
#include <cmath>

namespace {

// GIGrvg's registered C-callable: n draws from GIG(lambda, chi, psi) returned
// as a fresh numeric vector. It does not call GetRNGstate()/PutRNGstate().
typedef SEXP (*gigrvg_draw_fn)(int, double, double, double);

gigrvg_draw_fn gigrvg_draw() {
  static gigrvg_draw_fn fn = nullptr;
  if (fn == nullptr) {
    // Loading GIGrvg's namespace registers its callables; a failure to load
    // surfaces as a C++ exception rather than a long jump.
    Rcpp::Environment::namespace_env("GIGrvg");
    fn = reinterpret_cast<gigrvg_draw_fn>(R_GetCCallable("GIGrvg", "do_rgig"));
  }
  return fn;
}

// The parameter domain of the GIG distribution: chi > 0 and psi > 0, or one
// of the two limits chi = 0 with lambda > 0 (a gamma distribution) and
// psi = 0 with lambda < 0 (an inverse gamma distribution). With lambda = 0
// the density needs omega = sqrt(chi * psi) > 0, which the generator rejects
// when the product underflows to zero.
bool gig_parameters_valid(double lambda, double chi, double psi) {
  if (!std::isfinite(lambda) || !std::isfinite(chi) || !std::isfinite(psi)) {
    return false;
  }
  if (chi < 0.0 || psi < 0.0) return false;
  if (chi > 0.0 && psi > 0.0) return lambda != 0.0 || std::sqrt(chi * psi) > 0.0;
  if (chi == 0.0 && psi > 0.0) return lambda > 0.0;
  if (psi == 0.0 && chi > 0.0) return lambda < 0.0;
  return false;
}

struct gig_call {
  double lambda, chi, psi;
};

SEXP gig_call_draw(void* data) {
  const gig_call* p = static_cast<const gig_call*>(data);
  return gigrvg_draw()(1, p->lambda, p->chi, p->psi);
}

}  // namespace

// do_rgig1(lambda, chi, psi): one exact draw from the generalised inverse
// Gaussian distribution GIG(lambda, chi, psi), density proportional to
// x^(lambda - 1) exp(-(chi / x + psi * x) / 2) on x > 0.
//
// The draw comes from GIGrvg's generator (Hoermann and Leydold, 2014), called
// through its C-callable do_rgig, which also covers the limits chi = 0
// (gamma with shape lambda and rate psi / 2) and psi = 0 (inverse gamma with
// shape -lambda and scale chi / 2).
//
// Random numbers: whatever GIGrvg's generator consumes from R's generator for
// one draw (a random number of uniforms in its ratio-of-uniforms rejection
// loops; R's rgamma in the limits). This function does not get or put the
// RNG state: the caller's RNG scope applies (the .Call entry point and the
// generated C++ interface open one).
//
// Errors: parameters outside the domain (NaN or infinite values, negative chi
// or psi, both zero, a limit with the wrong sign of lambda) and a non-finite
// draw from the generator.

//' One draw from the generalised inverse Gaussian distribution
//'
//' Draws \eqn{X \sim GIG(\lambda, \chi, \psi)}, with density proportional to
//' \eqn{x^{\lambda - 1} \exp(-(\chi / x + \psi x) / 2)} for \eqn{x > 0}, using
//' the generator of the 'GIGrvg' package. Valid parameters are
//' \eqn{\chi > 0, \psi > 0}; or \eqn{\chi = 0} with \eqn{\lambda > 0,
//' \psi > 0} (a gamma distribution with shape \eqn{\lambda} and rate
//' \eqn{\psi / 2}); or \eqn{\psi = 0} with \eqn{\lambda < 0, \chi > 0} (an
//' inverse gamma distribution with shape \eqn{-\lambda} and scale
//' \eqn{\chi / 2}). Anything else is an error.
//'
//' The draw uses R's random number generator, so `set.seed()` makes it
//' reproducible.
//'
//' @param lambda Index parameter \eqn{\lambda}.
//' @param chi Parameter \eqn{\chi \ge 0}.
//' @param psi Parameter \eqn{\psi \ge 0}.
//' @return A single positive number.
//' @examples
//' set.seed(1)
//' do_rgig1(0.5, 1, 2)
//' mean(replicate(1000, do_rgig1(2, 0, 2)))  # gamma(2, rate 1): mean 2
//' @export
// [[Rcpp::export]]
double do_rgig1(double lambda, double chi, double psi) {
  if (!gig_parameters_valid(lambda, chi, psi)) {
    Rcpp::stop("do_rgig1(): invalid parameters (lambda = %g, chi = %g, psi = %g)",
               lambda, chi, psi);
  }
  gig_call call = {lambda, chi, psi};
  // The generator reports errors through R's error mechanism; the unwind
  // protection turns such a long jump into a C++ exception that unwinds this
  // frame properly.
  SEXP draws = Rcpp::unwindProtect(&gig_call_draw, &call);
  const double x = REAL(draws)[0];
  if (!std::isfinite(x) || x < 0.0) {
    Rcpp::stop("do_rgig1(): the generator returned %g for (lambda = %g, chi = %g, psi = %g)",
               x, lambda, chi, psi);
  }
  return x;
}
