#ifndef QUEND_FORECAST_MULTIPLIERS_H
#define QUEND_FORECAST_MULTIPLIERS_H

#include <RcppArmadillo.h>

namespace quend {

// Volatility paths: h <- rho h + omega e per period from h_T; returns the
// horizon x S matrix of exp(h).  Random numbers: S normals per period.
arma::mat forecast_sigma2_sv1(arma::vec& h_T, arma::vec& rho, arma::vec& omega,
                              const int& horizon);

// Latent scale paths: (nu_s - 2) / chi2(nu_s), horizon x S.  Random numbers:
// one engine seed per period.
arma::mat forecast_lambda_t1(arma::vec& nu, const int& horizon);

}  // namespace quend

#endif
