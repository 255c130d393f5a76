#ifndef QUEND_FORECAST_MULTIPLIERS_H
#define QUEND_FORECAST_MULTIPLIERS_H

#include <RcppArmadillo.h>

namespace quend {

// Volatility paths: from h_0 = h_T, h_{i+1} = rho % h_i + omega % e_i with
// e_i standard normal; returns the horizon x S matrix whose row i is
// exp(h_{i+1}) (S = length of rho).  Updates nothing.
// Random numbers: per period, S normals in one randn fill of a vector, drawn
// before that period's update; none when horizon or S is 0.
arma::mat forecast_sigma2_sv1(arma::vec& h_T, arma::vec& rho, arma::vec& omega,
                              const int& horizon);

// Latent scale paths: element (i, s) = (nu_s - 2) / chi2(nu_s), all
// independent; a column of NaN where nu_s <= 0.  Updates nothing.
// Random numbers: per period one chi2rnd call over the whole of nu, i.e. one
// engine seed from R's generator (also when S is 0).
arma::mat forecast_lambda_t1(arma::vec& nu, const int& horizon);

}  // namespace quend

#endif
