#ifndef QUEND_DRAWS_NORMALS_H
#define QUEND_DRAWS_NORMALS_H

#include <RcppArmadillo.h>

namespace quend {

// Fills mem[0..n) with standard normals exactly as Armadillo's randn fill
// does when RcppArmadillo routes it to R's generator: in storage order, in
// pairs by the Marsaglia polar method on Rf_runif(0, RAND_MAX), an odd last
// element by the same method on Rf_runif(0, 1) keeping the first value.  The
// same uniforms are consumed and the same values returned; only the work is
// arranged differently (the uniforms of a few hundred pairs first, then
// their logarithms and square roots, which then overlap instead of waiting
// on each generator call), which makes a large fill about a third cheaper.
void fill_standard_normals(double* mem, arma::uword n);

// A matrix or cube of standard normals, filled as above.
template <typename Array>
void fill_standard_normals(Array& array) {
  fill_standard_normals(array.memptr(), array.n_elem);
}

}  // namespace quend

#endif
