# Running the Gibbs sampler from R: burn-in and kept draws in chunks, so that
# memory stays bounded and one progress bar covers the whole run.

# Runs `burn_in` iterations and then `draws * thin` more from `start`,
# keeping every `thin`-th state.  The native sampler is called chunk by chunk,
# each chunk continuing the chain exactly where the previous one stopped
# (state, iteration index and the adaptive proposals of the degrees of
# freedom and of the joint volatility-and-tails block), so the draws do not depend on the chunk size.  Returns the kept
# draws as R arrays (A: N x K x draws, Sigma: N x N x draws, the scalars as
# draws x 1 matrices, the paths as T x draws matrices when `keep_paths`,
# always `last_h`, the last period's h, and `mean_sigma2`, the volatility
# averaged over the sample periods) and the last state.  With `store` (a
# directory from prepare_storage() and the number of the chain), the
# coefficients and covariances go to that chain's files as each chunk
# arrives, and the result holds references to them (see storage.R).
run_chain <- function(matrices, prior, start, table, model, draws, burn_in, thin,
                      keep_paths, show_progress, chunk_bytes = 32 * 2^20, store = NULL) {
  N <- nrow(matrices$Y)
  K <- nrow(matrices$X)
  T <- ncol(matrices$Y)
  size <- draw_sizes(N, K, T, keep_paths)
  # Chunks small enough for a bounded transient copy and at least 20 of them
  # for the progress bar; burn-in chunks keep a single draw.
  chunk_draws <- max(1, min(draws, floor(chunk_bytes / sum(size)), ceiling(draws / 20)))
  burn_chunk <- max(1, ceiling(burn_in / 20))
  total <- burn_in + draws * thin
  bar <- if (show_progress && total > 0) utils::txtProgressBar(0, total, style = 3)
  on.exit(if (!is.null(bar)) close(bar), add = TRUE)
  done <- 0

  chain <- list(last_draw = start, adaptive_scale = NaN, next_iteration = 0L,
                joint_adaptation = numeric(0))
  # The proposal of the joint volatility-and-tails block adapts during the
  # burn-in only, so that the kept draws come from one fixed Markov kernel.
  step <- function(n, n_thin, keep, adapt) {
    options <- list(homoskedastic = !model$stochastic_volatility, centred = model$centred,
                    normal_errors = !model$student_t, thin = as.integer(n_thin),
                    keep_paths = keep, first_iteration = as.integer(chain$next_iteration),
                    adaptive_scale = chain$adaptive_scale,
                    joint_adaptation = chain$joint_adaptation, adapt = adapt)
    chain <<- .Call(`_quend_sample_posterior`, as.integer(n), matrices$Y, matrices$X, prior,
                    chain$last_draw, table, options)
    done <<- done + n
    if (!is.null(bar)) utils::setTxtProgressBar(bar, done)
  }

  remaining <- burn_in
  while (remaining > 0) {
    n <- min(burn_chunk, remaining)
    step(n, n, FALSE, TRUE)
    remaining <- remaining - n
  }

  posterior <- allocate_posterior(N, K, T, draws, keep_paths,
                                  array_draws = if (is.null(store)) draws else 0)
  if (!is.null(store)) {
    posterior$A <- new_disk_draws(store$directory, "A", store$chain, c(N, K))
    posterior$Sigma <- new_disk_draws(store$directory, "Sigma", store$chain, c(N, N))
  }
  hyper <- hyperparameter_names(prior$hierarchy)
  for (key in hyper) posterior[[key]] <- matrix(0, draws, 1)
  kept <- 0
  while (kept < draws) {
    n <- min(chunk_draws, draws - kept)
    step(n * thin, thin, keep_paths, FALSE)
    slots <- kept + seq_len(n)
    p <- chain$posterior
    if (is.null(store)) {
      posterior$A[, , slots] <- p$A
      posterior$Sigma[, , slots] <- p$Sigma
    } else {
      posterior$A <- append_draws(posterior$A, p$A)
      posterior$Sigma <- append_draws(posterior$Sigma, p$Sigma)
    }
    for (key in c("rho", "omega", "sigma2v", "sigma2_omega", "s_", "df")) {
      posterior[[key]][slots, 1] <- p[[key]]
    }
    if (keep_paths) {
      for (key in c("sigma2", "h", "S", "lambda")) posterior[[key]][, slots] <- p[[key]]
      posterior$last_h[slots] <- p$h[T, ]
    } else {
      posterior$last_h[slots] <- p$last_h
    }
    posterior$mean_sigma2[slots] <- p$mean_sigma2
    for (key in hyper) {
      posterior[[key]][slots, 1] <- p$hyperparameters[match(key, hyperparameter_keys), ]
    }
    kept <- kept + n
    # The chunk just copied is garbage now; collecting a large one at once
    # keeps the peak memory near the size of the kept draws.
    p <- NULL
    chain$posterior <- NULL
    if (n * sum(size) > 8 * 2^20) invisible(gc(verbose = FALSE, full = FALSE))
  }
  list(posterior = posterior, last_draw = chain$last_draw)
}

# Bytes per kept draw: coefficients and covariance, scalars, paths.
draw_sizes <- function(N, K, T, keep_paths) {
  8 * c(coefficients = N * K + N * N, scalars = 8, paths = if (keep_paths) 4 * T else 0)
}

# The arrays are made in the call that builds the list: an array that two
# lists have held counts as shared, and R would copy all of it at the first
# assignment into it.  `array_draws` (the draws of A and Sigma) is zero when
# those go to disk.
allocate_posterior <- function(N, K, T, draws, keep_paths, array_draws = draws) {
  if (keep_paths) {
    list(A = array(0, c(N, K, array_draws)), Sigma = array(0, c(N, N, array_draws)),
         sigma2 = matrix(0, T, draws), h = matrix(0, T, draws), S = matrix(0, T, draws),
         rho = matrix(0, draws, 1), omega = matrix(0, draws, 1),
         sigma2v = matrix(0, draws, 1), sigma2_omega = matrix(0, draws, 1),
         s_ = matrix(0, draws, 1), lambda = matrix(0, T, draws), df = matrix(0, draws, 1),
         last_h = numeric(draws), mean_sigma2 = numeric(draws))
  } else {
    list(A = array(0, c(N, K, array_draws)), Sigma = array(0, c(N, N, array_draws)),
         rho = matrix(0, draws, 1), omega = matrix(0, draws, 1),
         sigma2v = matrix(0, draws, 1), sigma2_omega = matrix(0, draws, 1),
         s_ = matrix(0, draws, 1), df = matrix(0, draws, 1), last_h = numeric(draws),
         mean_sigma2 = numeric(draws))
  }
}

# Stops before anything is allocated when the kept draws cannot fit in the
# memory that is available (on systems that report it), naming the size and
# what to change.  With `storage = "disk"` the coefficients and covariances
# need disk space (`disk_free` bytes are free) instead of memory; a request
# in memory that would fit with them on disk says so.
check_posterior_memory <- function(N, K, T, draws, keep_paths, chains = 1,
                                   available = available_memory(), storage = "memory",
                                   disk_free = Inf) {
  size <- draw_sizes(N, K, T, keep_paths) * as.double(draws) * chains
  on_disk <- size[["coefficients"]]
  if (storage == "disk") {
    size[["coefficients"]] <- 0
    if (!isTRUE(on_disk <= disk_free)) {
      stop(sprintf(paste0("The posterior draws would need %s of disk space, but %s is free ",
                          "there. Choose another `path`, keep fewer draws (`draws`) or thin ",
                          "more (`thin`)."), format_bytes(on_disk), format_bytes(disk_free)),
           call. = FALSE)
    }
  }
  # The result, one chunk in transit and a copy when the fit is returned;
  # with several chains the chains' own draws and their combination.
  size <- size * if (chains > 1) 2.2 else 1.2
  needed <- sum(size)
  hint <- if (chains > 1) "Keep fewer draws (`draws`) or run fewer chains (`chains`)" else
    "Keep fewer draws (`draws`) or thin more (`thin`)"
  if (keep_paths) {
    hint <- sprintf("%s, or keep only coefficients and parameters with `keep_paths = FALSE` (%s)",
                    hint, format_bytes(sum(size[c("coefficients", "scalars")])))
  }
  if (storage == "memory" && isTRUE(sum(size[c("scalars", "paths")]) <= 0.9 * available)) {
    hint <- sprintf(paste0("Store the coefficients and covariances on disk with ",
                           "`storage = \"disk\"` (%s of disk space); or %s%s"),
                    format_bytes(on_disk), tolower(substring(hint, 1, 1)), substring(hint, 2))
  }
  check_memory(needed, "the posterior draws", hint, available)
}

# Stops before a result of `bytes` is allocated when it cannot fit in the
# available memory: one message for every size that is too large, instead of
# whichever failure the allocation would meet first.
check_memory <- function(bytes, what, hint, available = available_memory()) {
  limit <- min(0.9 * available, 2^52)
  if (!isTRUE(bytes <= limit)) {
    stop(sprintf("%s would need %s of memory, but %s is available. %s.",
                 paste0(toupper(substring(what, 1, 1)), substring(what, 2)),
                 format_bytes(bytes), format_bytes(available), hint), call. = FALSE)
  }
  invisible(bytes)
}

# Memory available to new allocations in bytes (MemAvailable on Linux); Inf
# where the system does not say.
available_memory <- function() {
  info <- tryCatch(readLines("/proc/meminfo", warn = FALSE), error = function(e) character(0))
  line <- grep("^MemAvailable:", info, value = TRUE)
  if (length(line) != 1) return(Inf)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

format_bytes <- function(bytes) {
  units <- c("bytes", "kB", "MB", "GB", "TB")
  power <- min(max(floor(log(bytes, 1024)), 0), length(units) - 1)
  if (power == 0) return(sprintf("%.0f bytes", bytes))
  sprintf("%.1f %s", bytes / 1024^power, units[power + 1])
}

# The hyper-parameters that a hierarchical prior samples, in the order the
# sampler stores them; none for other priors.
hyperparameter_keys <- c("shrinkage", "sum_of_coefficients", "initial_observation")
hyperparameter_names <- function(hierarchy) {
  if (is.null(hierarchy)) character(0) else hyperparameter_keys[hierarchy$sampled]
}
