#include "draws/normals.h"

#include <R_ext/Random.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quend {

namespace {

// Rf_runif(0, RAND_MAX) with its arithmetic: a + (b - a) u with a = 0, and
// the same guard against a generator returning 0 or 1.
inline double uniform_up_to_rand_max() {
  double u;
  do {
    u = unif_rand();
  } while (u <= 0.0 || u >= 1.0);
  return 0.0 + (static_cast<double>(RAND_MAX) - 0.0) * u;
}

}  // namespace

void fill_standard_normals(double* mem, arma::uword n) {
  const arma::uword pairs = n / 2;
  const double scale = 1.0 / static_cast<double>(RAND_MAX);
  // Pairs in chunks: first the accepted points of the unit disc, in the
  // pairs' places, with the w each acceptance test saw; then their radial
  // factors.
  const arma::uword chunk = 256;
  double radius[chunk];
  for (arma::uword first = 0; first < pairs; first += chunk) {
    const arma::uword last = std::min(pairs, first + chunk);
    for (arma::uword p = first; p < last; ++p) {
      double t1, t2, w;
      do {
        t1 = 2.0 * uniform_up_to_rand_max() * scale - 1.0;
        t2 = 2.0 * uniform_up_to_rand_max() * scale - 1.0;
        w = t1 * t1 + t2 * t2;
      } while (w >= 1.0);
      mem[2 * p] = t1;
      mem[2 * p + 1] = t2;
      radius[p - first] = w;
    }
    for (arma::uword p = first; p < last; ++p) {
      const double w = radius[p - first];
      const double factor = std::sqrt((-2.0 * std::log(w)) / w);
      mem[2 * p] *= factor;
      mem[2 * p + 1] *= factor;
    }
  }
  if (2 * pairs < n) mem[n - 1] = arma::randn<double>();
}

}  // namespace quend
