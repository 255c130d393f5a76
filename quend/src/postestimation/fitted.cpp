#include "postestimation/fitted.h"

namespace quend {

arma::cube compute_fitted_values(arma::cube&, arma::cube&, arma::mat&, arma::mat&) {
  throw std::logic_error("not built yet");
}

arma::cube compute_shocks(arma::cube&, arma::mat&, arma::mat&) {
  throw std::logic_error("not built yet");
}

}  // namespace quend
