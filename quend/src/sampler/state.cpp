/*
 * Moves the sampler's state between R lists and Armadillo objects and stores the kept draws.
 * Values enter a chain_state through read_starting_state, are copied by keep_draw into slots that
 * allocate_draws has sized, and leave through sampler_result. What is stored is decided once, at
 * allocation: keep_draw looks at the sizes of the storage and knows no flags. Both output lists
 * come from named_state_list, so the last state and the draws carry the same keys.
 */
#include "sampler/state.h"

#include "interface/convert.h"

namespace quend {

namespace {

double read_scalar(const Rcpp::List& list, const char* key) {
  return Rcpp::as<double>(list[key]);
}

arma::vec read_vector(const Rcpp::List& list, const char* key) {
  return glue::from_r<arma::vec>(list[key]);
}

arma::mat read_matrix(const Rcpp::List& list, const char* key) {
  return glue::from_r<arma::mat>(list[key]);
}

}  // namespace

chain_state read_starting_state(const Rcpp::List& starting_values, arma::mat& V_inverse) {
  chain_state state;
  state.A = read_matrix(starting_values, "A");
  state.Sigma = read_matrix(starting_values, "Sigma");
  // Checked by inversion only: the inverse itself is not needed (but must be
  // assigned, or Armadillo's lazy evaluation would skip the inversion).
  const arma::mat Sigma_inverse = arma::inv_sympd(state.Sigma);
  (void)Sigma_inverse;
  state.V = read_matrix(starting_values, "V");
  // inv_sympd throws when V is not positive definite, so this line both checks V and fills the
  // caller's matrix.
  V_inverse = arma::inv_sympd(state.V);
  state.h = read_vector(starting_values, "h");
  state.rho = read_scalar(starting_values, "rho");
  state.omega = read_scalar(starting_values, "omega");
  state.sigma2v = read_scalar(starting_values, "sigma2v");
  state.S = glue::as_index_vector(starting_values["S"]);
  state.sigma2_omega = read_scalar(starting_values, "sigma2_omega");
  state.s_ = read_scalar(starting_values, "s_");
  state.lambda = read_vector(starting_values, "lambda");
  state.df = read_scalar(starting_values, "df");
  return state;
}

kept_draws allocate_draws(int N, int K, int T, int D, bool keep_V, bool keep_paths) {
  kept_draws draws;
  // Rows and columns drop to zero together, and keep_draw takes zero columns as the sign that
  // paths are off. With T = 200 and D = 50, h is 200 x 50 or 0 x 0.
  const int paths = keep_paths ? T : 0;
  draws.A.zeros(N, K, D);
  draws.Sigma.zeros(N, N, D);
  draws.V.zeros(keep_V ? K : 0, keep_V ? K : 0, keep_V ? D : 0);
  draws.h.zeros(paths, keep_paths ? D : 0);
  draws.rho.zeros(D);
  draws.omega.zeros(D);
  draws.sigma2v.zeros(D);
  draws.S.zeros(paths, keep_paths ? D : 0);
  draws.sigma2_omega.zeros(D);
  draws.s_.zeros(D);
  draws.sigma2.zeros(paths, keep_paths ? D : 0);
  draws.lambda.zeros(paths, keep_paths ? D : 0);
  draws.df.zeros(D);
  draws.last_h.zeros(D);
  draws.mean_sigma2.zeros(D);
  return draws;
}

void keep_draw(kept_draws& draws, int k, const chain_state& state) {
  // A has a slice for each draw whatever the flags, so its bounds check stops a bad k before
  // another member is written.
  draws.A.slice(k) = state.A;
  draws.Sigma.slice(k) = state.Sigma;
  if (draws.V.n_slices > 0) draws.V.slice(k) = state.V;
  // One test covers three members because allocate_draws gives them the same width. Each state
  // vector must then hold T elements: sigma2, empty after read_starting_state, has to be filled
  // first or the column assignment fails on its size.
  if (draws.h.n_cols > 0) {
    draws.sigma2.col(k) = state.sigma2;
    draws.h.col(k) = state.h;
    draws.S.col(k) = state.S;
  }
  draws.rho(k) = state.rho;
  draws.omega(k) = state.omega;
  draws.sigma2v(k) = state.sigma2v;
  draws.sigma2_omega(k) = state.sigma2_omega;
  draws.s_(k) = state.s_;
  if (draws.lambda.n_cols > 0) draws.lambda.col(k) = state.lambda;
  draws.df(k) = state.df;
  // Emptiness is tested first because n_elem is unsigned: 0 - 1 would wrap to a huge index. With
  // 200 periods the element read is h(199).
  draws.last_h(k) = state.h.is_empty() ? NAN : state.h(state.h.n_elem - 1);
  draws.mean_sigma2(k) = state.sigma2.is_empty() ? NAN : arma::mean(state.sigma2);
}

namespace {

// The thirteen keys in result order, with their R values.
// Parameters are RObjects so that each converted value is protected as soon
// as it exists (C++17 evaluates one argument completely before the next).
typedef const Rcpp::RObject& value;
// All parameters share one type, so swapped arguments would compile and end up under the wrong
// keys; callers must keep this order.
Rcpp::List named_state_list(value A, value Sigma, value V, value sigma2, value h, value S,
                            value rho, value omega, value sigma2v, value sigma2_omega, value s_,
                            value lambda, value df) {
  return Rcpp::List::create(
      Rcpp::Named("A") = A, Rcpp::Named("Sigma") = Sigma, Rcpp::Named("V") = V,
      Rcpp::Named("sigma2") = sigma2, Rcpp::Named("h") = h, Rcpp::Named("S") = S,
      Rcpp::Named("rho") = rho, Rcpp::Named("omega") = omega, Rcpp::Named("sigma2v") = sigma2v,
      Rcpp::Named("sigma2_omega") = sigma2_omega, Rcpp::Named("s_") = s_,
      Rcpp::Named("lambda") = lambda, Rcpp::Named("df") = df);
}

}  // namespace

Rcpp::List sampler_result(const kept_draws& draws, const chain_state& state) {
  using Rcpp::wrap;
  Rcpp::List posterior = named_state_list(
      wrap(draws.A), wrap(draws.Sigma), wrap(draws.V), wrap(draws.sigma2), wrap(draws.h),
      wrap(arma::conv_to<arma::mat>::from(draws.S)), wrap(draws.rho), wrap(draws.omega),
      wrap(draws.sigma2v), wrap(draws.sigma2_omega), wrap(draws.s_), wrap(draws.lambda),
      wrap(draws.df));
  // Taken from the state passed in, not from the last slot, so the two differ when that state was
  // not kept.
  Rcpp::List last_draw = state_list(state);
  return Rcpp::List::create(Rcpp::Named("last_draw") = last_draw,
                            Rcpp::Named("posterior") = posterior);
}

Rcpp::List state_list(const chain_state& state) {
  using Rcpp::wrap;
  // The keys include those that read_starting_state looks up, so the list can start another run;
  // sigma2 is ignored there.
  return named_state_list(
      wrap(state.A), wrap(state.Sigma), wrap(state.V), wrap(state.sigma2), wrap(state.h),
      wrap(arma::conv_to<arma::vec>::from(state.S)), wrap(state.rho), wrap(state.omega),
      wrap(state.sigma2v), wrap(state.sigma2_omega), wrap(state.s_), wrap(state.lambda),
      wrap(state.df));
}

}  // namespace quend
