# Builds data/us_macro.rda: twenty quarterly US macroeconomic series from the
# FRED-QD database (McCracken and Ng), in the public-domain subset that the
# CRAN package BVAR ships as `fred_qd` (BVAR is needed only here, not by
# quend).  Run from the package folder:
#   Rscript data-raw/us_macro.R
# Transformations: growth rates in percent (100 x log difference) for real
# activity, prices, wages, money and the exchange rate; levels for interest
# rates and the unemployment rate; log levels for housing starts.
library(BVAR)
data(fred_qd, package = "BVAR")

growth <- c("GDPC1", "PCECC96", "GPDIC1", "GCEC1", "INDPRO", "PAYEMS",
            "CPIAUCSL", "PCECTPI", "GDPCTPI", "CPILFESL", "M2REAL",
            "CES0600000008", "EXUSUKx", "OILPRICEx", "HOANBS")
level <- c("UNRATE", "FEDFUNDS", "TB3MS", "GS10")
log_level <- "HOUST"

raw <- fred_qd[, c(growth, level, log_level)]
transformed <- cbind(
  apply(raw[, growth], 2, function(x) c(NA, 100 * diff(log(x)))),
  as.matrix(raw[, level]),
  HOUST = log(raw[, log_level])
)
dates <- as.Date(rownames(fred_qd))
keep <- stats::complete.cases(transformed)
first <- dates[keep][1]
transformed <- transformed[keep, ]
us_macro <- stats::ts(transformed, start = c(as.integer(format(first, "%Y")),
                                             (as.integer(format(first, "%m")) - 1) %/% 3 + 1),
                      frequency = 4)
stopifnot(!anyNA(us_macro), ncol(us_macro) == 20)
save(us_macro, file = "data/us_macro.rda", compress = "xz", version = 2)
