/*
 * Forwards calls to felmor's native routines through pointers held in function-local statics. Most
 * wrappers use call_companion(), which converts the arguments to R objects, makes the call, raises
 * any failure value as an exception and converts the result back. The tridiagonal sampler passes
 * raw arrays instead, so it opens the random-number scope and checks the returned status itself.
 */
#include "bridge/felmor.h"

#include "bridge/callable.h"

#include <stdexcept>
#include <string>

namespace quend {
namespace felmor {

// Each wrapper keeps its pointer for the life of the process.
#define FELMOR_CALLABLE(NAME, SIGNATURE) \
  static const DL_FUNC callable = bridge::companion_callable(#NAME, SIGNATURE)

std::string ordinal(int n) {
  // If the lookup throws, the static stays uninitialised and the next call tries again.
  FELMOR_CALLABLE(ordinal, "std::string(*ordinal)(int)");
  return bridge::call_companion<std::string>(callable, n);
}

double do_rgig1(double lambda, double chi, double psi) {
  FELMOR_CALLABLE(do_rgig1, "double(*do_rgig1)(double,double,double)");
  return bridge::call_companion<double>(callable, lambda, chi, psi);
}

arma::vec precision_sampler_ar1(const arma::vec& diagonal, const double& off_diagonal,
                                const arma::vec& b) {
  typedef int (*sampler_t)(const double*, double, const double*, R_xlen_t, double*,
                           const char**);
  static const sampler_t callable = reinterpret_cast<sampler_t>(
      bridge::companion_array_callable("felmor_precision_sampler_ar1_into"));
  const arma::uword T = diagonal.n_elem;
  // Only one length is passed on, so a shorter b would be read past its end: with T = 3 and two
  // entries in b, this throws before the call.
  if (b.n_elem != T) {
    throw std::invalid_argument("precision_sampler_ar1(): d has length " + std::to_string(T) +
                                " but b has length " + std::to_string(b.n_elem));
  }
  // Left unfilled because the callee writes the draw here; it is returned only when the status is
  // zero.
  arma::vec x(T, arma::fill::none);
  const char* message = nullptr;
  int failed;
  {
    // The block closes the scope before the status is examined, so the generator state is settled
    // before any throw.
    bridge::nested_rng_scope scope;
    failed = callable(diagonal.memptr(), off_diagonal, b.memptr(), static_cast<R_xlen_t>(T),
                      x.memptr(), &message);
  }
  if (failed) throw std::invalid_argument(message);
  return x;
}

arma::uvec inverse_transform_sampling(const arma::vec& probabilities, const int T) {
  FELMOR_CALLABLE(inverse_transform_sampling,
                  "arma::uvec(*inverse_transform_sampling)(const arma::vec&,const int)");
  return bridge::call_companion<arma::uvec>(callable, probabilities, T);
}

arma::vec mvnrnd_cond(arma::vec x, arma::vec mu, arma::mat Omega) {
  FELMOR_CALLABLE(mvnrnd_cond, "arma::vec(*mvnrnd_cond)(arma::vec,arma::vec,arma::mat)");
  return bridge::call_companion<arma::vec>(callable, x, mu, Omega);
}

// The cubes arrive by non-const reference to match felmor's signature, but the callee works on R
// copies, so the caller's draws stay unchanged.
arma::field<arma::cube> felmor_ir(arma::cube& posterior_B, arma::cube& posterior_A,
                                  const int horizon, const int p, const bool standardise) {
  FELMOR_CALLABLE(felmor_ir,
                  "arma::field<arma::cube>(*felmor_ir)(arma::cube&,arma::cube&,const int,"
                  "const int,const bool)");
  return bridge::call_companion<arma::field<arma::cube>>(callable, posterior_B, posterior_A,
                                                          horizon, p, standardise);
}

arma::field<arma::cube> felmor_fevd_homosk(arma::field<arma::cube>& posterior_irf) {
  FELMOR_CALLABLE(felmor_fevd_homosk,
                  "arma::field<arma::cube>(*felmor_fevd_homosk)(arma::field<arma::cube>&)");
  // The field crosses as an R list with one array per cube.
  return bridge::call_companion<arma::field<arma::cube>>(callable, posterior_irf);
}

#undef FELMOR_CALLABLE

}  // namespace felmor
}  // namespace quend
