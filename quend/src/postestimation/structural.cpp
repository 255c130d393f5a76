#include "postestimation/structural.h"

namespace quend {

arma::cube Sigma2B(arma::cube&) {
  throw std::logic_error("not built yet");
}

arma::field<arma::cube> compute_variance_decompositions(arma::cube&, arma::cube&, const int, const int) {
  throw std::logic_error("not built yet");
}

}  // namespace quend
