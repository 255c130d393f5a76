#include "postestimation/identification.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "draws/normals.h"
#include "sampler/progress.h"

namespace quend {

namespace {

// A restriction on one shock's column q of the rotation.
struct sign_row {
  int variable;  // row of the restricted variables' responses
  int horizon;
  double sign;
};

// A restriction on a shock's contribution to the error of the forecast of
// `variable` in period `last` made before period `first`: the sum over l of
// the response at horizon l times the shock in period last - l.  `kind`
// says what is restricted: its sign, or its size against the other
// shocks' contributions (then `sign`, when not 0, restricts its sign too).
enum contribution_kind { contribution_sign = 1, most_important = 2, overwhelming = 3 };
struct contribution {
  int kind;
  int variable;
  int first;
  int last;
  double sign;
};

// A zero restriction on a shock: its response of restricted row `index` at
// `horizon`, or (structural) the coefficient of variable `index` in its
// equation.
struct zero_row {
  bool structural;
  int index;
  int horizon;
};

struct shock_restrictions {
  std::vector<sign_row> responses;
  std::vector<sign_row> structural;  // coefficient of `variable` in B's row
  std::vector<std::pair<int, double>> shock_signs;  // (period, sign)
  std::vector<contribution> contributions;  // of the sign kind
  std::vector<zero_row> zeros;
};

// Orthogonalises z against the first j columns of Q and normalises it.  Two
// passes of classical Gram-Schmidt keep the columns orthogonal to rounding.
void orthonormalise(arma::vec& z, const arma::mat& Q, int j) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < j; ++i) z -= arma::dot(Q.col(i), z) * Q.col(i);
  }
  z /= arma::norm(z);
}

// Removes from v its projection on the first `width` (orthonormal) columns
// of `basis`.
void project_off(arma::vec& v, const arma::mat& basis, int width) {
  if (width == 0) return;
  v -= basis.cols(0, width - 1) * (basis.cols(0, width - 1).t() * v);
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

// The importance weight of a draw under zero restrictions, R_j q_j = 0 for
// the rows R_j = Z_j F of the restricted responses (and structural
// coefficients) to the orthonormal shocks.  The draws come from the
// reduced-form posterior with q_j uniform on the sphere of the null space of
// [Q_(1:j-1)'; R_j]; the target is the posterior of the structural
// parameters (A_0 = (L Q)'^-1, A_+) restricted to the zeros (Arias,
// Rubio-Ramirez and Waggoner 2018).  By the coarea formula the ratio of
// their volume elements is sqrt(det G) / prod_j sqrt(det(R_j P_j R_j')):
// G is the Gram matrix of the restrictions' gradients in (A_0, A_+), P_j
// the projection off the columns drawn before j, and each factor of the
// product the volume of the j-th sphere's tangent against the normal
// directions it leaves.  The gradient of the response of variable i at
// horizon h to shock j is -D_h in A_0 and D_(h-l) in the block of A_+ of
// lag l, with D_s = sum_(a <= s) theta_(j,s-a) rho_(i,a)', theta_(j,b) the
// responses of all variables at horizon b to shock j and rho_(i,a) those of
// variable i at horizon a to all shocks; that of a structural coefficient
// (variable v, shock j) is e_v e_j' in A_0.  Inner products of the rho need
// only Sigma (rho_(i,a)' rho_(i',a') = e_i' Phi_a Sigma Phi_a'' e_i'), so
// the weight costs the responses of the restricted shocks and no more.
//
// `theta[j]`: N x (last zero horizon + 1) responses of drawn shock j;
// `checked(a)`: rows Phi_a L of the restricted variables.
double zero_restriction_weight(const std::vector<shock_restrictions>& by_shock,
                               const std::vector<arma::mat>& zero_rows, const arma::mat& Q,
                               const std::vector<arma::mat>& theta,
                               const arma::field<arma::mat>& checked, int lags) {
  struct entry {
    int shock;
    zero_row zero;
  };
  std::vector<entry> entries;
  double log_weight = 0.0;
  for (std::size_t j = 0; j < by_shock.size(); ++j) {
    if (by_shock[j].zeros.empty()) continue;
    for (const zero_row& z : by_shock[j].zeros) entries.push_back({static_cast<int>(j), z});
    arma::mat off = zero_rows[j];
    if (j > 0) off -= (zero_rows[j] * Q.cols(0, j - 1)) * Q.cols(0, j - 1).t();
    double value, sign;
    arma::log_det(value, sign, off * off.t());
    if (sign <= 0 || !std::isfinite(value)) return arma::datum::nan;
    log_weight -= 0.5 * value;
  }
  // rho_(i,a)' rho_(i',a') and theta_(j,b)' theta_(j',b') as small tables.
  auto rho_products = [&checked](int i, int h, int i2, int h2) {
    arma::mat out(h + 1, h2 + 1);
    for (int a = 0; a <= h; ++a) {
      for (int b = 0; b <= h2; ++b) out(a, b) = arma::dot(checked(a).row(i), checked(b).row(i2));
    }
    return out;
  };
  const std::size_t n = entries.size();
  arma::mat gram(n, n);
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = r; c < n; ++c) {
      const entry& x = entries[r];
      const entry& y = entries[c];
      double value = 0.0;
      if (x.zero.structural && y.zero.structural) {
        value = (x.shock == y.shock && x.zero.index == y.zero.index) ? 1.0 : 0.0;
      } else if (x.zero.structural || y.zero.structural) {
        // <e_v e_j', -D_h> = -sum_a theta_(j',h-a)[v] rho_(i,a)[j].
        const entry& s = x.zero.structural ? x : y;
        const entry& o = x.zero.structural ? y : x;
        for (int a = 0; a <= o.zero.horizon; ++a) {
          value -= theta[o.shock](s.zero.index, o.zero.horizon - a) *
                   arma::dot(checked(a).row(o.zero.index), Q.col(s.shock));
        }
      } else {
        const int h = x.zero.horizon, h2 = y.zero.horizon;
        const arma::mat tt = theta[x.shock].t() * theta[y.shock];
        const arma::mat rr = rho_products(x.zero.index, h, y.zero.index, h2);
        for (int l = 0; l <= std::min({lags, h, h2}); ++l) {
          for (int a = 0; a <= h - l; ++a) {
            for (int b = 0; b <= h2 - l; ++b) value += tt(h - l - a, h2 - l - b) * rr(a, b);
          }
        }
      }
      gram(r, c) = gram(c, r) = value;
    }
  }
  double value, sign;
  arma::log_det(value, sign, gram);
  if (sign <= 0 || !std::isfinite(value)) return arma::datum::nan;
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
  int last_zero = 0;  // the last horizon with a zero response
  bool has_structural = false;
  bool has_zeros = false;
  for (arma::uword r = 0; r < restrictions.n_rows; ++r) {
    const int j = static_cast<int>(restrictions(r, 0));
    const int variable = static_cast<int>(restrictions(r, 1));
    const int h = static_cast<int>(restrictions(r, 2));
    const double sign = restrictions(r, 3);
    if (h < 0) {
      has_structural = true;
      if (sign == 0.0) {
        by_shock.at(j).zeros.push_back({true, variable, 0});
        has_zeros = true;
      } else {
        by_shock.at(j).structural.push_back({variable, h, sign});
      }
      continue;
    }
    last_checked = std::max(last_checked, h);
    if (sign == 0.0) {
      by_shock.at(j).zeros.push_back({false, restricted_row(variable), h});
      last_zero = std::max(last_zero, h);
      has_zeros = true;
      continue;
    }
    by_shock.at(j).responses.push_back({restricted_row(variable), h, sign});
  }
  std::vector<int> periods;  // the sample periods whose shocks are restricted
  std::vector<std::pair<int, contribution>> rankings;  // (shock, restriction)
  bool has_contributions = false;
  for (arma::uword r = 0; r < narrative.n_rows; ++r) {
    const int kind = static_cast<int>(narrative(r, 0));
    const int j = static_cast<int>(narrative(r, 1));
    const int first = static_cast<int>(narrative(r, 3));
    const int last = static_cast<int>(narrative(r, 4));
    const double sign = narrative(r, 5);
    for (int t = first; t <= last; ++t) {
      periods.push_back(t);
      if (kind == 0) by_shock.at(j).shock_signs.push_back({t, sign});
    }
    if (kind == 0) continue;
    has_contributions = true;
    const contribution c{kind, restricted_row(static_cast<int>(narrative(r, 2))), first, last,
                         sign};
    if (kind == contribution_sign) {
      by_shock.at(j).contributions.push_back(c);
    } else {
      rankings.push_back({j, c});
    }
    last_checked = std::max(last_checked, last - first);
  }
  const bool has_rankings = !rankings.empty();
  std::sort(periods.begin(), periods.end());
  periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
  const int n_periods = static_cast<int>(periods.size());
  const int n_rows = static_cast<int>(row_of.size());
  arma::mat selection(n_rows, N, arma::fill::zeros);
  for (const auto& entry : row_of) selection(entry.second, entry.first) = 1.0;
  auto period_column = [&periods](int t) {
    return static_cast<arma::uword>(
        std::lower_bound(periods.begin(), periods.end(), t) - periods.begin());
  };

  arma::cube responses(N, k * (horizon + 1), S, arma::fill::zeros);
  arma::cube impact(N, k, S, arma::fill::zeros);
  arma::vec found(S, arma::fill::zeros), tries(S, arma::fill::zeros),
      weights(S, arma::fill::zeros);

  // Buffers reused over draws.
  arma::field<arma::mat> phi_rows(last_checked + 1), checked(last_checked + 1);
  std::vector<arma::mat> constraints(k);
  std::vector<arma::mat> zero_rows(k);   // R_j, the rows q_j must be orthogonal to
  std::vector<arma::mat> zero_basis(k);  // orthonormal bases of the rows of R_j
  std::vector<arma::mat> theta(k);       // responses of the shocks with zeros
  arma::mat span(N, N);                  // basis of [Q_(1:j-1), R_j']
  arma::vec column_buffer(N);
  arma::mat shocks_of_period(N, n_periods);
  arma::mat Q(N, k);
  // With ranking restrictions the rotation is completed by columns uniform
  // on the complement of the restricted ones: the other shocks' own
  // contributions depend on them.
  arma::mat Q_full(N, has_rankings ? N : 0);
  arma::vec z(N);
  arma::mat L, L_inverse;

  // The contributions of every shock (columns of `rotation`) to the error of
  // the forecast of c.variable, with `shock(m, t)` the m-th shock in period t.
  auto contributions_of = [&](const contribution& c, const arma::mat& rotation, auto shock) {
    arma::rowvec total(rotation.n_cols, arma::fill::zeros);
    for (int l = 0; l <= c.last - c.first; ++l) {
      const arma::rowvec response = checked(l).row(c.variable) * rotation;
      for (arma::uword m = 0; m < rotation.n_cols; ++m) {
        total[m] += response[m] * shock(m, c.last - l);
      }
    }
    return total;
  };
  // Whether the contributions meet a ranking restriction on shock j.
  auto ranks = [](const contribution& c, int j, const arma::rowvec& total) {
    const double own = std::abs(total[j]);
    if (c.sign * total[j] < 0) return false;
    double others = 0.0;
    for (arma::uword m = 0; m < total.n_elem; ++m) {
      if (static_cast<int>(m) == j) continue;
      others = c.kind == most_important ? std::max(others, std::abs(total[m]))
                                        : others + std::abs(total[m]);
    }
    return own > others;
  };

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
    // Every sign restriction on column j is a linear inequality c'q > 0,
    // every zero restriction a linear equation r'q = 0.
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
        constraints[j].row(row++) =
            sign.second * shocks_of_period.col(period_column(sign.first)).t();
      }
      zero_rows[j].set_size(r.zeros.size(), N);
      for (std::size_t i = 0; i < r.zeros.size(); ++i) {
        const zero_row& zero = r.zeros[i];
        zero_rows[j].row(i) = zero.structural ? arma::rowvec(L_inverse.col(zero.index).t())
                                              : arma::rowvec(checked(zero.horizon).row(zero.index));
      }
      if (!r.zeros.empty()) zero_basis[j] = arma::orth(zero_rows[j].t());
    }
    auto rotated_shock = [&](const arma::mat& rotation) {
      const arma::mat* columns = &rotation;
      return [columns, &shocks_of_period, &period_column](arma::uword m, int t) {
        return arma::dot(columns->col(m), shocks_of_period.col(period_column(t)));
      };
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
          // Uniform on the sphere of the null space of [Q_(1:j-1)'; R_j]:
          // a standard normal projected on it, then normalised.  The basis
          // of R_j's rows is the draw's; the earlier columns are added to
          // it by Gram-Schmidt, which is cheaper than a decomposition per try.
          int width = static_cast<int>(zero_basis[j].n_cols);
          if (width > 0) span.cols(0, width - 1) = zero_basis[j];
          for (int i = 0; i < j; ++i) {
            column_buffer = Q.col(i);
            project_off(column_buffer, span, width);
            project_off(column_buffer, span, width);
            const double length = arma::norm(column_buffer);
            if (length > 1e-10) span.col(width++) = column_buffer / length;
          }
          project_off(z, span, width);
        }
        orthonormalise(z, Q, j);
        const int sign = common_sign(constraints[j] * z);
        if (sign == 0) {
          accepted = false;
          break;
        }
        if (sign < 0) z = -z;
        Q.col(j) = z;
        // The sign of a contribution does not change when q does.
        const arma::mat column(z.memptr(), N, 1, false, true);
        for (const contribution& c : by_shock[j].contributions) {
          if (c.sign * contributions_of(c, column, rotated_shock(column))[0] <= 0) {
            accepted = false;
            break;
          }
        }
      }
      if (accepted && has_rankings) {
        Q_full.cols(0, k - 1) = Q;
        for (int j = k; j < N; ++j) {
          z = arma::randn<arma::vec>(N);
          orthonormalise(z, Q_full, j);
          Q_full.col(j) = z;
        }
        for (const auto& ranking : rankings) {
          if (!ranks(ranking.second, ranking.first,
                     contributions_of(ranking.second, Q_full, rotated_shock(Q_full)))) {
            accepted = false;
            break;
          }
        }
      }
    }
    tries[s] = attempt;
    if (!accepted) continue;
    found[s] = 1.0;
    impact.slice(s) = L * Q;

    weights[s] = 1.0;
    if (has_zeros) {
      // Responses of all variables to the shocks with zeros, to the last
      // horizon of a zero.
      for (int j = 0; j < k; ++j) {
        if (by_shock[j].zeros.empty()) continue;
        theta[j].zeros(N, last_zero + 1);
        theta[j].col(0) = impact.slice(s).col(j);
        for (int h = 1; h <= last_zero; ++h) {
          for (int l = 1; l <= std::min(h, lags); ++l) {
            theta[j].col(h) += A.cols((l - 1) * N, l * N - 1) * theta[j].col(h - l);
          }
        }
      }
      weights[s] = zero_restriction_weight(by_shock, zero_rows, Q, theta, checked, lags);
      if (!std::isfinite(weights[s])) {
        throw std::invalid_argument(
            "`restrictions` and `restrictions_structural` must not set zeros that others "
            "imply: the zeros of a shock are linearly dependent in a posterior draw.");
      }
    }
    if (has_contributions) {
      // The probability that standard normal shocks satisfy the narrative
      // restrictions given this draw's responses; its inverse is the weight
      // (Antolin-Diaz and Rubio-Ramirez 2018).  Shocks of the restricted
      // periods, all N with ranking restrictions, the k restricted ones
      // otherwise, period-major.
      const int width = has_rankings ? N : k;
      arma::mat eps(narrative_draws, width * n_periods);
      fill_standard_normals(eps);
      const arma::mat& rotation = has_rankings ? Q_full : Q;
      arma::uvec holds(narrative_draws, arma::fill::ones);
      for (int j = 0; j < k; ++j) {
        for (const auto& sign : by_shock[j].shock_signs) {
          holds %= sign.second * eps.col(period_column(sign.first) * width + j) > 0;
        }
      }
      auto simulated = [&](const contribution& c, int draw, const arma::mat& responses_of_c) {
        arma::rowvec total(width, arma::fill::zeros);
        for (int l = 0; l <= c.last - c.first; ++l) {
          const arma::uword at = period_column(c.last - l) * width;
          for (int m = 0; m < width; ++m) total[m] += responses_of_c(l, m) * eps(draw, at + m);
        }
        return total;
      };
      auto responses_for = [&](const contribution& c) {
        arma::mat out(c.last - c.first + 1, width);
        for (int l = 0; l <= c.last - c.first; ++l) {
          out.row(l) = checked(l).row(c.variable) * rotation;
        }
        return out;
      };
      for (int j = 0; j < k; ++j) {
        for (const contribution& c : by_shock[j].contributions) {
          const arma::mat r = responses_for(c);
          for (int d = 0; d < narrative_draws; ++d) {
            if (holds[d] && c.sign * simulated(c, d, r)[j] <= 0) holds[d] = 0;
          }
        }
      }
      for (const auto& ranking : rankings) {
        const arma::mat r = responses_for(ranking.second);
        for (int d = 0; d < narrative_draws; ++d) {
          if (holds[d] && !ranks(ranking.second, ranking.first, simulated(ranking.second, d, r))) {
            holds[d] = 0;
          }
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
