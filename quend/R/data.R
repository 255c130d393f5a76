#' Quarterly US macroeconomic data
#'
#' Twenty quarterly US macroeconomic series, transformed to be roughly
#' stationary, from the FRED-QD database of McCracken and Ng.  The series come
#' from the subset of FRED-QD that is in the public domain, as distributed
#' with the CRAN package BVAR (data set `fred_qd`); the script
#' `data-raw/us_macro.R` makes this data set from it.
#'
#' Growth rates are 100 times the first difference of the logarithm:
#' `GDPC1` (real GDP), `PCECC96` (real consumption), `GPDIC1` (real
#' investment), `GCEC1` (real government spending), `INDPRO` (industrial
#' production), `PAYEMS` (payroll employment), `CPIAUCSL` (consumer prices),
#' `PCECTPI` (consumption deflator), `GDPCTPI` (GDP deflator), `CPILFESL`
#' (core consumer prices), `M2REAL` (real M2), `CES0600000008` (hourly
#' earnings in goods production), `EXUSUKx` (US dollar per pound),
#' `OILPRICEx` (crude oil price) and `HOANBS` (hours worked, non-farm business).
#' In levels, in percent: `UNRATE` (unemployment rate), `FEDFUNDS` (federal
#' funds rate), `TB3MS` (3-month treasury bill rate), `GS10` (10-year treasury
#' rate).  In logarithms: `HOUST` (housing starts).
#'
#' @format A quarterly `ts` matrix with 20 columns, one per series, from the
#'   second quarter of 1959.
#' @source FRED-QD, Federal Reserve Bank of St. Louis,
#'   <https://research.stlouisfed.org/econ/mccracken/fred-databases/>, as
#'   shipped in the R package BVAR (Kuschnig and Vashold, 2021, Journal of
#'   Statistical Software 100(14)).
#' @references McCracken, M. W. and Ng, S. (2020). FRED-QD: A Quarterly
#'   Database for Macroeconomic Research. Federal Reserve Bank of St. Louis
#'   Working Paper 2020-005.
#' @examples
#' dim(us_macro)
#' plot(us_macro[, c("GDPC1", "CPIAUCSL", "FEDFUNDS")])
"us_macro"
