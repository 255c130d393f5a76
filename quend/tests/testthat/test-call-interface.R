call_quend <- function(routine, ...) .Call(paste0("_quend_", routine), ..., PACKAGE = "quend")

error_of <- function(expr) tryCatch({ expr; NA_character_ }, error = conditionMessage)

niw_prior_fixture <- list(A = matrix(0, 2, 3), S = diag(2), nu = 5)

test_that("arguments are converted by their declared type, with Rcpp's messages", {
  M <- matrix(0, 2, 2)
  Y <- matrix(rnorm(10), 2, 5)
  X <- rbind(matrix(rnorm(10), 2, 5), 1)
  cases <- list(
    list("plain vector for a matrix", quote(call_quend("do_rmatnorm1", c(1, 2), diag(2), diag(1))),
         "Not a matrix."),
    list("character matrix for a matrix",
         quote(call_quend("do_rmatnorm1", matrix("a"), diag(1), diag(1))),
         "Not compatible with requested type: [type=character; target=double]."),
    list("length-2 vector for an int", quote(call_quend("sv_aux_mix_n", c(1L, 2L))),
         "Expecting a single value: [extent=2]."),
    list("character for an int", quote(call_quend("sv_aux_mix_n", "a")),
         "Not compatible with requested type: [type=character; target=integer]."),
    list("list without names", quote(call_quend("sample_ASigma", Y, X, diag(3), rep(1, 5),
                                                list(1, 2, 3))),
         "Object was created without names."),
    list("missing key", quote(call_quend("sample_ASigma", Y, X, diag(3), rep(1, 5),
                                         niw_prior_fixture[c("A", "S")])),
         "Index out of bounds: [index='nu']."),
    list("list element that is not a matrix",
         quote(call_quend("sample_ASigma", Y, X, diag(3), rep(1, 5),
                          modifyList(niw_prior_fixture, list(S = 1)))),
         "Not a matrix."),
    list("named vector for a list, read by name after as.list",
         quote(call_quend("sample_ASigma", Y, X, diag(3), rep(1, 5), c(S = 1, nu = 3))),
         "Index out of bounds: [index='A']."),
    list("2-d array for a cube", quote(call_quend("Sigma2B", diag(2))),
         "Error converting object to arma::Cube<T>:\nInput array must have exactly 3 dimensions.\n"),
    list("size mismatch inside a routine",
         quote(call_quend("do_rmatnorm1", M, diag(3), diag(2))),
         "matrix multiplication: incompatible matrix dimensions: 3x3 and 2x2")
  )
  for (case in cases) {
    expect_identical(error_of(eval(case[[2]])), case[[3]], label = case[[1]])
  }
})

test_that("integer, logical and double storage give the same result", {
  M <- matrix(1:4, 2)
  draw <- function(m) {
    set.seed(3)
    rmatnorm(m, diag(2L), matrix(c(2L, 1L, 1L, 2L), 2))
  }
  expect_identical(draw(M), draw(M + 0))
  expect_identical(draw(M > 2), draw((M > 2) + 0))
  expect_identical(dim(draw(M)), c(2L, 2L))
})

test_that("results have the documented R forms", {
  set.seed(1)
  draw <- sample_ASigma(matrix(rnorm(10), 2, 5), rbind(matrix(rnorm(10), 2, 5), 1), diag(3),
                        rep(1, 5), niw_prior_fixture)
  expect_type(draw, "list")
  expect_identical(dim(draw), c(2L, 1L))
  expect_identical(dim(draw[[1]]), c(2L, 3L))
  expect_identical(dim(draw[[2]]), c(2L, 2L))
  probabilities <- call_quend("find_mixture_indicator_cdf", c(0, 1),
                              rbind(rep(0.1, 10), 0, 1))
  expect_identical(dim(probabilities), c(20L, 1L))
})

test_that("arguments are never changed in R", {
  set.seed(2)
  Y <- matrix(rnorm(20), 2, 10)
  X <- rbind(Y[, c(1, 1:9)], 1)
  P <- diag(3)
  w <- runif(10)
  prior <- niw_prior_fixture
  copies <- list(Y + 0, X + 0, P + 0, w + 0, prior)
  sample_ASigma(Y, X, P, w, prior)
  rmatnorm(Y, diag(2), diag(10))
  expect_identical(list(Y, X, P, w, prior), copies)
})

test_that("a failure after the draws leaves R's generator advanced by those draws", {
  # At the entry point: the exported rmatnorm() refuses such a covariance
  # before drawing.
  set.seed(4)
  call_quend("do_rmatnorm1", matrix(0, 2, 2), diag(2), diag(2))
  after_success <- .Random.seed
  set.seed(4)
  expect_error(call_quend("do_rmatnorm1", matrix(0, 2, 2), -diag(2), diag(2)),
               "chol(): decomposition failed", fixed = TRUE)
  expect_identical(.Random.seed, after_success)
})

signatures <- c(
  "Rcpp::List(*bvar_mgig_cpp)(const int&,const arma::mat&,const arma::mat&,const Rcpp::List&,const Rcpp::List&,const arma::mat&,const bool,const bool,const bool,const int,const bool)",
  "arma::cube(*Sigma2B)(arma::cube&)",
  "arma::field<arma::cube>(*compute_variance_decompositions)(arma::cube&,arma::cube&,const int,const int)",
  "arma::cube(*compute_fitted_values)(arma::cube&,arma::cube&,arma::mat&,arma::mat&)",
  "arma::cube(*compute_shocks)(arma::cube&,arma::mat&,arma::mat&)",
  "Rcpp::List(*forecast_bvarGIG)(arma::cube&,arma::cube&,arma::mat&,arma::vec&,arma::mat&,arma::mat&,const int&)",
  "arma::mat(*forecast_sigma2_sv1)(arma::vec&,arma::vec&,arma::vec&,const int&)",
  "arma::mat(*forecast_lambda_t1)(arma::vec&,const int&)",
  "arma::mat(*do_rmatnorm1)(const arma::mat&,const arma::mat&,const arma::mat&)",
  "arma::field<arma::mat>(*sample_ASigma)(const arma::mat&,const arma::mat&,arma::mat&,arma::vec&,const Rcpp::List&)",
  "arma::vec(*sample_lambda)(double&,arma::vec&,const int)",
  "double(*log_kernel_df)(const double&,const arma::vec&)",
  "Rcpp::List(*sample_df)(double&,double&,const arma::vec&,const int&,const arma::vec&)",
  "arma::mat(*sv_aux_mix_n)(const int)",
  "arma::vec(*find_mixture_indicator_cdf)(const arma::vec&,const arma::mat&)",
  "Rcpp::List(*svar_nc1)(arma::vec&,double&,double&,double&,double&,double&,arma::uvec&,const arma::vec&,const Rcpp::List&,const arma::mat&,bool,bool)",
  "Rcpp::List(*svar_ce1)(arma::vec&,double&,double&,double&,double&,double&,arma::uvec&,const arma::vec&,const Rcpp::List&,const arma::mat&,bool)"
)

test_that("the registered routines are the seventeen entry points, the R layer's samplers, identification, paths, responses and the reader of draws on disk, and the C-callable hook", {
  routines <- getDLLRegisteredRoutines("quend")$.Call
  routine_names <- sub("^(?:[^(]*\\(\\*)?([A-Za-z0-9_]+)\\).*$", "\\1", signatures, perl = TRUE)
  expect_identical(names(routines),
                   c(paste0("_quend_", routine_names), "_quend_sample_posterior",
                     "_quend_sample_niw_posterior", "_quend_identify_by_restrictions",
                     "_quend_forecast_paths", "_quend_shock_responses", "_quend_read_slices",
                     "_quend_RcppExport_registerCCallable"))
  expect_identical(unname(vapply(routines, `[[`, integer(1), "numParameters")),
                   c(11L, 1L, 4L, 4L, 3L, 7L, 4L, 2L, 3L, 5L, 3L, 2L, 5L, 1L, 2L, 12L, 11L, 7L, 7L,
                     7L, 7L, 9L, 4L, 0L))
  expect_false(getLoadedDLLs()[["quend"]][["dynamicLookup"]])
})

test_that("validation answers 1 for each signature and 0 for near misses", {
  client()
  for (sig in signatures) expect_identical(client_validate(sig), 1L, label = sig)
  near_misses <- c(
    sub("(const int&", "( const int&", signatures[1], fixed = TRUE),
    sub("const arma::mat&,const arma::mat&,const arma::mat&", "arma::mat&,const arma::mat&,const arma::mat&",
        signatures[9], fixed = TRUE),
    substr(signatures[2], 1, nchar(signatures[2]) - 1),
    paste0(signatures[2], " "),
    "",
    "arma::cube(*Sigma2B)"
  )
  for (sig in near_misses) expect_identical(client_validate(sig), 0L, label = sig)
})

test_that("a client receives results and try-error values through the C-callables", {
  client()
  set.seed(5)
  direct <- rmatnorm(matrix(1, 2, 2), diag(2), diag(2))
  set.seed(5)
  through_client <- client_call("_quend_do_rmatnorm1", matrix(1, 2, 2), diag(2), diag(2))
  expect_identical(through_client, direct)

  failure <- client_call("_quend_do_rmatnorm1", matrix(1, 2, 2), -diag(2), diag(2))
  expect_s3_class(failure, "try-error")
  expect_identical(as.vector(failure), "chol(): decomposition failed")
  condition <- attr(failure, "condition")
  expect_s3_class(condition, "simpleError")
  expect_identical(conditionMessage(condition), "chol(): decomposition failed")
  expect_null(conditionCall(condition))

  conversion <- client_call("_quend_do_rmatnorm1", 1:2, diag(2), diag(2))
  expect_identical(as.vector(conversion), "Not a matrix.")
})
