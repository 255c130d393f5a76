#include "draws/niw.h"

#include "draws/matrix_normal.h"

namespace quend {

arma::field<arma::mat> sample_ASigma(const arma::mat& Y, const arma::mat& X, arma::mat& P,
                                     arma::vec& w, const Rcpp::List& prior) {
  const arma::mat A0 = Rcpp::as<arma::mat>(prior["A"]);
  const arma::mat S = Rcpp::as<arma::mat>(prior["S"]);
  const double nu = Rcpp::as<double>(prior["nu"]);

  // Observation weights enter as sqrt(w_t) on both sides of the regression.
  const arma::rowvec s = arma::sqrt(w).t();
  arma::mat Y_tilde = Y;
  Y_tilde.each_row() %= s;
  arma::mat X_tilde = X;
  X_tilde.each_row() %= s;

  const arma::mat A0P = A0 * P;
  const arma::mat B = A0P + Y_tilde * X_tilde.t();
  arma::mat W = X_tilde * X_tilde.t() + P;
  W = (W + W.t()) * 0.5;
  const arma::mat V_bar = arma::inv_sympd(W);
  const arma::mat A_bar = B * V_bar;

  arma::mat S_bar = S;
  S_bar += Y_tilde * Y_tilde.t();
  S_bar += A0P * A0.t();
  S_bar -= A_bar * W * A_bar.t();
  S_bar = (S_bar + S_bar.t()) * 0.5;

  const double nu_bar = static_cast<double>(static_cast<int>(w.n_elem)) + nu;

  arma::field<arma::mat> draw(2, 1);
  draw(1) = arma::iwishrnd(S_bar, nu_bar);
  draw(0) = do_rmatnorm1(A_bar, draw(1), V_bar);
  return draw;
}

}  // namespace quend
