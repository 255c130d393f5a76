// Conversions that felmor's interface needs beyond those of Rcpp and
// RcppArmadillo. The generated RcppExports.cpp and the generated C++
// interface header (felmor.h) both include this file.
#ifndef FELMOR_TYPES_H
#define FELMOR_TYPES_H

#include <RcppArmadillo.h>

namespace Rcpp {
namespace traits {

// Reads an R list of numeric 3-d arrays into arma::field<arma::cube>.
//
// A dim attribute c(rows, cols) on the list (as Rcpp::wrap puts on a wrapped
// field) gives the shape of the field; the list elements fill it in R's
// column-major order, which is also Armadillo's linear order of a field.
// Without a dim attribute the field is length(x) x 1. Integer arrays are
// converted to double. Anything else is rejected with an error that names the
// offending element, so that a malformed argument never reaches the numerics.
template <>
class Exporter<arma::field<arma::cube> > {
public:
  explicit Exporter(SEXP x) : data(x) {}

  arma::field<arma::cube> get() {
    if (TYPEOF(data) != VECSXP) {
      Rcpp::stop("expected a list of 3-d numeric arrays");
    }
    const arma::uword n = static_cast<arma::uword>(Rf_xlength(data));
    arma::uword rows = n, cols = 1;
    SEXP dim = Rf_getAttrib(data, R_DimSymbol);
    if (!Rf_isNull(dim)) {
      if (TYPEOF(dim) != INTSXP || Rf_length(dim) != 2) {
        Rcpp::stop("the dim attribute of a list of arrays must be c(rows, cols)");
      }
      const int* d = INTEGER(dim);
      if (d[0] < 0 || d[1] < 0 ||
          static_cast<arma::uword>(d[0]) * static_cast<arma::uword>(d[1]) != n) {
        Rcpp::stop("the dim attribute of a list of arrays does not match its length");
      }
      rows = static_cast<arma::uword>(d[0]);
      cols = static_cast<arma::uword>(d[1]);
    }
    arma::field<arma::cube> out(rows, cols);
    for (arma::uword i = 0; i < n; ++i) {
      SEXP el = VECTOR_ELT(data, static_cast<R_xlen_t>(i));
      SEXP el_dim = Rf_getAttrib(el, R_DimSymbol);
      if ((TYPEOF(el) != REALSXP && TYPEOF(el) != INTSXP) ||
          Rf_length(el_dim) != 3) {
        Rcpp::stop("element %d of the list is not a 3-d numeric array",
                   static_cast<int>(i + 1));
      }
      out(i) = Rcpp::as<arma::cube>(el);
    }
    return out;
  }

private:
  SEXP data;
};

}  // namespace traits
}  // namespace Rcpp

#endif  // FELMOR_TYPES_H
