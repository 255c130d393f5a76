// Conversion of R objects into the library's argument types and of results
// back into R objects.
//
// Double storage is read in place; other numeric storage (logical, integer,
// complex, raw) is first coerced into a new double object.  A by-reference
// argument that a routine writes into is copied, so the caller's R object is
// never changed.  Messages are those of Rcpp's and RcppArmadillo's own
// conversions ("Not a matrix.", "Expecting a single value: [extent=2].", ...).
#ifndef QUEND_INTERFACE_CONVERT_H
#define QUEND_INTERFACE_CONVERT_H

#include <RcppArmadillo.h>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace quend {
namespace glue {

// Scalars (int, double, bool, std::string) and lists: Rcpp's own conversions.
// A list argument given as another kind of object becomes `as.list(x)`.
template <typename T, bool copy>
class input {
 public:
  explicit input(SEXP x) : value_(Rcpp::as<T>(x)) {}
  T& get() { return value_; }

 private:
  T value_;
};

// Logical flags: a single TRUE or FALSE, or the numbers 0 and 1.  Rcpp's own
// conversion would read NA, 0.5, 1e9 and a factor's codes as TRUE; those are
// refused instead, so that a flag never means something the caller did not
// say.  Other shapes and types fail with Rcpp's messages.
inline bool as_flag(SEXP x) {
  if (Rf_length(x) == 1 && (TYPEOF(x) == LGLSXP || TYPEOF(x) == INTSXP ||
                            TYPEOF(x) == REALSXP)) {
    if (Rf_isFactor(x)) Rcpp::stop("Expecting TRUE or FALSE: [type=factor].");
    const double value = TYPEOF(x) == REALSXP ? REAL(x)[0]
                         : TYPEOF(x) == INTSXP ? (INTEGER(x)[0] == NA_INTEGER
                                                       ? NA_REAL
                                                       : INTEGER(x)[0])
                         : (LOGICAL(x)[0] == NA_LOGICAL ? NA_REAL : LOGICAL(x)[0]);
    if (ISNAN(value)) Rcpp::stop("Expecting TRUE or FALSE: [value=NA].");
    if (value != 0.0 && value != 1.0) {
      Rcpp::stop("Expecting TRUE or FALSE: [value=%g].", value);
    }
  }
  return Rcpp::as<bool>(x);
}

template <bool copy>
class input<bool, copy> {
 public:
  explicit input(SEXP x) : value_(as_flag(x)) {}
  bool& get() { return value_; }

 private:
  bool value_;
};

// The `dim` attribute of `x` when it has exactly `rank` entries, else NULL.
inline SEXP dims_of_rank(SEXP x, int rank) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  return (!Rf_isNull(dim) && Rf_length(dim) == rank) ? dim : R_NilValue;
}

template <bool copy>
class input<arma::mat, copy> {
 public:
  explicit input(SEXP x) : store_(x) {
    SEXP dim = dims_of_rank(store_, 2);
    if (Rf_isNull(dim)) throw Rcpp::not_a_matrix();
    const int* d = INTEGER(dim);
    value_ = arma::mat(store_.begin(), d[0], d[1], copy, !copy);
  }
  arma::mat& get() { return value_; }

 private:
  Rcpp::NumericVector store_;
  arma::mat value_;
};

// Any numeric vector, `dim` ignored, elements in storage order.
template <bool copy>
class input<arma::vec, copy> {
 public:
  explicit input(SEXP x)
      : store_(x), value_(store_.begin(), store_.size(), copy, !copy) {}
  arma::vec& get() { return value_; }

 private:
  Rcpp::NumericVector store_;
  arma::vec value_;
};

template <bool copy>
class input<arma::cube, copy> {
 public:
  explicit input(SEXP x) : store_(x) {
    SEXP dim = dims_of_rank(store_, 3);
    if (Rf_isNull(dim)) {
      Rcpp::stop(
          "Error converting object to arma::Cube<T>:\n"
          "Input array must have exactly 3 dimensions.\n");
    }
    const int* d = INTEGER(dim);
    value_ = arma::cube(store_.begin(), d[0], d[1], d[2], copy, !copy);
  }
  arma::cube& get() { return value_; }

 private:
  Rcpp::NumericVector store_;
  arma::cube value_;
};

// Truncation toward zero of a double into an unsigned 64-bit index.  Values
// that no index can hold (negative, NaN, too large) map to the largest value,
// so that they fail the bounds check of whatever indexes with them.
inline arma::uword truncate_to_index(double d) {
  // Below 2^63 the signed conversion is a single instruction.
  if (d > -1.0 && d < 9223372036854775808.0) {
    return static_cast<arma::uword>(static_cast<long long>(d));
  }
  if (!(d > -1.0) || !(d < 18446744073709551616.0)) {
    return std::numeric_limits<arma::uword>::max();
  }
  return static_cast<arma::uword>(d);
}

inline arma::uvec as_index_vector(SEXP x) {
  Rcpp::NumericVector v(x);
  const double* values = v.begin();
  const R_xlen_t n = v.size();
  arma::uvec out(n, arma::fill::none);
  for (R_xlen_t i = 0; i < n; ++i) out[i] = truncate_to_index(values[i]);
  return out;
}

// Unsigned vectors are always fresh copies.
template <bool copy>
class input<arma::uvec, copy> {
 public:
  explicit input(SEXP x) : value_(as_index_vector(x)) {}
  arma::uvec& get() { return value_; }

 private:
  arma::uvec value_;
};

// A field of cubes: a list of 3-d arrays whose `dim` attribute gives the
// field's rows and columns (a list without one is a column).  Always copied.
template <bool copy>
class input<arma::field<arma::cube>, copy> {
 public:
  explicit input(SEXP x) : list_(x) {
    SEXP dim = dims_of_rank(list_, 2);
    const arma::uword rows = Rf_isNull(dim) ? list_.size() : INTEGER(dim)[0];
    const arma::uword cols = Rf_isNull(dim) ? 1 : INTEGER(dim)[1];
    value_.set_size(rows, cols);
    for (arma::uword i = 0; i < value_.n_elem; ++i) {
      value_(i) = input<arma::cube, true>(list_[i]).get();
    }
  }
  arma::field<arma::cube>& get() { return value_; }

 private:
  Rcpp::List list_;
  arma::field<arma::cube> value_;
};

// A value of type T owning its memory, read from an R object.
template <typename T>
T from_r(SEXP x) {
  input<T, true> in(x);
  return std::move(in.get());
}

// True for `T&` with T not const: the routine may write through it.
template <typename A>
constexpr bool is_mutable_ref =
    std::is_lvalue_reference<A>::value &&
    !std::is_const<typename std::remove_reference<A>::type>::value;

// The converter of a declared argument type `A` of a routine that does (or
// does not) write into its by-reference arguments.
template <typename A, bool writes>
using input_for = input<typename std::decay<A>::type, writes && is_mutable_ref<A>>;

// Results: RcppArmadillo's wrap gives a matrix for `arma::mat`, an n x 1
// matrix for `arma::vec`, a 3-d array for `arma::cube` and a list with a `dim`
// attribute for a field; unsigned vectors become doubles.
template <typename T>
inline SEXP to_r(const T& value) {
  return Rcpp::wrap(value);
}

}  // namespace glue
}  // namespace quend

#endif
