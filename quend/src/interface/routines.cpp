/*
 * Builds two constant tables that describe the library's routines to the code that registers them.
 * Each row is made by one macro from a function's name: the function's address is a template
 * argument of routine, which supplies the arity and the two wrapper layers, so these cannot drift
 * from the function's real type. The registration code walks the first table to publish the
 * guarded layers as C-callables and to collect the signatures; it takes names, pointers and texts
 * from the rows as they stand.
 */
#include "interface/routines.h"

#include "draws/matrix_normal.h"
#include "draws/mixture.h"
#include "draws/niw.h"
#include "draws/student_t.h"
#include "draws/volatility.h"
#include "forecast/multipliers.h"
#include "forecast/predictive.h"
#include "interface/glue.h"
#include "postestimation/fitted.h"
#include "postestimation/identification.h"
#include "postestimation/responses.h"
#include "postestimation/structural.h"
#include "sampler/bvar.h"
#include "postestimation/slices.h"

namespace quend {
namespace glue {

// WRITES is true for the routines that write into by-reference arguments:
// those arguments are copied so that the caller's R objects stay unchanged.
#define QUEND_ROUTINE(NAME, WRITES, SIGNATURE)                                   \
  {                                                                              \
    "_quend_" #NAME, routine<&quend::NAME, WRITES>::arity,                       \
        reinterpret_cast<DL_FUNC>(&routine<&quend::NAME, WRITES>::entry),        \
        reinterpret_cast<DL_FUNC>(&routine<&quend::NAME, WRITES>::guarded),      \
        SIGNATURE                                                                \
  }

// The signature is plain text that the compiler does not check against the function, so a changed
// parameter list needs its text changed too. Adjacent literals join with nothing between them, and
// the lookup is an exact string match, so even an added space makes a different signature. For
// compute_shocks the row holds "_quend_compute_shocks" and arity 3. The flag follows what a
// routine does, not its constness: Sigma2B takes a non-const reference yet passes false. The casts
// to DL_FUNC erase the parameter types, so a caller must pass exactly arity SEXP arguments.
const routine_entry routine_table[] = {
    QUEND_ROUTINE(bvar_mgig_cpp, false,
                  "Rcpp::List(*bvar_mgig_cpp)(const int&,const arma::mat&,const arma::mat&,"
                  "const Rcpp::List&,const Rcpp::List&,const arma::mat&,const bool,const bool,"
                  "const bool,const int,const bool)"),
    QUEND_ROUTINE(Sigma2B, false, "arma::cube(*Sigma2B)(arma::cube&)"),
    QUEND_ROUTINE(compute_variance_decompositions, false,
                  "arma::field<arma::cube>(*compute_variance_decompositions)(arma::cube&,"
                  "arma::cube&,const int,const int)"),
    QUEND_ROUTINE(compute_fitted_values, false,
                  "arma::cube(*compute_fitted_values)(arma::cube&,arma::cube&,arma::mat&,"
                  "arma::mat&)"),
    QUEND_ROUTINE(compute_shocks, false,
                  "arma::cube(*compute_shocks)(arma::cube&,arma::mat&,arma::mat&)"),
    QUEND_ROUTINE(forecast_bvarGIG, false,
                  "Rcpp::List(*forecast_bvarGIG)(arma::cube&,arma::cube&,arma::mat&,arma::vec&,"
                  "arma::mat&,arma::mat&,const int&)"),
    QUEND_ROUTINE(forecast_sigma2_sv1, false,
                  "arma::mat(*forecast_sigma2_sv1)(arma::vec&,arma::vec&,arma::vec&,const int&)"),
    QUEND_ROUTINE(forecast_lambda_t1, false,
                  "arma::mat(*forecast_lambda_t1)(arma::vec&,const int&)"),
    QUEND_ROUTINE(do_rmatnorm1, false,
                  "arma::mat(*do_rmatnorm1)(const arma::mat&,const arma::mat&,const arma::mat&)"),
    QUEND_ROUTINE(sample_ASigma, false,
                  "arma::field<arma::mat>(*sample_ASigma)(const arma::mat&,const arma::mat&,"
                  "arma::mat&,arma::vec&,const Rcpp::List&)"),
    QUEND_ROUTINE(sample_lambda, false,
                  "arma::vec(*sample_lambda)(double&,arma::vec&,const int)"),
    QUEND_ROUTINE(log_kernel_df, false,
                  "double(*log_kernel_df)(const double&,const arma::vec&)"),
    QUEND_ROUTINE(sample_df, true,
                  "Rcpp::List(*sample_df)(double&,double&,const arma::vec&,const int&,"
                  "const arma::vec&)"),
    QUEND_ROUTINE(sv_aux_mix_n, false, "arma::mat(*sv_aux_mix_n)(const int)"),
    QUEND_ROUTINE(find_mixture_indicator_cdf, false,
                  "arma::vec(*find_mixture_indicator_cdf)(const arma::vec&,const arma::mat&)"),
    QUEND_ROUTINE(svar_nc1, true,
                  "Rcpp::List(*svar_nc1)(arma::vec&,double&,double&,double&,double&,double&,"
                  "arma::uvec&,const arma::vec&,const Rcpp::List&,const arma::mat&,bool,bool)"),
    QUEND_ROUTINE(svar_ce1, true,
                  "Rcpp::List(*svar_ce1)(arma::vec&,double&,double&,double&,double&,double&,"
                  "arma::uvec&,const arma::vec&,const Rcpp::List&,const arma::mat&,bool)"),
};

// Routines for the package's own R code only: registered for .Call, but
// neither C-callables nor part of the signature set.
const routine_entry internal_routine_table[] = {
    QUEND_ROUTINE(sample_posterior, false, ""),
    QUEND_ROUTINE(sample_niw_posterior, false, ""),
    QUEND_ROUTINE(identify_by_restrictions, false, ""),
    QUEND_ROUTINE(forecast_paths, false, ""),
    QUEND_ROUTINE(shock_responses, false, ""),
    QUEND_ROUTINE(read_slices, false, ""),
};

#undef QUEND_ROUTINE

// Bytes of the table over bytes of one row, 17 here, so an added row is counted without further
// edits. This has to be computed in this file: the header declares the array without a bound, and
// sizeof cannot be applied to it there.
const int routine_count = sizeof(routine_table) / sizeof(routine_table[0]);
// Counted separately, 6 here, so that loops over the public table never reach these rows.
const int internal_routine_count =
    sizeof(internal_routine_table) / sizeof(internal_routine_table[0]);

}  // namespace glue
}  // namespace quend
