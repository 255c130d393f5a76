#include "draws/student_t.h"

namespace quend {

arma::vec sample_lambda(double&, arma::vec&, const int) {
  throw std::logic_error("not built yet");
}

double log_kernel_df(const double&, const arma::vec&) {
  throw std::logic_error("not built yet");
}

Rcpp::List sample_df(double&, double&, const arma::vec&, const int&, const arma::vec&) {
  throw std::logic_error("not built yet");
}

}  // namespace quend
