library(testthat)
library(quend)

test_check("quend")
