#include "forecast/predictive.h"

#include <cmath>
#include <stdexcept>

#include "bridge/felmor.h"
#include "sampler/progress.h"

namespace quend {

namespace {

// Writes row h of `values` into x from position `offset` on.  The row access
// carries Armadillo's bounds check ("Mat::row(): index out of bounds").
void copy_row_into(arma::vec& x, arma::uword offset, const arma::mat& values, int h) {
  const arma::subview_row<double> row = values.row(h);
  for (arma::uword j = 0; j < row.n_elem; ++j) x[offset + j] = row[j];
}

int count_non_finite(const arma::vec& z) {
  int m = 0;
  for (arma::uword i = 0; i < z.n_elem; ++i) m += std::isfinite(z[i]) ? 0 : 1;
  return m;
}

// The regressor vector of the next step: every lag moves one block of N down
// the first `lag_block` entries, and y becomes the newest lag.
void shift_lags(arma::vec& x, const arma::vec& y, int lag_block) {
  const int N = static_cast<int>(y.n_elem);
  for (int i = lag_block - 1; i >= N; --i) x[i] = x[i - N];
  x.head(N) = y;
}

// The two N x H x S results are created as zero-filled R arrays and filled in
// place through `cube`, so the largest objects exist once, not as a native
// copy plus an R copy.
struct r_cube {
  r_cube(int n_rows, int n_cols, int n_slices)
      : array(Rcpp::Dimension(n_rows, n_cols, n_slices)),
        cube(array.begin(), n_rows, n_cols, n_slices, false, true) {}
  Rcpp::NumericVector array;
  arma::cube cube;
};

// The layout of the regressor vector: whether finite exogenous values fill
// its last d entries, the entries before them (`n_base`), the lag block and
// x_T's part of them.
struct regressor_layout {
  regressor_layout(const arma::cube& posterior_A, const arma::vec& x_T,
                   const arma::mat& exogenous_forecasts, int N)
      : exogenous(exogenous_forecasts.is_finite()),
        n_base(static_cast<int>(posterior_A.n_cols) -
               (exogenous ? static_cast<int>(exogenous_forecasts.n_cols) : 0)),
        // The lags are the whole blocks of N at the top of the regressor
        // vector; fewer than N further entries (deterministic terms) keep
        // their values.
        lag_block(N > 0 ? N * (n_base / N) : 0),
        // A negative last index wraps to a huge one and fails the bounds check.
        x_base(x_T.rows(0, static_cast<arma::uword>(n_base - 1))) {}
  bool exogenous;
  int n_base;
  int lag_block;
  arma::vec x_base;
};

// The paths of every draw into `forecasts` and `forecast_mean`; with
// `covariances` also the N x N x H covariances w_hs Sigma_s of every draw,
// else none is formed: an unconditional step with a Cholesky factor of
// Sigma_s needs only that factor, and a step that needs the covariance (a
// conditioned one, or one without a factor) forms that step's alone.  Both
// ways take the same random numbers and give the same paths.
void draw_paths(const arma::cube& posterior_Sigma, const arma::cube& posterior_A,
                const arma::mat& variance_scale, const arma::mat& exogenous_forecasts,
                const arma::mat& cond_forecasts,
                const regressor_layout& layout, int H, arma::cube& forecasts,
                arma::cube& forecast_mean, Rcpp::List* covariances) {
  const int N = static_cast<int>(posterior_Sigma.n_rows);
  const int S = static_cast<int>(posterior_Sigma.n_slices);
  const int K = static_cast<int>(posterior_A.n_cols);
  const bool exogenous = layout.exogenous;
  const int n_base = layout.n_base;
  const int lag_block = layout.lag_block;
  const arma::vec& x_base = layout.x_base;

  arma::vec x(K, arma::fill::zeros);
  arma::cube Omega(covariances != nullptr ? N : 0, covariances != nullptr ? N : 0,
                   covariances != nullptr ? H : 0, arma::fill::zeros);
  arma::mat Omega_h;
  arma::vec z;
  arma::vec mu(N);
  arma::vec y(N);
  arma::mat L;
  for (int s = 0; s < S; ++s) {
    // The factor of Sigma_s serves every unconditional step of the draw:
    // w Sigma_s = (sqrt(w) L)(sqrt(w) L)', so a step takes the N normals of
    // mvnrnd() without factoring w Sigma_s again.  Where Sigma_s has no
    // Cholesky factor, mvnrnd()'s own fallback is used.
    const bool factored = arma::chol(L, posterior_Sigma.slice(s), "lower");
    x.head(n_base) = x_base;
    if (exogenous) copy_row_into(x, n_base, exogenous_forecasts, 0);

    for (int h = 0; h < H; ++h) {
      poll_user_interrupt();
      z.set_size(cond_forecasts.n_cols);
      copy_row_into(z, 0, cond_forecasts, h);
      const int m = count_non_finite(z);

      mu = posterior_A.slice(s) * x;
      forecast_mean.slice(s).col(h) = mu;
      const bool unconditional = m == N && factored;
      if (covariances != nullptr) {
        Omega.slice(h) = variance_scale(h, s) * posterior_Sigma.slice(s);
      } else if (!unconditional) {
        Omega_h = variance_scale(h, s) * posterior_Sigma.slice(s);
      }
      const arma::mat& Omega_step = covariances != nullptr ? Omega.slice(h) : Omega_h;

      if (unconditional) {
        y = mu + std::sqrt(variance_scale(h, s)) * (L * arma::randn<arma::vec>(N));
      } else if (m == N) {
        y = arma::mvnrnd(mu, Omega_step);
      } else {
        y = felmor::mvnrnd_cond(z, mu, Omega_step);
      }
      forecasts.slice(s).col(h) = y;

      if (h < H - 1) {
        // The lags must hold at least the newest observation.
        if (n_base < N) {
          throw std::logic_error("Col::subvec(): indices out of bounds or incorrectly used");
        }
        if (exogenous) copy_row_into(x, n_base, exogenous_forecasts, h + 1);
        shift_lags(x, y, lag_block);
      }
    }
    if (covariances != nullptr) {
      (*covariances)[s] = H >= 1 ? Rcpp::wrap(Omega) : Rcpp::wrap(arma::cube());
    }
  }
}

// The layout of the regressors and the two zero-filled N x H x S results,
// after the checks of the arguments (the layout's bounds check first).
struct path_arrays {
  path_arrays(const arma::cube& posterior_Sigma, const arma::cube& posterior_A,
              const arma::vec& x_T, const arma::mat& exogenous_forecasts, int horizon)
      : layout(posterior_A, x_T, exogenous_forecasts, static_cast<int>(posterior_Sigma.n_rows)),
        forecasts(checked_size(posterior_Sigma.n_rows, horizon), horizon,
                  static_cast<int>(posterior_Sigma.n_slices)),
        forecast_mean(static_cast<int>(posterior_Sigma.n_rows), horizon,
                      static_cast<int>(posterior_Sigma.n_slices)) {}
  // R cannot hold a negative extent, whatever N and S are.
  static int checked_size(arma::uword n_rows, int horizon) {
    if (horizon < 0) throw std::logic_error("Cube::init(): requested size is too large");
    return static_cast<int>(n_rows);
  }
  regressor_layout layout;
  r_cube forecasts;
  r_cube forecast_mean;
};

}  // namespace

Rcpp::List forecast_bvarGIG(arma::cube& posterior_Sigma, arma::cube& posterior_A,
                            arma::mat& variance_scale, arma::vec& x_T,
                            arma::mat& exogenous_forecasts, arma::mat& cond_forecasts,
                            const int& horizon) {
  path_arrays paths(posterior_Sigma, posterior_A, x_T, exogenous_forecasts, horizon);
  const int S = static_cast<int>(posterior_Sigma.n_slices);
  Rcpp::List forecast_cov(S);
  forecast_cov.attr("dim") = Rcpp::Dimension(S, 1);
  draw_paths(posterior_Sigma, posterior_A, variance_scale, exogenous_forecasts, cond_forecasts,
             paths.layout, horizon, paths.forecasts.cube, paths.forecast_mean.cube,
             &forecast_cov);
  return Rcpp::List::create(Rcpp::Named("forecasts") = paths.forecasts.array,
                            Rcpp::Named("forecast_mean") = paths.forecast_mean.array,
                            Rcpp::Named("forecast_cov") = forecast_cov);
}

Rcpp::List forecast_paths(const arma::cube& posterior_Sigma, const arma::cube& posterior_A,
                          const arma::mat& variance_scale, const arma::vec& x_T,
                          const arma::mat& exogenous_forecasts,
                          const arma::mat& cond_forecasts, const int horizon) {
  path_arrays paths(posterior_Sigma, posterior_A, x_T, exogenous_forecasts, horizon);
  draw_paths(posterior_Sigma, posterior_A, variance_scale, exogenous_forecasts, cond_forecasts,
             paths.layout, horizon, paths.forecasts.cube, paths.forecast_mean.cube, nullptr);
  return Rcpp::List::create(Rcpp::Named("forecasts") = paths.forecasts.array,
                            Rcpp::Named("forecast_mean") = paths.forecast_mean.array);
}

}  // namespace quend
