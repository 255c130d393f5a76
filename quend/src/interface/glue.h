// The two layers that wrap every routine, generated from the routine's own
// type so that all routines share one mechanism.
//
// guarded(): converts the R arguments first to last, calls the routine,
// converts its result and catches every exception, returning it as a value:
// the try-error value, the interrupt marker or the long-jump sentinel.  It
// never raises an R error and does not open R's random-number scope; it is
// what other packages fetch as a C-callable.
//
// entry(): the .Call entry point.  It opens R's random-number scope around
// guarded(), closes it (so the generator state is saved also after a
// failure), then turns a failure marker into an R error, an interrupt or a
// resumed unwind.
#ifndef QUEND_INTERFACE_GLUE_H
#define QUEND_INTERFACE_GLUE_H

#include <cstddef>
#include <utility>

#include "interface/convert.h"

namespace quend {
namespace glue {

template <typename>
using sexp_for = SEXP;

// Converted arguments held in declaration order, so that they are converted
// first to last (std::tuple would build them last to first).
template <typename... In>
struct converted {
  converted() = default;
};

template <typename Head, typename... Tail>
struct converted<Head, Tail...> {
  template <typename... S>
  explicit converted(SEXP head_sexp, S... tail_sexp)
      : head(head_sexp), tail(tail_sexp...) {}
  Head head;
  converted<Tail...> tail;
};

template <std::size_t I, typename C>
decltype(auto) argument(C& c) {
  if constexpr (I == 0) {
    return c.head.get();
  } else {
    return argument<I - 1>(c.tail);
  }
}

// Acts on the value of a guarded layer, which the caller has protected once.
// Returns the value unprotected when it is a normal result.
SEXP finish_call(SEXP value);

// The number of random-number scopes that quend has open on R's thread (an
// entry point's, a bridge call's).  While one is open, R's generator state is
// held in its C variables and is saved when the outermost scope closes: a
// nested scope then has nothing to save or reload.
inline int open_rng_scopes = 0;

// R's random-number scope of an entry point: reads R's generator state on
// opening and saves it on closing (also after a failure), and counts itself
// in open_rng_scopes meanwhile.
class entry_rng_scope {
 public:
  entry_rng_scope() { ++open_rng_scopes; }
  ~entry_rng_scope() { --open_rng_scopes; }
  entry_rng_scope(const entry_rng_scope&) = delete;
  entry_rng_scope& operator=(const entry_rng_scope&) = delete;

 private:
  Rcpp::RNGScope scope_;
};

template <auto fn, bool writes>
struct routine;

template <typename R, typename... A, R (*fn)(A...), bool writes>
struct routine<fn, writes> {
  static constexpr int arity = sizeof...(A);

  static SEXP guarded(sexp_for<A>... args) {
    try {
      return invoke(std::index_sequence_for<A...>{}, args...);
    } catch (Rcpp::internal::InterruptedException&) {
      return Rcpp::internal::interruptedError();
    } catch (Rcpp::LongjumpException& e) {
      return Rcpp::internal::longjumpSentinel(e.token);
    } catch (std::exception& e) {
      return exception_to_try_error(e);
    } catch (...) {
      return string_to_try_error("c++ exception (unknown reason)");
    }
  }

  static SEXP entry(sexp_for<A>... args) {
    SEXP value;
    {
      entry_rng_scope scope;
      value = PROTECT(guarded(args...));
    }
    return finish_call(value);
  }

 private:
  template <std::size_t... I>
  static SEXP invoke(std::index_sequence<I...>, sexp_for<A>... args) {
    converted<input_for<A, writes>...> in(args...);
    return to_r(fn(argument<I>(in)...));
  }
};

}  // namespace glue
}  // namespace quend

#endif
