# Mixing of the sampler per kept draw and per CPU second, for the four model
# variants (with or without common volatility, with or without Student-t
# errors), on the bundled data: all 20 series of us_macro and the four
# series of README (GDPC1, CPIAUCSL, FEDFUNDS, GS10), lags = 4, default
# prior, `draws` kept draws after `burn_in`, several seeds.
#
# Mixing is the rank-normalised bulk effective sample size of posterior
# (Vehtari et al. 2021) of rho, sigma2v (omega^2), sigma2_omega, nu and
# Sigma[1,1], per 1,000 kept draws and per CPU second of the whole
# estimate_bvar() call.  Each run is a child R process, so that two builds
# (`--before LIBRARY`, an installed earlier quend; the current one comes from
# the default library path) are measured side by side: the runs of both
# builds alternate, seed by seed.
#
# Goal for volatility + t on the 20 series: every parameter at >= 100 per
# 1,000 draws and >= 30 per CPU second; no variant slower per effective draw
# than the earlier build.
#
# Run from the repository root:
#   Rscript bench/mixing.R [--before LIBRARY] [--seeds 1,2,3] [--draws 5000]
#     [--burn-in 2000] [--variants vol+t,t,vol,none] [--data all,four]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  i <- match(name, args)
  if (is.na(i)) default else args[i + 1]
}
before <- option("--before", NA)
seeds <- as.integer(strsplit(option("--seeds", "1,2,3"), ",")[[1]])
draws <- as.integer(option("--draws", "5000"))
burn_in <- as.integer(option("--burn-in", "2000"))
variants <- strsplit(option("--variants", "vol+t,t,vol,none"), ",")[[1]]
datasets <- strsplit(option("--data", "all,four"), ",")[[1]]

model_flags <- list(`vol+t` = c(TRUE, TRUE), t = c(FALSE, TRUE), vol = c(TRUE, FALSE),
                    none = c(FALSE, FALSE))
parameters <- c("rho", "sigma2v", "sigma2_omega", "df", "Sigma11")

# R code of one run in a child: prints CPU seconds and the bulk ESS of each
# parameter (NA where the model does not draw it) on its last line.
run_code <- function(variant, data, seed) {
  flags <- model_flags[[variant]]
  columns <- if (data == "all") "TRUE" else 'c("GDPC1", "CPIAUCSL", "FEDFUNDS", "GS10")'
  sprintf(paste(
    "suppressPackageStartupMessages(library(quend)); y <- us_macro[, %s, drop = FALSE];",
    "set.seed(%d); t <- proc.time();",
    "fit <- estimate_bvar(y, lags = 4, stochastic_volatility = %s, student_t = %s,",
    "draws = %d, burn_in = %d, show_progress = FALSE);",
    "d <- proc.time() - t; cpu <- d[['user.self']] + d[['sys.self']];",
    "p <- fit$posterior;",
    "x <- list(rho = p$rho, sigma2v = p$sigma2v, sigma2_omega = p$sigma2_omega,",
    "df = p$df, Sigma11 = p$Sigma[1, 1, ]);",
    "drawn <- c(%s, %s, %s, %s, TRUE);",
    "ess <- mapply(function(v, k) if (k) posterior::ess_bulk(as.vector(v)) else NA, x, drawn);",
    "cat(cpu, ess, '\\n')"),
    columns, seed, flags[1], flags[2], draws, burn_in, flags[1], flags[1], flags[1], flags[2])
}

run_child <- function(code, library) {
  env <- if (!is.na(library)) paste0("R_LIBS=", library) else character(0)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE,
                 env = env)
  # "NA" stands for a parameter the model does not draw.
  suppressWarnings(as.numeric(strsplit(trimws(utils::tail(out, 1)), " +")[[1]]))
}

builds <- c(now = NA_character_, if (!is.na(before)) c(before = before))
rows <- list()
for (data in datasets) for (variant in variants) for (seed in seeds) for (b in names(builds)) {
  r <- run_child(run_code(variant, data, seed), builds[[b]])
  rows[[length(rows) + 1]] <- data.frame(
    data = data, variant = variant, build = b, seed = seed, cpu = r[1],
    parameter = parameters, ess = r[-1], stringsAsFactors = FALSE)
}
results <- do.call(rbind, rows)
results <- results[!is.na(results$ess), ]
results$per_1000 <- 1000 * results$ess / draws
results$per_cpu_second <- results$ess / results$cpu

# Range over the seeds of each (data, variant, build, parameter).
range_text <- function(x) {
  if (length(x) == 1) return(format(signif(x, 3)))
  sprintf("%s-%s", format(signif(min(x), 3)), format(signif(max(x), 3)))
}
summary_rows <- aggregate(cbind(per_1000, per_cpu_second, cpu) ~ data + variant + build +
                            parameter, data = results, FUN = function(x) x, simplify = FALSE)
summary_rows$per_1000 <- vapply(summary_rows$per_1000, range_text, "")
summary_rows$per_cpu_second <- vapply(summary_rows$per_cpu_second, range_text, "")
summary_rows$cpu <- vapply(summary_rows$cpu, range_text, "")
summary_rows <- summary_rows[order(summary_rows$data, summary_rows$variant,
                                   summary_rows$parameter, summary_rows$build), ]
cat(sprintf("Bulk ESS per 1,000 kept draws and per CPU second (%d draws after %d; seeds %s)\n",
            draws, burn_in, paste(seeds, collapse = ", ")))
print(summary_rows, row.names = FALSE, right = FALSE)

goal <- results$data == "all" & results$variant == "vol+t" & results$build == "now"
if (any(goal)) {
  ok <- all(results$per_1000[goal] >= 100) && all(results$per_cpu_second[goal] >= 30)
  cat(sprintf("\nvolatility + t, 20 series: lowest %.0f per 1,000 draws (goal 100), %.1f per CPU second (goal 30): %s\n",
              min(results$per_1000[goal]), min(results$per_cpu_second[goal]),
              if (ok) "goal met" else "goal not met"))
}
