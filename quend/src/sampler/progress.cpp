/*
 * Reports a sampler run on R's console and lets the user stop it. The texts and checkpoints depend
 * only on the number of draws and the thinning, while the interrupt side shares one deadline:
 * poll_user_interrupt compares the clock with it and, once it has passed, hands over to
 * check_user_interrupt, which turns R's jump into a C++ exception. A direct call of
 * check_user_interrupt neither reads nor moves that deadline.
 */
#include "sampler/progress.h"

#include <chrono>
#include <cmath>

#include "bridge/felmor.h"

namespace quend {

std::string thinning_ordinal(int thin) {
  if (thin == 1) return "";
  return felmor::ordinal(thin) + " ";
}

arma::vec progress_checkpoints(int n_draws) {
  const int n_checkpoints = 50;
  arma::vec checkpoints(n_checkpoints);
  for (int i = 0; i < n_checkpoints - 1; ++i) {
    // With 100 draws the step is about 2.04, so i = 1 gives 2 and i = 48 gives 98. With 10 draws
    // the first three values are all 0: short runs hold duplicates.
    checkpoints[i] = std::round(i * (n_draws / 49.0) + 0.0);
  }
  checkpoints[n_checkpoints - 1] = n_draws;
  return checkpoints;
}

void print_banner(int n_draws, const std::string& ordinal_text) {
  const std::string lines[] = {
      "**************************************************|",
      "quend: Forecasting with Large                     |",
      "       Bayesian Vector Autoregressions            |",
      "**************************************************|",
      " Gibbs sampler for the BVAR model                 |",
      "**************************************************|",
      " Progress of the MCMC simulation for " + std::to_string(n_draws) + " draws",
      "    Every " + ordinal_text + "draw is saved via MCMC thinning",
      " Press Esc to interrupt the computations",
      "**************************************************|"};
  for (const std::string& line : lines) {
    Rprintf("%s\n", line.c_str());
    R_FlushConsole();
  }
}

bool reaches_checkpoint(const arma::vec& checkpoints, int s) {
  const double iteration = s;
  for (arma::uword i = 0; i < checkpoints.n_elem; ++i) {
    if (checkpoints[i] == iteration) return true;
  }
  return false;
}

namespace {
void check_interrupt_at_top_level(void*) { R_CheckUserInterrupt(); }
}  // namespace

void check_user_interrupt() {
  // R_CheckUserInterrupt jumps when an interrupt is pending; running it at
  // top level turns that jump into a return value instead.
  if (R_ToplevelExec(check_interrupt_at_top_level, nullptr) == FALSE) {
    throw Rcpp::internal::InterruptedException();
  }
}

namespace {
// The clock's first reading is far in the past, so the first poll checks.
std::chrono::steady_clock::time_point next_interrupt_check;
}  // namespace

void poll_user_interrupt() {
  constexpr std::chrono::milliseconds interrupt_period(100);
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (now < next_interrupt_check) return;
  // Moved before the check, which may throw, so that the first poll after an interrupt also waits
  // out the period.
  next_interrupt_check = now + interrupt_period;
  check_user_interrupt();
}

}  // namespace quend
