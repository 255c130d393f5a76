#include "forecast/multipliers.h"

#include <cmath>
#include <stdexcept>

#include "draws/normals.h"
#include "sampler/progress.h"

namespace quend {

namespace {

// The zero-filled horizon x S result.  A negative horizon fails in Armadillo's
// allocation, except with S = 0 where it would give an empty matrix whose
// extent R cannot represent; that case fails with the same message.
arma::mat zero_paths(int horizon, int S) {
  if (horizon < 0 && S == 0) throw std::logic_error("Mat::init(): requested size is too large");
  return arma::mat(static_cast<arma::uword>(horizon), S, arma::fill::zeros);
}

}  // namespace

arma::mat forecast_sigma2_sv1(arma::vec& h_T, arma::vec& rho, arma::vec& omega,
                              const int& horizon) {
  const int S = static_cast<int>(rho.n_elem);
  arma::mat sigma2 = zero_paths(horizon, S);

  arma::vec h = h_T;
  arma::vec e(S);
  for (int i = 0; i < horizon; ++i) {
    poll_user_interrupt();
    fill_standard_normals(e);
    // Element-wise on plain vectors: Armadillo evaluates this in place into h
    // and reports a length mismatch as "element-wise multiplication".
    h = rho % h + omega % e;
    for (int s = 0; s < S; ++s) sigma2(i, s) = std::exp(h[s]);
  }
  return sigma2;
}

arma::mat forecast_lambda_t1(arma::vec& nu, const int& horizon) {
  const int S = static_cast<int>(nu.n_elem);
  arma::mat lambda = zero_paths(horizon, S);
  // Armadillo binds a reference to the first element: skip an empty result.
  if (lambda.n_elem > 0) lambda.each_row() += (nu - 2.0).t();

  arma::vec chi2(S);
  for (int i = 0; i < horizon; ++i) {
    poll_user_interrupt();
    // One call per period over the whole vector: one engine seed per period.
    chi2 = arma::chi2rnd(nu);
    for (int s = 0; s < S; ++s) lambda(i, s) /= chi2[s];
  }
  return lambda;
}

}  // namespace quend
