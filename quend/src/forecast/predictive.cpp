#include "forecast/predictive.h"

namespace quend {

Rcpp::List forecast_bvarGIG(arma::cube&, arma::cube&, arma::mat&, arma::vec&, arma::mat&, arma::mat&, const int&) {
  throw std::logic_error("not built yet");
}

}  // namespace quend
