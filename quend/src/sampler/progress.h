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

// Draws between interrupt checks in the loops over kept draws (forecasts,
// fitted values, structural matrices): frequent enough to answer within a
// fraction of a second, rare enough to cost nothing.
constexpr int draws_between_interrupt_checks = 64;

}  // namespace quend

#endif
