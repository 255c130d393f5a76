# Convergence diagnostics of Markov chains, from the 'posterior' package:
# the rank-normalised measures of Vehtari, Gelman, Simpson, Carpenter and
# Buerkner (2021), "Rank-normalization, folding, and localization: an
# improved R-hat for assessing convergence of MCMC", Bayesian Analysis.

# Mixing of every row of `draws` (quantities in rows, the draws of `chains`
# chains of equal length one after the other in columns), each row taken as
# a draws x chains matrix: `ess_bulk` and `ess_tail`, the bulk and tail
# effective sample sizes of all chains together, and `rhat`, the
# rank-normalised split R-hat, which also compares the halves of a single
# chain.  All three are NA for a constant quantity.
#
# posterior caps an effective sample size at n log10(n) (for draws that are
# negatively autocorrelated) and warns each time; the capped value is the
# estimate reported, and with many parameters the warnings would only bury
# the summary, so that warning is muffled.
mixing_table <- function(draws, chains = 1) {
  per_chain <- ncol(draws) / chains
  muffle_cap <- function(w) {
    if (grepl("ESS has been capped", conditionMessage(w), fixed = TRUE)) {
      invokeRestart("muffleWarning")
    }
  }
  measures <- withCallingHandlers(vapply(seq_len(nrow(draws)), function(i) {
    by_chain <- matrix(draws[i, ], per_chain, chains)
    c(posterior::ess_bulk(by_chain), posterior::ess_tail(by_chain), posterior::rhat(by_chain))
  }, c(ess_bulk = 0, ess_tail = 0, rhat = 0)), warning = muffle_cap)
  as.data.frame(t(measures))
}

# Whether a parameter mixes poorly: a bulk or tail effective sample size
# below 100, or an R-hat above rhat_limit(chains).  NA measures flag nothing.
poor_mixing <- function(ess_bulk, ess_tail, rhat, chains = 1) {
  (!is.na(ess_bulk) & ess_bulk < 100) | (!is.na(ess_tail) & ess_tail < 100) |
    (!is.na(rhat) & rhat > rhat_limit(chains))
}

# The R-hat above which mixing is flagged: 1.01 for several chains (Vehtari
# et al. 2021); 1.05 for one chain, whose split R-hat only compares its two
# halves: at an effective sample size of a few hundred, values up to 1.02
# arise by chance in a well-mixing chain, and among hundreds of parameters
# some always would, while slow mixing shows in the effective sample sizes.
rhat_limit <- function(chains) if (chains > 1) 1.01 else 1.05
