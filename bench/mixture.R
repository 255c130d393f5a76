# Cost of fitting the mixture table for a large VAR: fit_mixture_table(101)
# (the native sv_aux_mix_n) against the bare cost of its 101 million normal
# draws, which no implementation can avoid.  The pieces are timed side by
# side in one run: the normals alone, the simulation loop written naively
# (a fresh normal vector and temporaries every pass), our fused loop, and
# the Gaussian-mixture fit alone.
#
# Run from the repository root:  Rscript bench/mixture.R [n]
suppressPackageStartupMessages({
  library(quend)
  library(Rcpp)
})

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 101L

# The same Armadillo configuration as the package, so that the normals come
# from the same generator path and the loops get the same OpenMP treatment.
Sys.setenv(PKG_CPPFLAGS = "-DARMA_64BIT_WORD=1")
cppFunction(depends = "RcppArmadillo", plugins = "openmp", code = '
double normals_only(int n) {
  arma::rowvec z(1000000);
  double keep = 0.0;
  for (int pass = 0; pass < n; ++pass) {
    z.randn();
    keep += z[pass];
  }
  return keep;
}')
cppFunction(depends = "RcppArmadillo", plugins = "openmp", code = '
arma::rowvec naive_loop(int n) {
  arma::rowvec x(1000000, arma::fill::zeros);
  for (int pass = 0; pass < n; ++pass) {
    arma::rowvec z = arma::randn<arma::rowvec>(1000000);
    arma::rowvec z2 = z % z;
    arma::rowvec lz = arma::log(z2);
    x = x + lz / static_cast<double>(n);
  }
  return x;
}')
cppFunction(depends = "RcppArmadillo", plugins = "openmp", code = '
arma::rowvec fused_loop(int n) {
  arma::mat x(1, 1000000, arma::fill::zeros);
  arma::rowvec z(1000000);
  for (int pass = 0; pass < n; ++pass) {
    z.randn();
    x += arma::log(arma::square(z)) / static_cast<double>(n);
  }
  return x;
}')
cppFunction(depends = "RcppArmadillo", plugins = "openmp", code = '
arma::mat fit_only(const arma::mat& x) {
  arma::gmm_diag model;
  model.learn(x, 10, arma::maha_dist, arma::random_subset, 50, 50, 1e-10, false);
  return model.means;
}')

# Wall-clock and CPU seconds (all threads): on a shared machine the CPU time
# is the steadier of the two.
timing <- function(expr) {
  gc()
  t <- system.time(expr)
  c(wall = t[["elapsed"]], cpu = t[["user.self"]] + t[["sys.self"]])
}

set.seed(1)
t_normals <- timing(normals_only(n))
set.seed(1)
t_naive <- timing(naive_loop(n))
set.seed(1)
t_fused <- timing(x <- fused_loop(n))
t_fit <- timing(fit_only(matrix(x, nrow = 1)))
set.seed(1)
t_total <- timing(fit_mixture_table(n))

times <- rbind(t_normals, t_naive, t_fused, t_fit, t_total)
results <- data.frame(
  workload = c(
    sprintf("%d x 1e6 normals alone (reference)", n),
    "simulation loop, naive (fresh vectors per pass)",
    "simulation loop, fused (as in the package)",
    "mixture fit alone (gmm_diag, 50 + 50 iterations)",
    sprintf("fit_mixture_table(%d), total", n)
  ),
  wall_s = times[, "wall"],
  wall_ratio = times[, "wall"] / t_normals[["wall"]],
  cpu_s = times[, "cpu"],
  cpu_ratio = times[, "cpu"] / t_normals[["cpu"]],
  goal = c("", "", "", "", "ratio <= 2")
)
cat(sprintf("OpenMP threads: %s; cores: %d\n",
            Sys.getenv("OMP_NUM_THREADS", "default"), parallel::detectCores()))
options(width = 150)
print(format(results, digits = 3), right = FALSE, row.names = FALSE)
cat(sprintf("\nfused loop over normals alone: %.2f x wall, %.2f x cpu (naive loop: %.2f x, %.2f x)\n",
            t_fused[["wall"]] / t_normals[["wall"]], t_fused[["cpu"]] / t_normals[["cpu"]],
            t_naive[["wall"]] / t_normals[["wall"]], t_naive[["cpu"]] / t_normals[["cpu"]]))
cat(sprintf("share of the total spent in the mixture fit: %.0f%% wall, %.0f%% cpu\n",
            100 * t_fit[["wall"]] / t_total[["wall"]], 100 * t_fit[["cpu"]] / t_total[["cpu"]]))
