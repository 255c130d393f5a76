# Posterior summaries of quantities stored one per row, one posterior draw
# per column.

# Bounds of the central interval of coverage `probability`.
central_bounds <- function(probability) c((1 - probability) / 2, 1 - (1 - probability) / 2)

# The bounds of the central intervals of one or more coverages, increasing.
interval_bounds <- function(probability) sort(unique(central_bounds(probability)))

# Quantiles of every row: a rows x length(probs) matrix.
row_quantiles <- function(draws, probs) {
  q <- apply(draws, 1, stats::quantile, probs = probs, names = FALSE)
  t(matrix(q, nrow = length(probs)))
}

# A data frame with the `statistics` ("mean", "sd", "median") of every row
# and the bounds of its central interval: `lower` and `upper` for one
# coverage `probability`; for several, every bound in increasing order,
# named by its level in percent ("5%", "16%", "84%", "95%").
summarise_rows <- function(draws, probability, statistics = c("mean", "median")) {
  draws <- matrix(draws, ncol = dim(draws)[length(dim(draws))])
  bounds <- if (length(probability) == 1) central_bounds(probability) else
    interval_bounds(probability)
  q <- row_quantiles(draws, c(0.5, bounds))
  columns <- list(mean = function() rowMeans(draws),
                  sd = function() apply(draws, 1, stats::sd),
                  median = function() q[, 1])
  out <- lapply(columns[statistics], function(f) f())
  names(bounds) <- if (length(probability) == 1) c("lower", "upper") else percent_label(bounds)
  for (i in seq_along(bounds)) out[[names(bounds)[i]]] <- q[, i + 1]
  data.frame(out, check.names = FALSE)
}
