# A model object with given posterior draws of a VAR(1) with a constant:
# `A` N x N (or N x N x S, lag matrices of the draws), `Sigma` N x N x S and,
# for stochastic volatility, the volatility paths `sigma2` (T x S).  The data
# are random; only the names, dimensions and draws matter.
var1_model <- function(A, Sigma, sigma2 = NULL, T = 6) {
  N <- dim(Sigma)[1]
  S <- dim(Sigma)[3]
  variables <- c("a", "b", "c")[seq_len(N)]
  coefficients <- array(0, c(N, N + 1, S),
                        dimnames = list(variables, c(paste0(variables, ".l1"), "const"), NULL))
  coefficients[, seq_len(N), ] <- A
  set.seed(5)
  Y <- matrix(rnorm(N * T), N, T, dimnames = list(variables, NULL))
  X <- rbind(matrix(rnorm(N * T), N, T), 1)
  rownames(X) <- colnames(coefficients)
  dimnames(Sigma) <- list(variables, variables, NULL)
  structure(list(posterior = list(A = coefficients, Sigma = Sigma, sigma2 = sigma2),
                 Y = Y, X = X, data = t(cbind(X[seq_len(N), 1], Y)), lags = 1,
                 settings = list(stochastic_volatility = !is.null(sigma2), student_t = FALSE,
                                 draws = S, burn_in = 0, thin = 1)),
            class = "quend_bvar")
}

matrix_power <- function(A, h) Reduce(`%*%`, rep(list(A), h), diag(nrow(A)))
