signatures <- c(
  "std::string(*ordinal)(int)",
  "double(*do_rgig1)(double,double,double)",
  "arma::vec(*precision_sampler_ar1)(const arma::vec&,const double&,const arma::vec&)",
  "arma::uvec(*inverse_transform_sampling)(const arma::vec&,const int)",
  "arma::vec(*mvnrnd_cond)(arma::vec,arma::vec,arma::mat)",
  "arma::field<arma::cube>(*felmor_ir)(arma::cube&,arma::cube&,const int,const int,const bool)",
  "arma::field<arma::cube>(*felmor_fevd_homosk)(arma::field<arma::cube>&)"
)

test_that("the registered validator accepts exactly the seven signatures", {
  for (sig in signatures) expect_true(felmor:::signature_is_valid(sig), label = sig)
  near_misses <- c(
    substr(signatures, 1, nchar(signatures) - 1),  # prefixes
    paste0(signatures, " "),                        # one byte longer
    sub("(", " (", signatures, fixed = TRUE),       # one byte inserted
    sub(")$", "]", signatures),                     # one byte changed
    sub("^(.)", "\\U\\1", signatures, perl = TRUE),   # one byte changed
    sub("const int", "int", signatures[4], fixed = TRUE),
    "", "std::string(*ordinal)(long)"
  )
  for (sig in near_misses) expect_false(felmor:::signature_is_valid(sig), label = sig)
})
