# Several Markov chains of one model: run through the 'future' framework and
# combined into the result of a single run.

# One list of starting values per chain: `starting_values` is either one
# state (a named list) or an unnamed list of `chains` states.
chain_starts <- function(starting_values, chains) {
  per_chain <- is.list(starting_values) && is.null(names(starting_values)) &&
    length(starting_values) > 0 && all(vapply(starting_values, is.list, logical(1)))
  if (!per_chain) return(rep(list(starting_values), chains))
  if (length(starting_values) != chains) {
    stop(sprintf("`starting_values` must be one state or one state per chain (%d), not %d states.",
                 chains, length(starting_values)), call. = FALSE)
  }
  starting_values
}

# Runs `sample_chain(start, show_progress, chain)` once per chain through
# future.apply (stopped completely by an interrupt), each chain with its own L'Ecuyer-CMRG stream
# (`future.seed = TRUE`), and combines the chains.  T is the number of sample
# periods and `draws` the number of kept draws per chain.
run_chains <- function(sample_chain, starts, T, draws) {
  progress <- progressr::progressor(steps = length(starts))
  chains <- future_lapply_stoppable(seq_along(starts), function(i) {
    chain <- sample_chain(starts[[i]], FALSE, i)
    progress(sprintf("chain %d finished", i))
    chain
  })
  list(posterior = bind_chains(lapply(chains, `[[`, "posterior"), T, draws),
       last_draw = lapply(chains, `[[`, "last_draw"))
}

# The posterior draws of several chains as those of one run, chain after
# chain: arrays along their last dimension (the files of arrays on disk one
# after the other), paths (T x draws) by column and
# scalars (draws x 1) by row.
bind_chains <- function(posteriors, T, draws) {
  combined <- lapply(names(posteriors[[1]]), function(key) {
    pieces <- lapply(posteriors, `[[`, key)
    if (is_disk_draws(pieces[[1]])) return(bind_disk_draws(pieces))
    d <- dim(pieces[[1]])
    if (is.null(d)) return(unlist(pieces, use.names = FALSE))
    if (length(d) == 3) {
      return(array(unlist(pieces, use.names = FALSE), c(d[1:2], d[3] * length(pieces))))
    }
    if (identical(d, c(as.integer(T), as.integer(draws)))) return(do.call(cbind, pieces))
    do.call(rbind, pieces)
  })
  names(combined) <- names(posteriors[[1]])
  combined
}
