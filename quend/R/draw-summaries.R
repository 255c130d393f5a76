# Posterior summaries of quantities stored one per row, one posterior draw
# per column.

# Bounds of the central interval of coverage `probability`.
central_bounds <- function(probability) c((1 - probability) / 2, 1 - (1 - probability) / 2)

# Quantiles of every row: a rows x length(probs) matrix.
row_quantiles <- function(draws, probs) {
  q <- apply(draws, 1, stats::quantile, probs = probs, names = FALSE)
  t(matrix(q, nrow = length(probs)))
}

# A data frame with the `statistics` ("mean", "sd", "median") of every row
# and the bounds `lower` and `upper` of its central interval.
summarise_rows <- function(draws, probability, statistics = c("mean", "median")) {
  draws <- matrix(draws, ncol = dim(draws)[length(dim(draws))])
  q <- row_quantiles(draws, c(0.5, central_bounds(probability)))
  columns <- list(mean = function() rowMeans(draws),
                  sd = function() apply(draws, 1, stats::sd),
                  median = function() q[, 1])
  out <- lapply(columns[statistics], function(f) f())
  data.frame(out, lower = q[, 2], upper = q[, 3])
}
