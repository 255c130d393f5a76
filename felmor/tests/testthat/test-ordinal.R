test_that("ordinal() follows English usage, including the teens", {
  cases <- c(
    "0" = "0th", "1" = "1st", "2" = "2nd", "3" = "3rd", "4" = "4th",
    "11" = "11th", "12" = "12th", "13" = "13th", "21" = "21st",
    "22" = "22nd", "23" = "23rd", "101" = "101st", "102" = "102nd",
    "111" = "111th", "112" = "112th", "113" = "113th", "1011" = "1011th",
    "-1" = "-1st", "-12" = "-12th", "2147483647" = "2147483647th"
  )
  got <- vapply(as.integer(names(cases)), ordinal, character(1))
  expect_identical(got, unname(cases))
})

test_that("ordinal() rejects a missing value", {
  expect_error(ordinal(NA_integer_), "non-missing")
})
