#include "sampler/bvar.h"

namespace quend {

Rcpp::List bvar_mgig_cpp(const int&, const arma::mat&, const arma::mat&, const Rcpp::List&, const Rcpp::List&, const arma::mat&, const bool, const bool, const bool, const int, const bool) {
  throw std::logic_error("not built yet");
}

}  // namespace quend
