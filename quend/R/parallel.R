# Parallel work through the 'future' framework that an interrupt stops
# completely.

# future.apply::future_lapply(X, FUN) with a random-number stream per element
# (future.seed = TRUE), except that when the call does not finish (an
# interrupt, or an error raised while other elements still run), the workers
# of a multisession plan are stopped and discarded.  Left alone they would go
# on computing the abandoned elements, and the next parallel call would wait
# for them or take their results for its own.  The next call starts fresh
# workers under the same plan.
future_lapply_stoppable <- function(X, FUN) {
  finished <- FALSE
  on.exit(if (!finished) reset_multisession_workers(), add = TRUE)
  result <- future.apply::future_lapply(X, FUN, future.seed = TRUE)
  finished <- TRUE
  result
}

# Ends the processes of the current multisession plan's workers on this
# machine and forgets them, so that the plan makes new ones when next used.
# Other plans are left alone: sequential and multicore leave nothing running
# in another session, and the clusters of `plan(cluster)` are the user's.
# The workers are those future keeps in its cluster registry; where that is
# not found, nothing is done.
reset_multisession_workers <- function() {
  if (!requireNamespace("future", quietly = TRUE) ||
      !inherits(future::plan("next"), "multisession")) {
    return(invisible(FALSE))
  }
  tryCatch({
    registry <- utils::getFromNamespace("ClusterRegistry", "future")
    for (node in environment(registry)$cluster) {
      pid <- node$session_info$process$pid
      if (isTRUE(attr(node$host, "localhost")) && is.numeric(pid)) {
        tools::pskill(pid, tools::SIGTERM)
      }
    }
    registry("stop")
    invisible(TRUE)
  }, error = function(e) invisible(FALSE))
}
