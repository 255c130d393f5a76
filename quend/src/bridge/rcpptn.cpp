#include "bridge/rcpptn.h"

#include "bridge/callable.h"

namespace quend {
namespace RcppTN {

double rtn1(double mean, double sd, double low, double high) {
  typedef double (*rtn1_t)(double, double, double, double);
  static const rtn1_t callable =
      reinterpret_cast<rtn1_t>(bridge::lookup_callable("RcppTN", "RcppTN_rtn1"));
  return callable(mean, sd, low, high);
}

double dtn1(double x, double mean, double sd, double low, double high) {
  typedef double (*dtn1_t)(double, double, double, double, double);
  static const dtn1_t callable =
      reinterpret_cast<dtn1_t>(bridge::lookup_callable("RcppTN", "RcppTN_dtn1"));
  return callable(x, mean, sd, low, high);
}

}  // namespace RcppTN
}  // namespace quend
