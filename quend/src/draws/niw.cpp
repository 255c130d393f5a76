#include "draws/niw.h"

#include "draws/normals.h"
#include "draws/triangular.h"

#include <cmath>
#include <stdexcept>
#include <string>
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

// Largest ratio of W's largest diagonal entry to the smallest pivot of its
// Cholesky factor for which the factor formed from W keeps about six digits
// in every pivot.  Beyond it (weights over many orders of magnitude, fewer
// dominant observations than regressors) the posterior is formed from the QR
// decomposition of the stacked observations instead.
const double pivot_ratio_allowed = 1e10;

// Largest ratio d_k sum_t w_t x_kt^2 of a coefficient's prior variance to
// (about) its posterior variance for which the step goes through the space
// of the observations.  Woodbury's identity subtracts from the prior
// variance all but the posterior's share, and the draw corrects a prior draw
// of size sqrt(d_k) down to the posterior's spread: rounding errors grow
// with that ratio, which at 1e10 leaves about six digits of the posterior's
// spread.  Beyond it (a nearly flat prior, weights over many orders of
// magnitude) the step takes the precision route, with its own safeguards.
const double variance_ratio_allowed = 1e10;

// Smallest square root of an observation weight by which the residuals of
// the observation route are recovered from their weighted form (below it,
// the weighted residual could lose digits to underflow): a product with X
// forms them instead.
const double smallest_root_weight = 1e-100;

const char* const not_positive_definite =
    "inv_sympd(): matrix is singular or not positive definite";
const char* const no_inverse_wishart =
    "iwishrnd(): given matrix is not symmetric positive definite and/or df is too low";

// Rows whose cross-product is S_bar - S: [E'; R_P (A_bar - A0)'] with A_bar
// = B inv(W) recovered from C (reversed columns) and the reversed Cholesky
// factor L of W, the weighted residuals E = Y~ - A_bar X~ and R_P'R_P = P.
arma::mat residual_rows(const arma::mat& Y_tilde, const arma::mat& X_tilde, const arma::mat& A0,
                        const arma::mat& root_P, const arma::mat& C_reversed,
                        const arma::mat& L) {
  arma::mat A_bar = C_reversed;
  solve_right_lower(A_bar, L, false);
  A_bar = arma::fliplr(A_bar);
  arma::mat E = Y_tilde - A_bar * X_tilde;
  return arma::join_cols(E.t(), root_P * (A_bar - A0).t());
}

// The upper triangular M with M M' = S (J S J = L L' gives M = J L J).
arma::mat scale_factor(const arma::mat& S) {
  if (!S.is_square()) throw std::logic_error("iwishrnd(): given matrix must be square sized");
  try {
    return arma::flipud(arma::fliplr(reversed_cholesky(S)));
  } catch (const std::runtime_error&) {
    throw std::runtime_error(no_inverse_wishart);
  }
}

// M with M M' = S + rows' rows from the QR decomposition of [R_S; rows]
// (R_S'R_S = S), columns reversed: accurate where S + rows' rows, formed,
// is numerically indefinite.
arma::mat stacked_scale_factor(const arma::mat& S, const arma::mat& rows) {
  arma::mat root_S;
  if (upper_square_root(S, root_S) && root_S.n_cols == rows.n_cols) {
    try {
      return arma::flipud(
          arma::fliplr(cholesky_of_cross_product(arma::fliplr(arma::join_cols(root_S, rows)))));
    } catch (const std::runtime_error&) {
    }
  }
  throw std::runtime_error(no_inverse_wishart);
}

// True when every pivot of the Cholesky factor L of W keeps about six digits.
bool keeps_pivots(const arma::mat& W, const arma::mat& L) {
  if (W.n_rows == 0) return true;
  const double smallest = arma::min(arma::square(L.diag()));
  return smallest > 0.0 && W.diag().max() <= pivot_ratio_allowed * smallest;
}

// The posterior from the QR decomposition G J = Q R of the observations
// stacked on the prior's pseudo-observations, G = [X~'; R_P] and
// H = [Y~'; R_P A0'] (G'G = W, G'H = B'): then L = R', C J = H'Q and
// S_bar = S + F'F with the least-squares residuals F = H - Q Q'H.  Fills L,
// C_reversed and S_bar and returns F.
arma::mat least_squares_posterior(const arma::mat& Y_tilde, const arma::mat& X_tilde,
                                  const arma::mat& root_P, const niw_prior_terms& prior,
                                  niw_posterior& posterior) {
  arma::mat Q, R;
  positive_qr(arma::fliplr(arma::join_cols(X_tilde.t(), root_P)), Q, R);
  posterior.L = arma::trimatl(R.t());
  const arma::mat H = arma::join_cols(Y_tilde.t(), root_P * prior.A0.t());
  const arma::mat projected = Q.t() * H;
  posterior.C_reversed = projected.t();
  arma::mat residual = H - Q * projected;
  posterior.S_bar = prior.S + residual.t() * residual;
  return residual;
}

// True when no coefficient's prior variance exceeds its posterior's by more
// than variance_ratio_allowed (see above) under the weights w.
bool observation_route_accurate(const observation_route_terms& terms, const arma::vec& w) {
  if (w.n_elem == 0) return true;
  const arma::rowvec information = (terms.squared_regressors * w).t();
  return arma::max(information % terms.variances) <= variance_ratio_allowed;
}

// The observation route's posterior: the factor L of M = I + S G S (S =
// diag(sqrt(w)), G = X'D X), from G when its pivots keep their digits, else
// from the QR decomposition of [I; D^1/2 X S] (whose cross-product is M), and
// S_bar = S + F F' with F = E0 L^-T: a sum of positive semi-definite terms,
// so nothing cancels whatever the weights.  Fills L, prior_residuals,
// root_weights and S_bar; returns F (S_bar - S = F F').
arma::mat observation_posterior(const arma::vec& w, const niw_prior_terms& prior,
                                niw_posterior& posterior) {
  const observation_route_terms& terms = *prior.observations;
  const arma::rowvec s = arma::sqrt(w).t();
  const arma::uword T = s.n_elem;
  if (terms.gram.n_rows != T) {
    throw std::logic_error("each_row(): incompatible size; expected 1x" +
                           std::to_string(terms.gram.n_rows) + ", got 1x" + std::to_string(T));
  }
  arma::mat M = terms.gram;
  M.each_row() %= s;
  M.each_col() %= s.t();
  M.diag() += 1.0;
  bool accurate = false;
  try {
    posterior.L = arma::chol(M, "lower");
    accurate = keeps_pivots(M, posterior.L);
  } catch (const std::runtime_error&) {
  }
  if (!accurate) {
    arma::mat rows = terms.X;
    rows.each_col() %= terms.root_variances.t();
    rows.each_row() %= s;
    posterior.L = cholesky_of_cross_product(arma::join_cols(arma::eye(T, T), rows));
  }
  posterior.root_weights = s;
  posterior.prior_residuals = terms.prior_residuals;
  posterior.prior_residuals.each_row() %= s;
  arma::mat F = posterior.prior_residuals;
  if (T > 0) solve_right_lower(F, posterior.L, true);
  posterior.S_bar = prior.S;
  add_cross_product(posterior.S_bar, F, F);
  return F;
}

// A given Sigma on the observation route, with R_Sigma the upper factor of
// Sigma and Z the N x K standard normals; draws the N x T normals Z_T of the
// observations.  With U = R_Sigma' Z D^1/2 and Delta = R_Sigma' Z_T, the
// correction is C = (E0 - U X~ - Delta) inv(M) and A = A0 + U + C S X'D.
// The weighted residuals follow from T x T terms alone: since
// S X'D X S = M - I, (Y - A X) S = E0 - U X~ - C (M - I) = Delta + C.
void draw_coefficients_through_observations(const niw_posterior& posterior,
                                            const arma::mat& R_Sigma, arma::mat& Z,
                                            niw_draw& draw) {
  const observation_route_terms& terms = *posterior.observations;
  const arma::rowvec& s = posterior.root_weights;
  arma::mat observation_noise(Z.n_rows, s.n_elem);
  fill_standard_normals(observation_noise);
  Z.each_row() %= terms.root_variances;
  // U X~ + Delta = R_Sigma' (Z D^1/2 X S + Z_T): one triangular product.
  arma::mat C = Z * terms.X;
  C.each_row() %= s;
  C += observation_noise;
  multiply_left_by_upper_transposed(R_Sigma, C);
  multiply_left_by_upper_transposed(R_Sigma, Z);
  multiply_left_by_upper_transposed(R_Sigma, observation_noise);
  // inv(M) = L^-T L^-1.
  C = posterior.prior_residuals - C;
  if (s.n_elem > 0) {
    solve_right_lower(C, posterior.L, true);
    solve_right_lower(C, posterior.L, false);
  }
  draw.residuals = observation_noise + C;
  C.each_row() %= s;
  draw.A = C * terms.X.t();
  // A = (C S X') D + (Z D^1/2 + A0), element by element in one pass.
  const arma::uword rows = draw.A.n_rows;
  for (arma::uword k = 0; k < draw.A.n_cols; ++k) {
    const double variance = terms.variances[k];
    double* a = draw.A.colptr(k);
    const double* z = Z.colptr(k);
    const double* a0 = terms.A0.colptr(k);
    for (arma::uword i = 0; i < rows; ++i) a[i] = a[i] * variance + (z[i] + a0[i]);
  }
  if (s.n_elem > 0 && s.min() >= smallest_root_weight) {
    draw.residuals.each_row() /= s;
  } else {
    draw.residuals = terms.prior_residuals - (draw.A - terms.A0) * terms.X;
  }
}

}  // namespace

double precision_route_operations(double N, double K, double T, bool repeated) {
  if (repeated) return 0.5 * N * K * K + 0.5 * N * N * K;
  return 0.5 * T * K * K + K * K * K / 6.0 + N * K * K + 2.0 * N * K * T;
}

double observation_route_operations(double N, double K, double T, bool repeated) {
  const double per_draw = 2.0 * N * K * T + 0.5 * N * N * (K + 2.0 * T) + 3.0 * N * T * T;
  if (repeated) return per_draw;
  return per_draw + N * T * T + T * T * T / 6.0;
}

bool choose_coefficient_route(niw_prior_terms& prior, const arma::mat& Y, const arma::mat& X,
                              const arma::mat& P, regression_route route, bool repeated) {
  prior.observations.reset();
  const bool diagonal = P.is_diagmat() && P.n_rows == X.n_rows && P.n_rows > 0 &&
                        arma::all(P.diag() > 0.0) && P.is_finite();
  if (route == regression_route::precision || !diagonal) return false;
  if (route == regression_route::automatic) {
    const double N = static_cast<double>(Y.n_rows), K = static_cast<double>(X.n_rows),
                 T = static_cast<double>(X.n_cols);
    if (observation_route_operations(N, K, T, repeated) >=
        precision_route_operations(N, K, T, repeated)) {
      return false;
    }
  }
  auto terms = std::make_shared<observation_route_terms>();
  terms->X = X;
  terms->variances = 1.0 / P.diag().t();
  terms->root_variances = arma::sqrt(terms->variances);
  arma::mat scaled = X;
  scaled.each_col() %= terms->root_variances.t();
  // X'D X once per run (T^2 K / 2 multiply-adds); the weights then only
  // scale its rows and columns.
  terms->gram = arma::symmatu(scaled.t() * scaled);
  terms->squared_regressors = arma::square(X);
  terms->A0 = prior.A0;
  terms->prior_residuals = Y - prior.A0 * X;
  prior.observations = std::move(terms);
  return true;
}

niw_prior_terms read_niw_prior(const Rcpp::List& prior, const arma::mat& P) {
  niw_prior_terms terms;
  terms.A0 = Rcpp::as<arma::mat>(prior["A"]);
  terms.S = Rcpp::as<arma::mat>(prior["S"]);
  terms.nu = Rcpp::as<double>(prior["nu"]);
  // A0 P; a diagonal P (the usual prior precision) only scales the columns.
  if (P.is_diagmat() && terms.A0.n_cols == P.n_rows) {
    terms.A0P = terms.A0;
    terms.A0P.each_row() %= P.diag().t();
    if (arma::all(P.diag() >= 0.0)) terms.root_precision = arma::sqrt(P.diag()).t();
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
  if (prior.observations && observation_route_accurate(*prior.observations, w)) {
    niw_posterior posterior;
    posterior.observations = prior.observations;
    const arma::mat columns = observation_posterior(w, prior, posterior);
    posterior.S_bar = (posterior.S_bar + posterior.S_bar.t()) * 0.5;
    posterior.nu_bar = static_cast<double>(static_cast<int>(w.n_elem)) + prior.nu;
    if (posterior.nu_bar >= static_cast<double>(posterior.S_bar.n_rows)) {
      try {
        posterior.S_bar_factor = scale_factor(posterior.S_bar);
      } catch (const std::runtime_error&) {
        posterior.S_bar_factor = stacked_scale_factor(prior.S, columns.t());
      }
    }
    return posterior;
  }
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
  bool accurate = false;
  try {
    posterior.L = reversed_cholesky(W);
    accurate = keeps_pivots(W, posterior.L);
  } catch (const std::runtime_error&) {
  }
  arma::mat root_P, rows;
  if (!accurate) {
    // The factor of W formed from W failed or lost the digits of its
    // smallest pivots: the posterior from the stacked observations.
    if (!upper_square_root(P, root_P) || root_P.n_cols != X_tilde.n_rows) {
      throw std::runtime_error(not_positive_definite);
    }
    rows = least_squares_posterior(Y_tilde, X_tilde, root_P, prior, posterior);
  } else {
    posterior.C_reversed = arma::fliplr(B);
    solve_right_lower(posterior.C_reversed, posterior.L, true);

    // S_bar = S + Y~Y~' + A0 P A0' - A_bar W A_bar', with A_bar W A_bar' =
    // B V_bar B' = C C'.  The subtraction cancels the digits that the
    // regression explains; when more than `cancelled_digits_allowed` of a
    // diagonal entry's are lost (observations with dominant weights, series
    // in levels), S_bar is formed instead as the sum of positive
    // semi-definite terms S + E E' + (A_bar - A0) P (A_bar - A0)' with the
    // residuals E = Y~ - A_bar X~, which stays positive definite.
    arma::mat& S_bar = posterior.S_bar;
    S_bar = prior.S_plus;
    add_cross_product(S_bar, Y_tilde, Y_tilde);
    const arma::vec gross_diagonal = S_bar.diag();
    S_bar -= posterior.C_reversed * posterior.C_reversed.t();
    if (arma::any(S_bar.diag() <= cancelled_fraction_allowed * gross_diagonal) &&
        upper_square_root(P, root_P)) {
      rows = residual_rows(Y_tilde, X_tilde, prior.A0, root_P, posterior.C_reversed,
                           posterior.L);
      S_bar = prior.S + rows.t() * rows;
    }
  }
  arma::mat& S_bar = posterior.S_bar;
  S_bar = (S_bar + S_bar.t()) * 0.5;

  // The factor of S_bar for the inverse-Wishart draw (with fewer degrees of
  // freedom than dimensions the draw is Armadillo's singular one instead),
  // from the stacked rows of S_bar when S_bar itself is numerically
  // indefinite.
  posterior.nu_bar = static_cast<double>(static_cast<int>(w.n_elem)) + prior.nu;
  if (posterior.nu_bar >= static_cast<double>(S_bar.n_rows)) {
    try {
      posterior.S_bar_factor = scale_factor(S_bar);
    } catch (const std::runtime_error&) {
      if (rows.is_empty() && upper_square_root(P, root_P)) {
        rows = residual_rows(Y_tilde, X_tilde, prior.A0, root_P, posterior.C_reversed,
                             posterior.L);
      }
      posterior.S_bar_factor = stacked_scale_factor(prior.S, rows);
    }
  }
  return posterior;
}

void prepare_repeated_draws(niw_posterior& posterior) {
  // The observation route has no K x K solve to save.
  if (posterior.observations) return;
  posterior.A_bar_reversed = posterior.C_reversed;
  solve_right_lower(posterior.A_bar_reversed, posterior.L, false);
}

arma::mat draw_inverse_wishart(const arma::mat& M, double nu, arma::mat* root) {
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
    for (arma::uword i = 1; i < N; ++i) fill_standard_normals(B.colptr(i), i);
  }
  // Armadillo's draw is inv(G' G) with G = B D and D the upper Cholesky
  // factor of inv(S_bar).  D = M^-1 for the upper M with M M' = S_bar, so
  // inv(G' G) = F F' with F = M B^-1: one triangular solve and a triangular
  // product, with neither S_bar nor G' G inverted.
  arma::mat F = M;
  solve_right_upper(F, B);
  arma::mat Sigma = upper_times_transpose(F);
  if (root != nullptr) *root = std::move(F);
  return Sigma;
}

niw_draw draw_niw(const niw_posterior& posterior) {
  niw_draw draw;
  arma::mat root;
  if (posterior.nu_bar < static_cast<double>(posterior.S_bar.n_rows)) {
    // Fewer degrees of freedom than dimensions: Armadillo's singular draw,
    // which then fails to factorise.
    draw.Sigma = arma::iwishrnd(posterior.S_bar, posterior.nu_bar);
  } else {
    draw.Sigma = draw_inverse_wishart(posterior.S_bar_factor, posterior.nu_bar, &root);
    if (!draw.Sigma.is_finite()) throw std::runtime_error(no_inverse_wishart);
  }
  // As the matrix-normal draw of (A_bar, Sigma, V_bar): normals first, then
  // the factor of Sigma.
  const arma::uword K = posterior.observations ? posterior.observations->X.n_rows
                                                : posterior.C_reversed.n_cols;
  arma::mat Z(posterior.S_bar.n_rows, K);
  fill_standard_normals(Z);
  // The Cholesky factor of Sigma; when rounding leaves the drawn Sigma
  // numerically singular, R with R'R = F F' from the QR decomposition of F'.
  arma::mat R_Sigma;
  if (!arma::chol(R_Sigma, draw.Sigma)) {
    const char* const failed = "chol(): decomposition failed";
    if (root.is_empty()) throw std::runtime_error(failed);
    try {
      R_Sigma = cholesky_of_cross_product(root.t()).t();
    } catch (const std::runtime_error&) {
      throw std::runtime_error(failed);
    }
  }
  draw.L = R_Sigma.t();
  if (posterior.observations) {
    draw_coefficients_through_observations(posterior, R_Sigma, Z, draw);
    return draw;
  }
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
  return draw;
}

coefficient_scale scale_given_coefficients(const arma::mat& A, const arma::mat& P,
                                           const niw_prior_terms& prior) {
  coefficient_scale result;
  result.degrees_of_freedom = prior.nu + static_cast<double>(A.n_cols);
  arma::mat deviation = A - prior.A0;
  // P^1/2 (A - A0)' and a symmetric rank-K update where P is diagonal.
  if (prior.root_precision.n_elem == A.n_cols) {
    deviation.each_row() %= prior.root_precision;
    result.scale = prior.S + deviation * deviation.t();
  } else {
    result.scale = prior.S + deviation * P * deviation.t();
  }
  result.scale = (result.scale + result.scale.t()) * 0.5;
  if (!arma::chol(result.root, result.scale, "lower")) result.root.reset();
  return result;
}

niw_draw draw_sigma_given_coefficients(const coefficient_scale& prior_part, const arma::mat& E,
                                       const arma::vec& w) {
  arma::mat weighted = E;
  weighted.each_row() %= arma::sqrt(w).t();
  arma::mat scale = weighted * weighted.t();
  scale += prior_part.scale;
  scale = (scale + scale.t()) * 0.5;
  niw_draw draw;
  draw.Sigma = draw_inverse_wishart(
      scale_factor(scale), prior_part.degrees_of_freedom + static_cast<double>(E.n_cols));
  if (!draw.Sigma.is_finite() || !arma::chol(draw.L, draw.Sigma, "lower")) {
    throw std::runtime_error(no_inverse_wishart);
  }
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

Rcpp::List sample_niw_posterior(const int& n, const arma::mat& Y, const arma::mat& X,
                                const arma::mat& P, const arma::vec& w, const Rcpp::List& prior,
                                const int& route) {
  if (n < 0 || route < 0 || route > 2) {
    throw std::invalid_argument("`n` must be non-negative and `route` 0, 1 or 2");
  }
  niw_prior_terms terms = read_niw_prior(prior, P);
  choose_coefficient_route(terms, Y, X, P, static_cast<regression_route>(route), n > 1);
  niw_posterior posterior = niw_posterior_moments(Y, X, P, w, terms);
  if (n > 1) prepare_repeated_draws(posterior);
  arma::cube A(posterior.S_bar.n_rows, P.n_rows, n), Sigma(A.n_rows, A.n_rows, n);
  for (int i = 0; i < n; ++i) {
    niw_draw draw = draw_niw(posterior);
    A.slice(i) = draw.A;
    Sigma.slice(i) = draw.Sigma;
  }
  return Rcpp::List::create(Rcpp::Named("A") = A, Rcpp::Named("Sigma") = Sigma);
}

niw_draw sample_coefficients(const arma::mat& Y, const arma::mat& X, const arma::mat& P,
                             const arma::vec& w, const niw_prior_terms& prior) {
  return draw_niw(niw_posterior_moments(Y, X, P, w, prior));
}

}  // namespace quend
