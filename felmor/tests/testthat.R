library(testthat)
library(felmor)

test_check("felmor")
