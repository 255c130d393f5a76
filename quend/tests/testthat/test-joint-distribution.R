# Joint-distribution tests (Geweke, 2004): along a chain that alternates one
# sweep given the data with fresh data given the parameters, test functions of
# (parameters, data) must keep the means they have under independent draws
# from the prior and the model.  The machinery and the configurations are in
# helper-joint-distribution.R; bench/validation/joint-distribution.R runs the
# full set with 200,000 iterations each.  Each case fails when any of its test
# functions is off by more than the 1 % critical value, Bonferroni-corrected
# over its functions (3.2 to 3.6 standard errors).
#
# The prior of the volatility blocks (sv_a = 1, sv_s = 1) puts sigma2_omega
# >= 1 at probability 0.19, where a rho confined to +-sqrt(1 - sigma2_omega)
# would be far off its U(-1, 1) prior.

# Each case is a test of its own, so that a sweep that stops with an error
# (as on data too extreme for double precision) does not hide the others.
block_cases <- list(
  list(label = "(A, Sigma) with fixed weights", iterations = 10000,
       make = niw_block_configuration),
  list(label = "(A, Sigma) with fixed weights, regression in the space of the observations",
       iterations = 10000, make = function() niw_block_configuration(route = 2L)),
  list(label = "degrees of freedom and latent scales", iterations = 20000,
       make = t_block_configuration),
  list(label = "non-centred volatility", iterations = 20000,
       make = function() volatility_block_configuration("nc")),
  list(label = "centred volatility", iterations = 20000,
       make = function() volatility_block_configuration("ce"))
)
for (case in block_cases) {
  test_that(paste("the block alone keeps the joint distribution:", case$label), {
    expect_joint_distribution(run_joint_distribution(case$make(), case$iterations, seed = 11),
                              case$label)
  })
}

# The whole sampler through the native driver, with the shipped mixture table
# for N = 2.  With Student-t errors and volatility the driver updates the
# path, rho, sigma2v, nu and the scale of Sigma in one block with the latent
# scales integrated out (exact likelihood, Laplace proposals); that case
# tests the block in the centred form, and in the non-centred form (the same
# draws stored as h / omega with a random sign) with the second round that
# larger models run after a draw of Sigma given A.  The volatility step sees the data only through its observation
# of log sigma2_t: an observation that is not sufficient for sigma2_t (the
# mean over the equations of log z^2) leaves the volatility blocks alone
# exact but inflates Sigma[1,1] and Sigma[2,2] here by about 10 % (z of 5 to
# 6), and a table that does not fit the observation shifts the volatility
# level a little at every sweep, so that the chains drift away.
sampler_cases <- list(
  list(label = "normal errors, non-centred volatility",
       make = function() sampler_configuration("normal", "nc")),
  list(label = "Student-t errors, centred volatility",
       make = function() sampler_configuration("t", "ce")),
  list(label = "Student-t errors, non-centred volatility, two rounds of the joint block",
       make = function() sampler_configuration("t", "nc", joint_rounds = 2)),
  list(label = "Student-t errors, centred volatility, regression in the space of the observations",
       make = function() sampler_configuration("t", "ce", coefficient_route = 2))
)
for (case in sampler_cases) {
  test_that(paste("the whole sampler keeps the joint distribution:", case$label), {
    expect_joint_distribution(run_joint_distribution(case$make(), 40000, seed = 12), case$label)
  })
}

# The hyper-parameters of a hierarchical prior (shrinkage and the weights of
# the dummy observations), sampled given the observation weights with A and
# Sigma integrated out, before the coefficient step: with Student-t errors
# and non-centred volatility the weights change at every sweep; in the
# homoskedastic model they are constant and the proposals are screened by a
# normal approximation first (delayed acceptance).
test_that("the whole sampler keeps the joint distribution with a hierarchical prior", {
  cases <- list(
    list(configuration = sampler_configuration("t", "nc", hierarchical = TRUE), seed = 13,
         label = "hierarchical prior, Student-t errors, non-centred volatility"),
    list(configuration = sampler_configuration(hierarchical = TRUE), seed = 3,
         label = "hierarchical prior, homoskedastic normal errors, screened proposals"))
  for (case in cases) {
    result <- run_joint_distribution(case$configuration, 20000, seed = case$seed)
    expect_joint_distribution(result, case$label)
  }
})
