#ifndef QUEND_POSTESTIMATION_IDENTIFICATION_H
#define QUEND_POSTESTIMATION_IDENTIFICATION_H

#include <RcppArmadillo.h>

namespace quend {

// Identification by sign restrictions on impulse responses, optionally with
// narrative restrictions on the structural shocks of given sample periods.
// Only the k restricted shocks are identified: for every posterior draw s the
// impact matrix of those shocks is L_s Q, with L_s the lower Cholesky factor
// of Sigma_s and Q the first k columns of a uniformly (Haar) distributed
// orthogonal matrix, made by Gram-Schmidt from standard normal columns.
// Rotations are drawn until one satisfies every restriction or `max_tries`
// have failed; a column whose negative satisfies its restrictions is
// flipped, which keeps the draw uniform on the accepted set.
//
// `restrictions`: one row per restriction (shock, variable, horizon, sign),
// shock and variable 0-based, horizon -1 for the coefficient of the
// variable in the shock's row of B = (L Q)^-1, sign +1, -1 or 0.  Zeros, at
// any horizon or in B, make the column q_j drawn uniformly on the sphere of
// the null space of the earlier columns and the zeros' rows, and the draw
// weighted towards the structural posterior restricted to the zeros, in
// closed form (see zero_restriction_weight()); shocks must come in
// decreasing order of their number of zeros.  `narrative`: one row per
// narrative restriction (kind, shock, variable, first period, last period,
// sign), periods 0-based columns of Y; kind 0 restricts the sign of the
// shock in each period from first to last, kinds 1-3 its contribution to
// the error of the forecast of the variable in the last period made before
// the first: 1 its sign, 2 that it exceeds every other shock's in absolute
// value, 3 that it exceeds the sum of theirs in absolute value (with the
// sign, when not 0, restricted too).  `options` holds "shocks" (k),
// "horizon" (last horizon of the responses returned), "lags", "max_tries"
// and "narrative_draws" (the normal draws that estimate the probability of
// the narrative restrictions, whose inverse weights a draw when there are
// contribution restrictions).
//
// Returns ("responses": N x k(horizon + 1) x S, horizon-major; "impact":
// N x k x S; "found", "tries", "weights": S x 1).  Draws without an accepted
// rotation have found 0, zero responses and weight 0.  Random numbers: per
// draw and try, N standard normals per column, columns in order, a try
// ending at its first failing column; with kinds 2-3, once the k columns
// pass, N standard normals for each of the N - k columns completing the
// rotation; after an accepted rotation with contribution restrictions,
// narrative_draws x (shocks x restricted periods) normals in storage order,
// all N shocks with kinds 2-3, the k restricted ones otherwise.
Rcpp::List identify_by_restrictions(const arma::cube& posterior_A,
                                    const arma::cube& posterior_Sigma,
                                    const arma::mat& restrictions, const arma::mat& narrative,
                                    const arma::mat& Y, const arma::mat& X,
                                    const Rcpp::List& options);

}  // namespace quend

#endif
