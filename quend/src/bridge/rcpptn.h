// The truncated-normal draw and density of the package RcppTN, called through
// its C-callables with plain doubles.  The pointers are fetched once.  The
// draw takes its uniforms from R's generator inside the caller's scope.
#ifndef QUEND_BRIDGE_RCPPTN_H
#define QUEND_BRIDGE_RCPPTN_H

namespace quend {
namespace RcppTN {

// One draw from N(mean, sd^2) truncated to [low, high].
double rtn1(double mean, double sd, double low, double high);

// The density (not its logarithm) at x of that truncated normal.
double dtn1(double x, double mean, double sd, double low, double high);

}  // namespace RcppTN
}  // namespace quend

#endif
