// The console report of a sampler run: banner, the 50 checkpoints of the
// progress bar and the user-interrupt check.
#ifndef QUEND_SAMPLER_PROGRESS_H
#define QUEND_SAMPLER_PROGRESS_H

#include <RcppArmadillo.h>

#include <string>

namespace quend {

// "" when thin is 1, else the companion's ordinal of thin and a space.
std::string thinning_ordinal(int thin);

// c_i = round(i * n_draws / 49) for i < 49, c_49 = n_draws.
arma::vec progress_checkpoints(int n_draws);

// The ten banner lines, on R's console output.
void print_banner(int n_draws, const std::string& ordinal_text);

// True when iteration s equals one of the checkpoints (the bar then advances
// by one step, however many checkpoints share the value).
bool reaches_checkpoint(const arma::vec& checkpoints, int s);

// Throws Rcpp's interruption exception when the user has asked R to
// interrupt.
void check_user_interrupt();

// Checks for a user interrupt as check_user_interrupt() does, but only when
// a tenth of a second has passed since the last check: one read of a
// monotonic clock otherwise, cheap enough for every step of a long loop, so
// that every loop stops within a fraction of a second of an interrupt
// whatever the size of its steps.
void poll_user_interrupt();

}  // namespace quend

#endif
