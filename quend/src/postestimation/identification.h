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
// `restrictions`: one row per restricted response (shock, variable, horizon,
// sign), shock and variable 0-based, sign +1, -1 or 0 (a zero response, on
// impact only: the column q_j is then drawn uniformly on the sphere of the
// null space of the earlier columns and the zeros' rows, and the draw is
// weighted towards the structural posterior restricted to the zeros).  `narrative`: one row
// per narrative restriction (kind, shock, variable, first period, last
// period, sign), periods 0-based columns of Y; kind 0 restricts the sign of
// the shock in each period from first to last, kind 1 the sign of the
// shock's contribution to the error of the forecast of the variable in the
// last period made before the first.  `options` holds "shocks" (k),
// "horizon" (last horizon of the responses returned), "lags", "max_tries"
// and "narrative_draws" (the normal draws that estimate the probability of
// the narrative restrictions, whose inverse weights a draw when there are
// contribution restrictions).
//
// Returns ("responses": N x k(horizon + 1) x S, horizon-major; "impact":
// N x k x S; "found", "tries", "weights": S x 1).  Draws without an accepted
// rotation have found 0, zero responses and weight 0.  Random numbers: per
// draw and try, N standard normals per column, columns in order, a try
// ending at its first failing column; after an accepted rotation with
// contribution restrictions, narrative_draws x (restricted shock periods)
// normals in storage order.
Rcpp::List identify_by_restrictions(const arma::cube& posterior_A,
                                    const arma::cube& posterior_Sigma,
                                    const arma::mat& restrictions, const arma::mat& narrative,
                                    const arma::mat& Y, const arma::mat& X,
                                    const Rcpp::List& options);

}  // namespace quend

#endif
