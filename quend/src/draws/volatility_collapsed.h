// The volatility block with the log-volatility path integrated out.  Given
// the mixture indicators S, the observations u_t = x_t + m_{S_t} + e_t,
// e_t ~ N(0, v_{S_t}), form a linear Gaussian state-space model for the
// centred path x (x_0 ~ N(0, sigma2v), x_t = rho x_{t-1} + N(0, sigma2v)).
// Drawing the indicators and (rho, sigma2v) with x integrated out, and x only
// afterwards, removes the strong dependence between the path, the
// indicators and the parameters that slows the one-at-a-time sweeps down.
#ifndef QUEND_DRAWS_VOLATILITY_COLLAPSED_H
#define QUEND_DRAWS_VOLATILITY_COLLAPSED_H

#include <RcppArmadillo.h>

namespace quend {

// log p(u | S, rho, sigma2v) with x integrated out, by the Kalman filter, up
// to the constant -T log(2 pi) / 2.  y_t = u_t - m_{S_t}, v_t = v_{S_t}.
// Draws nothing.
double ar1_marginal_log_likelihood(const arma::vec& y, const arma::vec& v, double rho,
                                   double sigma2v);

// One sweep of single-site draws of every indicator S_t from its conditional
// given all other indicators and u, with x integrated out (Gerlach, Carter
// and Kohn, 2000): a backward pass summarises what the later observations
// say about x_t under the current later indicators, and a forward filter
// draws S_0, S_1, ... in turn.  Updates S in place.
// Random numbers: one uniform per observation, in time order.
void draw_indicators_path_integrated(arma::uvec& S, const arma::vec& u, const arma::mat& aux_mix,
                                     double rho, double sigma2v);

// The collapsed refresh of the volatility block: the indicators (as above),
// then atanh(rho) and log(sigma2v) by univariate slice sampling (stepping
// out, Neal 2003) from p(rho, sigma2v | u, S, sigma2_omega) with x
// integrated out (rho flat on (-1, 1); sigma2v = omega^2 with
// omega ~ N(0, sigma2_omega)), then x from p(x | u, S, rho, sigma2v).
// Updates S, rho, sigma2v and x (the centred path, resized to length T).
// Random numbers: the indicator sweep's, the two slice steps' uniforms, then
// T normals of felmor's precision sampler.
void refresh_volatility_collapsed(arma::vec& x, arma::uvec& S, double& rho, double& sigma2v,
                                  double sigma2_omega, const arma::vec& u,
                                  const arma::mat& aux_mix);

}  // namespace quend

#endif
