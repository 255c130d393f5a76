#ifndef QUEND_POSTESTIMATION_SLICES_H
#define QUEND_POSTESTIMATION_SLICES_H

#include <RcppArmadillo.h>

#include <string>
#include <vector>

namespace quend {

// Reads slices of draws kept on disk (files of 8-byte little-endian doubles,
// one slice of `slice_size` values after the other) into one new vector, in
// the order asked for: output slice i is slice slice_of[i] (0-based) of file
// files[file_of[i]] (0-based).  Runs of consecutive slices of one file are
// read in one piece, straight into the result.  Updates nothing and draws
// nothing.
Rcpp::NumericVector read_slices(const std::vector<std::string>& files, const arma::uvec& file_of,
                                const arma::uvec& slice_of, const double slice_size);

}  // namespace quend

#endif
