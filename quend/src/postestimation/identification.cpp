#include "postestimation/identification.h"

#include <algorithm>
#include <map>
#include <vector>

#include "sampler/progress.h"

namespace quend {

namespace {

// A restriction on one shock's column q of the rotation.
struct sign_row {
  int variable;  // row of the restricted variables' responses
  int horizon;
  double sign;
};

// The sign of a shock's contribution to the error of the forecast of
// `variable` in period `last` made before period `first`: the sum over l of
// the response at horizon l times the shock in period last - l.
struct contribution {
  int variable;
  int first;
  int last;
  double sign;
};

struct shock_restrictions {
  std::vector<sign_row> responses;
  std::vector<sign_row> structural;  // coefficient of `variable` in B's row
  std::vector<std::pair<int, double>> shock_signs;  // (period, sign)
  std::vector<contribution> contributions;
  std::vector<int> zeros;  // variables whose impact response is zero
};

// Orthogonalises z against the first j columns of Q and normalises it.  Two
// passes of classical Gram-Schmidt keep the columns orthogonal to rounding.
void orthonormalise(arma::vec& z, const arma::mat& Q, int j) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < j; ++i) z -= arma::dot(Q.col(i), z) * Q.col(i);
  }
  z /= arma::norm(z);
}

// +1 when every element of v is positive, -1 when every one is negative
// (then -q satisfies the restrictions), 0 otherwise.  Empty v gives +1.
int common_sign(const arma::vec& v) {
  if (v.n_elem == 0) return 1;
  const int first = v[0] > 0 ? 1 : (v[0] < 0 ? -1 : 0);
  if (first == 0) return 0;
  for (arma::uword i = 1; i < v.n_elem; ++i) {
    if (first * v[i] <= 0) return 0;
  }
  return first;
}

// The importance weight of a draw under zero restrictions on impact,
// Z_j c_j = 0 for the impact columns c_j = L q_j.  The draws come from the
// reduced-form posterior with q_j uniform on the sphere of the null space of
// [Q_(1:j-1)'; Z_j L]; the target is the posterior of the structural
// parameters (A_0 = (L Q)^-1, A_+) restricted to the zeros.  By the coarea
// formula the two differ by the ratio of the volume elements of the
// restrictions' gradients: in A_0 their Gram matrix has blocks
// (c_i'c_j) Z_i Sigma Z_j', and the sequential draws of the columns
// contribute det(Z_j L P_j L' Z_j') each, P_j the projection off the
// columns drawn before j.  The weight is the square root of the first
// determinant over the product of the others (a constant factor aside).
double zero_restriction_weight(const std::vector<arma::mat>& zero_rows, const arma::mat& Q,
                               const arma::mat& impact) {
  const int k = static_cast<int>(zero_rows.size());
  std::vector<int> first(k + 1, 0);
  for (int j = 0; j < k; ++j) first[j + 1] = first[j] + static_cast<int>(zero_rows[j].n_rows);
  arma::mat gram(first[k], first[k], arma::fill::zeros);
  double log_weight = 0.0;
  for (int i = 0; i < k; ++i) {
    if (zero_rows[i].n_rows == 0) continue;
    // Z_i L (L' Z_j') = Z_i Sigma Z_j'.
    for (int j = 0; j < k; ++j) {
      if (zero_rows[j].n_rows == 0) continue;
      gram.submat(first[i], first[j], first[i + 1] - 1, first[j + 1] - 1) =
          arma::dot(impact.col(i), impact.col(j)) * (zero_rows[i] * zero_rows[j].t());
    }
    arma::mat off = zero_rows[i];
    if (i > 0) off -= (zero_rows[i] * Q.cols(0, i - 1)) * Q.cols(0, i - 1).t();
    double value, sign;
    arma::log_det(value, sign, off * off.t());
    log_weight -= 0.5 * value;
  }
  double value, sign;
  arma::log_det(value, sign, gram);
  return std::exp(log_weight + 0.5 * value);
}

}  // namespace

Rcpp::List identify_by_restrictions(const arma::cube& posterior_A,
                                    const arma::cube& posterior_Sigma,
                                    const arma::mat& restrictions, const arma::mat& narrative,
                                    const arma::mat& Y, const arma::mat& X,
                                    const Rcpp::List& options) {
  const int N = static_cast<int>(posterior_Sigma.n_rows);
  const int S = static_cast<int>(posterior_Sigma.n_slices);
  const int k = Rcpp::as<int>(options["shocks"]);
  const int horizon = Rcpp::as<int>(options["horizon"]);
  const int lags = Rcpp::as<int>(options["lags"]);
  const int max_tries = Rcpp::as<int>(options["max_tries"]);
  const int narrative_draws = Rcpp::as<int>(options["narrative_draws"]);
  if (static_cast<int>(posterior_A.n_slices) < S) {
    throw std::invalid_argument("posterior_A must have a slice for every draw of Sigma");
  }

  // The restricted variables, each given a row of the responses computed
  // for the checks, and the last horizon the checks need.
  std::map<int, int> row_of;
  auto restricted_row = [&row_of](int variable) {
    auto found = row_of.find(variable);
    if (found != row_of.end()) return found->second;
    const int row = static_cast<int>(row_of.size());
    row_of[variable] = row;
    return row;
  };
  std::vector<shock_restrictions> by_shock(k);
  int last_checked = 0;
  bool has_structural = false;
  bool has_zeros = false;
  for (arma::uword r = 0; r < restrictions.n_rows; ++r) {
    const int j = static_cast<int>(restrictions(r, 0));
    const int variable = static_cast<int>(restrictions(r, 1));
    const int h = static_cast<int>(restrictions(r, 2));
    if (h < 0) {
      by_shock.at(j).structural.push_back({variable, h, restrictions(r, 3)});
      has_structural = true;
      continue;
    }
    if (restrictions(r, 3) == 0.0) {
      by_shock.at(j).zeros.push_back(restricted_row(variable));
      has_zeros = true;
      continue;
    }
    by_shock.at(j).responses.push_back({restricted_row(variable), h, restrictions(r, 3)});
    last_checked = std::max(last_checked, h);
  }
  std::vector<int> periods;  // the sample periods whose shocks are restricted
  std::map<std::pair<int, int>, int> pair_index;  // (shock, period) -> column
  bool has_contributions = false;
  for (arma::uword r = 0; r < narrative.n_rows; ++r) {
    const int kind = static_cast<int>(narrative(r, 0));
    const int j = static_cast<int>(narrative(r, 1));
    const int first = static_cast<int>(narrative(r, 3));
    const int last = static_cast<int>(narrative(r, 4));
    const double sign = narrative(r, 5);
    for (int t = first; t <= last; ++t) {
      periods.push_back(t);
      pair_index.emplace(std::make_pair(j, t), static_cast<int>(pair_index.size()));
      if (kind == 0) by_shock.at(j).shock_signs.push_back({t, sign});
    }
    if (kind == 1) {
      has_contributions = true;
      by_shock.at(j).contributions.push_back(
          {restricted_row(static_cast<int>(narrative(r, 2))), first, last, sign});
      last_checked = std::max(last_checked, last - first);
    }
  }
  std::sort(periods.begin(), periods.end());
  periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
  const int n_periods = static_cast<int>(periods.size());
  const int n_rows = static_cast<int>(row_of.size());
  arma::mat selection(n_rows, N, arma::fill::zeros);
  for (const auto& entry : row_of) selection(entry.second, entry.first) = 1.0;

  arma::cube responses(N, k * (horizon + 1), S, arma::fill::zeros);
  arma::cube impact(N, k, S, arma::fill::zeros);
  arma::vec found(S, arma::fill::zeros), tries(S, arma::fill::zeros),
      weights(S, arma::fill::zeros);

  // Buffers reused over draws.
  arma::field<arma::mat> phi_rows(last_checked + 1), checked(last_checked + 1);
  std::vector<arma::mat> constraints(k);
  std::vector<arma::mat> zero_rows(k);  // Z_j L, the rows q_j must be orthogonal to
  arma::mat shocks_of_period(N, n_periods);
  arma::mat Q(N, k);
  arma::vec z(N);
  arma::mat L, L_inverse;

  for (int s = 0; s < S; ++s) {
    poll_user_interrupt();
    const arma::mat& A = posterior_A.slice(s);
    L = arma::chol(posterior_Sigma.slice(s), "lower");

    // Rows of the moving-average matrices of the restricted variables by the
    // recursion Phi_h = sum_l Phi_(h-l) A_l, which needs only those rows:
    // the cost grows with the number of restricted variables, not with N.
    phi_rows(0) = selection;
    for (int h = 1; h <= last_checked; ++h) {
      phi_rows(h).zeros(n_rows, N);
      for (int l = 1; l <= std::min(h, lags); ++l) {
        phi_rows(h) += phi_rows(h - l) * A.cols((l - 1) * N, l * N - 1);
      }
    }
    for (int h = 0; h <= last_checked; ++h) checked(h) = phi_rows(h) * L;
    // Row j of B = Q' L^-1, so its coefficient on variable i is q_j' L^-1 e_i.
    if (has_structural) L_inverse = arma::inv(arma::trimatl(L));
    // Orthonormal shocks of the restricted periods before rotation, L^-1 u_t.
    for (int p = 0; p < n_periods; ++p) {
      shocks_of_period.col(p) = arma::solve(
          arma::trimatl(L), Y.col(periods[p]) - A * X.col(periods[p]));
    }
    auto period_column = [&periods](int t) {
      return static_cast<arma::uword>(
          std::lower_bound(periods.begin(), periods.end(), t) - periods.begin());
    };
    // Every sign restriction on column j is a linear inequality c'q > 0.
    for (int j = 0; j < k; ++j) {
      const shock_restrictions& r = by_shock[j];
      constraints[j].set_size(
          r.responses.size() + r.structural.size() + r.shock_signs.size(), N);
      arma::uword row = 0;
      for (const sign_row& c : r.responses) {
        constraints[j].row(row++) = c.sign * checked(c.horizon).row(c.variable);
      }
      for (const sign_row& c : r.structural) {
        constraints[j].row(row++) = c.sign * L_inverse.col(c.variable).t();
      }
      for (const auto& sign : r.shock_signs) {
        constraints[j].row(row++) = sign.second * shocks_of_period.col(period_column(sign.first)).t();
      }
    }
    // Zero restrictions on impact of shock j: Z_j L q_j = 0.
    for (int j = 0; j < k; ++j) {
      const std::vector<int>& zeros = by_shock[j].zeros;
      zero_rows[j].set_size(zeros.size(), N);
      for (std::size_t i = 0; i < zeros.size(); ++i) {
        zero_rows[j].row(i) = checked(0).row(zeros[i]);
      }
    }
    // The contribution of shock j with column q: sum over l of the response
    // at horizon l, checked(l).row(variable) q, times the shock in period
    // last - l, q' L^-1 u_(last - l).  Flipping q leaves it unchanged.
    auto contribution_of = [&](const contribution& c, const arma::vec& q) {
      double total = 0.0;
      for (int l = 0; l <= c.last - c.first; ++l) {
        total += arma::dot(checked(l).row(c.variable), q) *
                 arma::dot(shocks_of_period.col(period_column(c.last - l)), q);
      }
      return total;
    };

    bool accepted = false;
    int attempt = 0;
    while (!accepted && attempt < max_tries) {
      ++attempt;
      poll_user_interrupt();
      accepted = true;
      for (int j = 0; j < k && accepted; ++j) {
        z = arma::randn<arma::vec>(N);
        if (!by_shock[j].zeros.empty()) {
          // Uniform on the sphere of the null space of [Q_(1:j-1)'; Z_j L]:
          // a standard normal projected on it, then normalised.
          const arma::mat rows = arma::orth(
              j == 0 ? arma::mat(zero_rows[j].t())
                     : arma::mat(arma::join_rows(Q.cols(0, j - 1), zero_rows[j].t())));
          z -= rows * (rows.t() * z);
        }
        orthonormalise(z, Q, j);
        const int sign = common_sign(constraints[j] * z);
        if (sign == 0) {
          accepted = false;
          break;
        }
        if (sign < 0) z = -z;
        for (const contribution& c : by_shock[j].contributions) {
          if (c.sign * contribution_of(c, z) <= 0) {
            accepted = false;
            break;
          }
        }
        Q.col(j) = z;
      }
    }
    tries[s] = attempt;
    if (!accepted) continue;
    found[s] = 1.0;
    impact.slice(s) = L * Q;

    weights[s] = 1.0;
    if (has_zeros) weights[s] = zero_restriction_weight(zero_rows, Q, impact.slice(s));
    if (has_contributions) {
      // The probability that standard normal shocks satisfy the narrative
      // restrictions given this draw's responses; its inverse is the weight
      // (Antolin-Diaz and Rubio-Ramirez 2018).
      const arma::mat eps = arma::randn<arma::mat>(narrative_draws, pair_index.size());
      arma::uvec holds(narrative_draws, arma::fill::ones);
      for (int j = 0; j < k; ++j) {
        for (const auto& sign : by_shock[j].shock_signs) {
          holds %= sign.second * eps.col(pair_index.at({j, sign.first})) > 0;
        }
        for (const contribution& c : by_shock[j].contributions) {
          arma::vec total(narrative_draws, arma::fill::zeros);
          for (int l = 0; l <= c.last - c.first; ++l) {
            total += arma::dot(checked(l).row(c.variable), Q.col(j)) *
                     eps.col(pair_index.at({j, c.last - l}));
          }
          holds %= c.sign * total > 0;
        }
      }
      const double probability =
          std::max(static_cast<double>(arma::accu(holds)), 1.0) / narrative_draws;
      weights[s] /= probability;
    }

    // Responses of the identified shocks, R_h = sum_l A_l R_(h-l).
    arma::mat& out = responses.slice(s);
    out.cols(0, k - 1) = impact.slice(s);
    for (int h = 1; h <= horizon; ++h) {
      for (int l = 1; l <= std::min(h, lags); ++l) {
        out.cols(h * k, h * k + k - 1) +=
            A.cols((l - 1) * N, l * N - 1) * out.cols((h - l) * k, (h - l) * k + k - 1);
      }
    }
  }
  return Rcpp::List::create(Rcpp::Named("responses") = responses,
                            Rcpp::Named("impact") = impact, Rcpp::Named("found") = found,
                            Rcpp::Named("tries") = tries, Rcpp::Named("weights") = weights);
}

}  // namespace quend
