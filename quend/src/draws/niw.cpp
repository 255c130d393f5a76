#include "draws/niw.h"

#include "draws/triangular.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace quend {

namespace {

// Largest fraction of a diagonal entry of S + Y~Y~' + A0 P A0' that may
// remain after subtracting C C' (at most 4 of about 16 digits cancelled).
const double cancelled_fraction_allowed = 1e-4;

// target += A B' without forming the product when the inner dimension is
// zero (no observations): Armadillo's product of empty operands is not
// well-defined, while the sum is then simply target.
void add_cross_product(arma::mat& target, const arma::mat& A, const arma::mat& B) {
  if (A.n_cols > 0) target += A * B.t();
}

// S + E E' + (A_bar - A0) P (A_bar - A0)' with A_bar = B inv(W) recovered
// from C (reversed columns) and the reversed Cholesky factor L of W, and the
// residuals E = Y~ - A_bar X~.
arma::mat residual_scale_matrix(const arma::mat& Y_tilde, const arma::mat& X_tilde,
                                const arma::mat& A0, const arma::mat& P, const arma::mat& S,
                                const arma::mat& C_reversed, const arma::mat& L) {
  arma::mat A_bar = C_reversed;
  solve_right_lower(A_bar, L, false);
  A_bar = arma::fliplr(A_bar);
  const arma::mat E = Y_tilde - A_bar * X_tilde;
  const arma::mat D = A_bar - A0;
  arma::mat S_bar = S;
  add_cross_product(S_bar, E, E);
  S_bar += D * P * D.t();
  return S_bar;
}

}  // namespace

niw_prior_terms read_niw_prior(const Rcpp::List& prior, const arma::mat& P) {
  niw_prior_terms terms;
  terms.A0 = Rcpp::as<arma::mat>(prior["A"]);
  terms.S = Rcpp::as<arma::mat>(prior["S"]);
  terms.nu = Rcpp::as<double>(prior["nu"]);
  // A0 P; a diagonal P (the usual prior precision) only scales the columns.
  if (P.is_diagmat() && terms.A0.n_cols == P.n_rows) {
    terms.A0P = terms.A0;
    terms.A0P.each_row() %= P.diag().t();
  } else {
    terms.A0P = terms.A0 * P;
  }
  terms.S_plus = terms.S + terms.A0P * terms.A0.t();
  return terms;
}

niw_posterior niw_posterior_moments(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                                    const arma::vec& w, const Rcpp::List& prior) {
  return niw_posterior_moments(Y, X, P, w, read_niw_prior(prior, P));
}

niw_posterior niw_posterior_moments(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                                    const arma::vec& w, const niw_prior_terms& prior) {
  // Observation weights enter as sqrt(w_t) on both sides of the regression.
  const arma::rowvec s = arma::sqrt(w).t();
  arma::mat Y_tilde = Y;
  Y_tilde.each_row() %= s;
  arma::mat X_tilde = X;
  X_tilde.each_row() %= s;

  arma::mat B = prior.A0P;
  add_cross_product(B, Y_tilde, X_tilde);
  arma::mat W = P;
  add_cross_product(W, X_tilde, X_tilde);
  W = (W + W.t()) * 0.5;

  // The posterior column covariance V_bar = inv(W) is used only through its
  // upper Cholesky factor R = J L^-1 J (J reverses the order, J W J = L L'):
  // the posterior mean is A_bar = B V_bar = C R with C = B R', and the draw is
  // A_bar + R_Sigma' Z R = (C + R_Sigma' Z) R.  Working with columns in
  // reversed order, C J = (B J) L^-T and A J = (C J + R_Sigma' Z J) L^-1, so
  // neither the inverse nor its factor is ever formed.
  niw_posterior posterior;
  posterior.L = reversed_cholesky(W);
  posterior.C_reversed = arma::fliplr(B);
  solve_right_lower(posterior.C_reversed, posterior.L, true);

  // S_bar = S + Y~Y~' + A0 P A0' - A_bar W A_bar', with A_bar W A_bar' =
  // B V_bar B' = C C'.  The subtraction cancels the digits that the
  // regression explains; when more than `cancelled_digits_allowed` of a
  // diagonal entry's are lost (observations with dominant weights, series in
  // levels), S_bar is formed instead as the sum of positive semi-definite
  // terms S + E E' + (A_bar - A0) P (A_bar - A0)' with the residuals
  // E = Y~ - A_bar X~, which stays positive definite.
  arma::mat& S_bar = posterior.S_bar;
  S_bar = prior.S_plus;
  add_cross_product(S_bar, Y_tilde, Y_tilde);
  const arma::vec gross_diagonal = S_bar.diag();
  S_bar -= posterior.C_reversed * posterior.C_reversed.t();
  if (arma::any(S_bar.diag() <= cancelled_fraction_allowed * gross_diagonal)) {
    S_bar = residual_scale_matrix(Y_tilde, X_tilde, prior.A0, P, prior.S, posterior.C_reversed,
                                  posterior.L);
  }
  S_bar = (S_bar + S_bar.t()) * 0.5;

  posterior.nu_bar = static_cast<double>(static_cast<int>(w.n_elem)) + prior.nu;
  return posterior;
}

arma::mat scale_factor(const arma::mat& S_bar) {
  if (!S_bar.is_square()) {
    throw std::logic_error("iwishrnd(): given matrix must be square sized");
  }
  try {
    return arma::flipud(arma::fliplr(reversed_cholesky(S_bar)));
  } catch (const std::runtime_error&) {
    throw std::runtime_error(
        "iwishrnd(): given matrix is not symmetric positive definite and/or df is too low");
  }
}

void prepare_repeated_draws(niw_posterior& posterior) {
  posterior.A_bar_reversed = posterior.C_reversed;
  solve_right_lower(posterior.A_bar_reversed, posterior.L, false);
  posterior.S_bar_factor = scale_factor(posterior.S_bar);
}

arma::mat draw_inverse_wishart(const arma::mat& M, double nu) {
  const arma::uword N = M.n_rows;
  // The Bartlett factor B as Armadillo's wishrnd() fills it: the diagonal
  // first, from one chi-square engine seeded from R's generator, then the
  // normals above the diagonal column by column.
  arma::mat B(N, N, arma::fill::zeros);
  if (N > 0) {
    arma::op_chi2rnd_varying_df<double> chi_square;
    for (arma::uword i = 0; i < N; ++i) {
      B.at(i, i) = std::sqrt(chi_square(nu - static_cast<double>(i)));
    }
    for (arma::uword i = 1; i < N; ++i) arma::arma_rng::randn<double>::fill(B.colptr(i), i);
  }
  // Armadillo's draw is inv(G' G) with G = B D and D the upper Cholesky
  // factor of inv(S_bar).  D = M^-1 for the upper M with M M' = S_bar, so
  // inv(G' G) = F F' with F = M B^-1: one triangular solve and a triangular
  // product, with neither S_bar nor G' G inverted.
  arma::mat F = M;
  solve_right_upper(F, B);
  return upper_times_transpose(F);
}

niw_draw draw_niw(const niw_posterior& posterior) {
  niw_draw draw;
  if (posterior.nu_bar < static_cast<double>(posterior.S_bar.n_rows)) {
    // Fewer degrees of freedom than dimensions: Armadillo's singular draw,
    // which then fails to factorise.
    draw.Sigma = arma::iwishrnd(posterior.S_bar, posterior.nu_bar);
  } else {
    draw.Sigma = draw_inverse_wishart(
        posterior.S_bar_factor.is_empty() ? scale_factor(posterior.S_bar) : posterior.S_bar_factor,
        posterior.nu_bar);
  }
  // As the matrix-normal draw of (A_bar, Sigma, V_bar): normals first, then
  // the factor of Sigma.
  arma::mat Z(posterior.C_reversed.n_rows, posterior.C_reversed.n_cols, arma::fill::randn);
  const arma::mat R_Sigma = arma::chol(draw.Sigma);
  arma::mat A_reversed = arma::fliplr(Z);
  multiply_left_by_upper_transposed(R_Sigma, A_reversed);
  if (posterior.A_bar_reversed.is_empty()) {
    A_reversed += posterior.C_reversed;
    solve_right_lower(A_reversed, posterior.L, false);
  } else {
    // A = A_bar + R_Sigma' Z R with A_bar formed once: one triangular solve
    // per draw instead of two.
    solve_right_lower(A_reversed, posterior.L, false);
    A_reversed += posterior.A_bar_reversed;
  }
  draw.A = arma::fliplr(A_reversed);
  draw.L = R_Sigma.t();
  return draw;
}

arma::field<arma::mat> sample_ASigma(const arma::mat& Y, const arma::mat& X, arma::mat& P,
                                     arma::vec& w, const Rcpp::List& prior) {
  niw_draw draw = draw_niw(niw_posterior_moments(Y, X, P, w, prior));
  arma::field<arma::mat> result(2, 1);
  result(0) = std::move(draw.A);
  result(1) = std::move(draw.Sigma);
  return result;
}

niw_draw sample_coefficients(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                             const arma::vec& w, const niw_prior_terms& prior) {
  return draw_niw(niw_posterior_moments(Y, X, P, w, prior));
}

}  // namespace quend
