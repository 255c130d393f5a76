#include "postestimation/slices.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "sampler/progress.h"

namespace quend {

namespace {

bool little_endian_host() {
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Reverses the bytes of each of the n doubles at `values`.
void swap_bytes(double* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char bytes[8];
    std::memcpy(bytes, values + i, 8);
    for (int b = 0; b < 4; ++b) std::swap(bytes[b], bytes[7 - b]);
    std::memcpy(values + i, bytes, 8);
  }
}

// Moves to byte `offset` of the file: files of draws pass 2 GB, beyond a
// 32-bit long.
bool seek_to(std::FILE* file, long long offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Closes the file when the reading stops, also on an error.
struct open_file {
  explicit open_file(const std::string& path) : handle(std::fopen(path.c_str(), "rb")) {
    if (handle == nullptr) throw std::runtime_error("cannot open the draws in \"" + path + "\"");
  }
  ~open_file() { std::fclose(handle); }
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  std::FILE* handle;
};

}  // namespace

Rcpp::NumericVector read_slices(const std::vector<std::string>& files, const arma::uvec& file_of,
                                const arma::uvec& slice_of, const double slice_size) {
  const std::size_t n = file_of.n_elem;
  const std::size_t size = static_cast<std::size_t>(slice_size);
  if (slice_of.n_elem != n || !(slice_size >= 0)) {
    throw std::invalid_argument("the files and slices of the draws do not match");
  }
  // Every byte offset must fit a long long (an NA index is the largest one).
  const arma::uword last_slice = static_cast<arma::uword>(
      std::numeric_limits<long long>::max() / 8 / std::max<std::size_t>(size, 1));
  for (std::size_t i = 0; i < n; ++i) {
    if (file_of[i] >= files.size() || slice_of[i] >= last_slice) {
      throw std::out_of_range("subscript out of bounds");
    }
  }
  Rcpp::NumericVector out(Rcpp::no_init(static_cast<R_xlen_t>(n * size)));
  const bool swap = !little_endian_host();
  std::size_t i = 0;
  while (i < n) {
    const arma::uword f = file_of[i];
    open_file file(files[f]);
    // The slices of this file that follow in the output.
    while (i < n && file_of[i] == f) {
      std::size_t run = 1;
      while (i + run < n && file_of[i + run] == f && slice_of[i + run] == slice_of[i] + run) {
        ++run;
      }
      poll_user_interrupt();
      double* into = out.begin() + i * size;
      const long long offset =
          static_cast<long long>(slice_of[i]) * static_cast<long long>(size) * 8;
      if (!seek_to(file.handle, offset) ||
          std::fread(into, 8, run * size, file.handle) != run * size) {
        throw std::out_of_range("subscript out of bounds: the draws end before draw " +
                                std::to_string(slice_of[i] + run) + " of \"" + files[f] + "\"");
      }
      if (swap) swap_bytes(into, run * size);
      i += run;
    }
  }
  return out;
}

}  // namespace quend
