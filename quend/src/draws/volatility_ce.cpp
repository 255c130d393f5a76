#include "draws/volatility.h"

namespace quend {

Rcpp::List svar_ce1(arma::vec&, double&, double&, double&, double&, double&, arma::uvec&, const arma::vec&, const Rcpp::List&, const arma::mat&, bool) {
  throw std::logic_error("not built yet");
}

}  // namespace quend
