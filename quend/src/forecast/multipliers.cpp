#include "forecast/multipliers.h"

namespace quend {

arma::mat forecast_sigma2_sv1(arma::vec&, arma::vec&, arma::vec&, const int&) {
  throw std::logic_error("not built yet");
}

arma::mat forecast_lambda_t1(arma::vec&, const int&) {
  throw std::logic_error("not built yet");
}

}  // namespace quend
