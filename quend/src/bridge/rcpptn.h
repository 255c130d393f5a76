// The truncated-normal draw and density of the package RcppTN, called through
// its C-callables with plain doubles.  The pointers are fetched once.  The
// draw takes its uniforms from R's generator inside the caller's scope.
#ifndef QUEND_BRIDGE_RCPPTN_H
#define QUEND_BRIDGE_RCPPTN_H

namespace quend {
namespace RcppTN {

// One draw from N(mean, sd^2) truncated to [low, high].  Parameters for
// which RcppTN's sampler is not known to return (non-finite mean or sd, an
// empty interval, one more than 1e8 standard deviations away from the mean or
// narrower than 1e-8 of one) throw std::invalid_argument before any draw.
double rtn1(double mean, double sd, double low, double high);

// The density (not its logarithm) at x of that truncated normal.
double dtn1(double x, double mean, double sd, double low, double high);

}  // namespace RcppTN
}  // namespace quend

#endif
