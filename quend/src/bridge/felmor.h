// Routines of the companion estimation package felmor, reached through R's
// registry of C-callables.  Each wrapper validates the callable's signature
// (but the tridiagonal sampler, reached on plain arrays) and fetches its
// pointer on first use, then calls it inside R's random-number scope so that
// felmor's draws continue quend's R stream.
// Failures come back as exceptions: an R error inside felmor as an exception
// with felmor's message, an interrupt or an unwind as Rcpp's own exceptions.
#ifndef QUEND_BRIDGE_FELMOR_H
#define QUEND_BRIDGE_FELMOR_H

#include <RcppArmadillo.h>

#include <string>

namespace quend {
namespace felmor {

// English ordinal of n: "1st", "2nd", "3rd", "4th", "11th", "21st", ...
std::string ordinal(int n);

// One draw x > 0 from GIG(lambda, chi, psi), density proportional to
// x^(lambda - 1) exp(-(chi / x + psi x) / 2).
double do_rgig1(double lambda, double chi, double psi);

// A draw from N(P^-1 b, P^-1) for the symmetric tridiagonal P with diagonal
// `diagonal` and every off-diagonal entry equal to `off_diagonal`.  Called
// through felmor's entry on plain arrays: the sweeps call it with vectors of
// length T, which the R-object protocol would copy into three new R vectors
// per call (garbage that R's collector then spends more time on than the
// copies take).  felmor's errors come back as std::invalid_argument with its
// message.
arma::vec precision_sampler_ar1(const arma::vec& diagonal, const double& off_diagonal,
                                const arma::vec& b);

// T indices in 0..9, index t drawn with probabilities 10t to 10t+9.
arma::uvec inverse_transform_sampling(const arma::vec& probabilities, const int T);

// A draw from N(mu, Omega) given the finite entries of x (non-finite = free).
arma::vec mvnrnd_cond(arma::vec x, arma::vec mu, arma::mat Omega);

// Impulse responses of the structural draws B (B Sigma B' = I) and the
// autoregressive draws A.
arma::field<arma::cube> felmor_ir(arma::cube& posterior_B, arma::cube& posterior_A,
                                  const int horizon, const int p, const bool standardise);

// Forecast error variance decompositions from impulse responses.
arma::field<arma::cube> felmor_fevd_homosk(arma::field<arma::cube>& posterior_irf);

}  // namespace felmor
}  // namespace quend

#endif
