# Identification of structural shocks by sign and zero restrictions on their
# impulse responses (at any horizon) and on the structural matrix, with
# narrative restrictions on the shocks of given sample periods and on their
# contributions to the unexpected changes of variables.  The rotations are
# drawn and checked in compiled code; only the restricted shocks are
# identified.

# The restrictions of `restrictions` (responses x shocks x horizons, or
# responses x shocks for impact only) and `restrictions_structural`
# (variables x shocks, the coefficient of a variable in the equation of a
# shock) as one table, one row per restriction: shock (0-based among the
# restricted shocks), variable (0-based), horizon (-1 for the structural
# matrix) and sign.  Shocks whose columns are free in both are left
# unidentified; `shocks` names the restricted ones in the order they are
# drawn (the most zero restrictions first) and `order` puts them back in
# the order of the columns.
restriction_table <- function(restrictions, restrictions_structural, variables) {
  N <- length(variables)
  if (is.null(restrictions)) {
    stop("`restrictions` must be given with `identification = \"sign\"`.", call. = FALSE)
  }
  restrictions <- check_restriction_array(restrictions, variables, "restrictions")
  shocks <- dimnames(restrictions)[[2]]
  structural <- array(NA_real_, c(N, N, 1))
  if (!is.null(restrictions_structural)) {
    structural <- check_restriction_array(restrictions_structural, variables,
                                          "restrictions_structural")
    if (dim(structural)[3] != 1) {
      stop("`restrictions_structural` must be a variables x shocks matrix.", call. = FALSE)
    }
    if (!identical(dimnames(structural)[[2]], shocks)) {
      stop("`restrictions_structural` must name its shocks (columns) as `restrictions` does.",
           call. = FALSE)
    }
  }
  restricted <- which(apply(!is.na(restrictions), 2, any) | apply(!is.na(structural), 2, any))
  if (length(restricted) == 0) {
    stop("`restrictions` must restrict at least one shock, not leave every entry NA.",
         call. = FALSE)
  }
  restricted <- check_zero_restrictions(restrictions, structural, restricted)
  rows <- function(x, horizon_of) {
    at <- which(!is.na(x[, restricted, , drop = FALSE]), arr.ind = TRUE)
    cbind(at[, 2] - 1, at[, 1] - 1, horizon_of(at[, 3]), x[, restricted, , drop = FALSE][at])
  }
  table <- rbind(rows(restrictions, function(h) h - 1), rows(structural, function(h) h - 2))
  list(table = table[order(table[, 1]), , drop = FALSE], shocks = shocks[restricted],
       order = order(restricted))
}

# Zero restrictions, on responses at any horizon and on the structural
# matrix.  The restricted shocks are drawn in decreasing order of their
# number of zeros (the order `restricted` returns them in); the j-th drawn
# must leave its column a direction orthogonal to the j - 1 before it and to
# its zeros, so it can have at most N - j of them.
check_zero_restrictions <- function(restrictions, structural, restricted) {
  N <- dim(restrictions)[1]
  zeros <- zero_counts(restrictions, restricted) + zero_counts(structural, restricted)
  restricted <- restricted[order(-zeros)]
  zeros <- sort(zeros, decreasing = TRUE)
  too_many <- which(zeros > N - seq_along(zeros))
  if (length(too_many) > 0) {
    stop(sprintf(paste0("`restrictions` and `restrictions_structural` set too many zeros: with ",
                        "%d variables, the shocks with the most zeros can have at most %s of ",
                        "them, not %s."),
                 N, paste(N - seq_len(max(too_many)), collapse = ", "),
                 paste(zeros[seq_len(max(too_many))], collapse = ", ")), call. = FALSE)
  }
  restricted
}

# The number of zeros of each restricted shock (second dimension) over the
# responses and horizons.
zero_counts <- function(x, restricted) {
  apply(x[, restricted, , drop = FALSE] == 0, 2, sum, na.rm = TRUE)
}

# A restriction array as responses x shocks x horizons, the responses in the
# order of the model's variables and the shocks named.
check_restriction_array <- function(x, variables, arg) {
  N <- length(variables)
  d <- dim(x)
  ok_dims <- (length(d) == 2 || length(d) == 3) && d[1] == N && d[2] == N
  if (!(is.numeric(x) || is.logical(x)) || !ok_dims || (length(d) == 3 && d[3] < 1)) {
    stop(sprintf("`%s` must be a numeric %d x %d x horizons array (responses x shocks x %s, not %s.",
                 arg, N, N, "horizons 0, 1, ...)", if (is.null(d)) describe(x) else
                   paste0("an array of dimensions ", paste(d, collapse = " x "))),
         call. = FALSE)
  }
  values <- x[!is.na(x)]
  if (!all(values %in% c(-1, 0, 1))) {
    stop(sprintf("`%s` must hold only 1, -1, 0 or NA, not %s.", arg,
                 format(values[!values %in% c(-1, 0, 1)][1])), call. = FALSE)
  }
  labels <- dimnames(x)
  if (length(d) == 2) x <- array(x, c(N, N, 1))
  responses <- labels[[1]]
  if (!is.null(responses)) {
    if (!setequal(responses, variables) || anyDuplicated(responses)) {
      stop(sprintf("`%s` must name its rows after the model's variables: %s.", arg,
                   quote_names(variables)), call. = FALSE)
    }
    x <- x[match(variables, responses), , , drop = FALSE]
  }
  shocks <- labels[[2]]
  if (is.null(shocks)) shocks <- paste("shock", seq_len(N))
  if (anyNA(shocks) || anyDuplicated(shocks) || any(shocks == "")) {
    stop(sprintf("`%s` must give every shock (column) its own name.", arg), call. = FALSE)
  }
  dimnames(x) <- list(variables, shocks, NULL)
  x
}

# Narrative restrictions as one row per restriction (kind, shock, variable,
# first period, last period, sign), indices 0-based: kind 0 restricts the
# sign of the shock in every period from `period` to `end`, kinds 1-3 its
# contribution to the unexpected change of `variable` over those periods:
# its sign (type "sign"), that it is larger in absolute value than that of
# every other shock (type "most") or than theirs together (type
# "overwhelming"), with the sign also restricted unless `sign` is NA.
narrative_types <- c("sign", "most", "overwhelming")
narrative_table <- function(narrative, shocks, variables, periods) {
  if (is.null(narrative)) return(matrix(0, 0, 6))
  if (!is.data.frame(narrative) || !all(c("shock", "period", "sign") %in% names(narrative))) {
    stop(paste0("`narrative` must be a data frame with columns `shock`, `period`, `sign` ",
                "and optionally `end`, `variable` and `type`, not ", describe(narrative), "."),
         call. = FALSE)
  }
  n <- nrow(narrative)
  end <- if (is.null(narrative$end)) narrative$period else narrative$end
  variable <- if (is.null(narrative$variable)) rep(NA, n) else narrative$variable
  type <- if (is.null(narrative$type)) rep("sign", n) else as.character(narrative$type)
  if (anyNA(type) || !all(type %in% narrative_types)) {
    stop(sprintf("`narrative$type` must hold only %s, not %s.", quote_names(narrative_types),
                 format(type[is.na(type) | !type %in% narrative_types][1])), call. = FALSE)
  }
  ranking <- type != "sign"
  check_names(unique(as.character(narrative$shock)), shocks, what = "shock",
              where = "restricted in `restrictions`", arg = "narrative$shock")
  first <- match(as.character(narrative$period), periods)
  last <- match(as.character(end), periods)
  if (anyNA(first) || anyNA(last) || any(last < first)) {
    stop(paste0("`narrative` must give its periods (`period`, `end`) as sample periods of the ",
                "model, from ", periods[1], " to ", periods[length(periods)],
                ", with `end` not before `period`."), call. = FALSE)
  }
  sign <- narrative$sign
  if (!all(sign %in% c(-1, 1) | (ranking & is.na(sign)))) {
    stop(paste0("`narrative$sign` must hold only 1 or -1 (or NA in rows of type \"most\" or ",
                "\"overwhelming\", for no restriction on the sign)."), call. = FALSE)
  }
  if (any(ranking & is.na(variable))) {
    stop(paste0("`narrative$variable` must name the variable whose unexpected change the ",
                "shock contributes to in rows of type \"most\" or \"overwhelming\"."),
         call. = FALSE)
  }
  contribution <- !is.na(variable)
  if (any(contribution)) {
    check_names(unique(as.character(variable[contribution])), variables,
                arg = "narrative$variable")
  }
  kind <- ifelse(contribution, match(type, narrative_types), 0)
  cbind(kind, match(as.character(narrative$shock), shocks) - 1,
        ifelse(contribution, match(as.character(variable), variables) - 1, 0),
        first - 1, last - 1, ifelse(is.na(sign), 0, sign), deparse.level = 0)
}

# The shocks identified by restrictions for every posterior draw.  Returns
# `responses` (responses x restricted shocks x horizons 0..horizon x draws,
# to shocks of one standard deviation of Sigma), `impact` (N x k x draws),
# `draws` (the posterior draw behind each, resampled by the importance
# weights when these differ), `shocks`, `acceptance` (accepted rotations per
# rotation tried), `ess` (effective sample size of the weighted draws) and
# `failed` (share of posterior draws without an accepted rotation).
identify_by_restrictions <- function(object, restrictions, restrictions_structural = NULL,
                                     narrative = NULL, horizon = 0, max_tries = 1000,
                                     narrative_draws = 1000, parallel = FALSE) {
  variables <- rownames(object$Y)
  max_tries <- check_whole(max_tries, min = 1)
  check_flag(parallel)
  table <- restriction_table(restrictions, restrictions_structural, variables)
  shocks <- table$shocks
  narrative <- narrative_table(narrative, shocks, variables, sample_period_names(object))
  post <- posterior_in_memory(object, "the draws for sign restrictions")$posterior
  S <- dim(post$Sigma)[3]
  options <- list(shocks = length(shocks), horizon = horizon, lags = object$lags,
                  max_tries = max_tries, narrative_draws = narrative_draws)
  run <- function(draws) {
    A <- post$A
    Sigma <- post$Sigma
    if (length(draws) < S) {
      A <- A[, , draws, drop = FALSE]
      Sigma <- Sigma[, , draws, drop = FALSE]
    }
    tryCatch(.Call(`_quend_identify_by_restrictions`, A, Sigma, table$table, narrative,
                   object$Y, object$X, options),
             error = function(e) stop(conditionMessage(e), call. = FALSE))
  }
  if (parallel && S > 1) {
    blocks <- split(seq_len(S), sort(rep_len(seq_len(min(S, future::nbrOfWorkers())), S)))
    pieces <- future.apply::future_lapply(blocks, run, future.seed = TRUE)
    out <- lapply(stats::setNames(nm = names(pieces[[1]])), function(key) {
      parts <- lapply(pieces, `[[`, key)
      if (length(dim(parts[[1]])) == 3) {
        array(unlist(parts, use.names = FALSE), c(dim(parts[[1]])[1:2], S))
      } else unlist(parts, use.names = FALSE)
    })
  } else {
    out <- run(seq_len(S))
  }
  found <- which(out$found == 1)
  failed <- 1 - length(found) / S
  if (length(found) == 0) {
    stop(sprintf(paste0("No rotation satisfied the restrictions in %d tries for any of the %d ",
                        "posterior draws: check that they are compatible or raise `max_tries`."),
                 max_tries, S), call. = FALSE)
  }
  if (failed > 0) {
    warning(sprintf(paste0("No rotation satisfied the restrictions in %d tries for %.1f%% of the ",
                           "posterior draws; these draws are left out."),
                    max_tries, 100 * failed), call. = FALSE)
  }
  weights <- out$weights[found]
  ess <- sum(weights)^2 / sum(weights^2)
  kept <- found
  if (diff(range(weights)) > 1e-12 * max(weights)) {
    kept <- found[sample.int(length(found), length(found), replace = TRUE, prob = weights)]
  }
  k <- length(shocks)
  shocks <- shocks[table$order]
  responses <- array(out$responses, c(length(variables), k, horizon + 1, S))
  responses <- responses[, table$order, , kept, drop = FALSE]
  dimnames(responses) <- list(response = variables, shock = shocks,
                              horizon = as.character(0:horizon), draw = NULL)
  impact <- array(out$impact, c(length(variables), k, S))[, table$order, kept, drop = FALSE]
  dimnames(impact) <- list(variables, shocks, NULL)
  list(responses = responses, impact = impact, draws = kept, shocks = shocks,
       acceptance = length(found) / sum(out$tries), ess = ess, failed = failed)
}

# Structural matrices B (N x N x draws, B_s u_t the shocks) of the identified
# draws: the restricted shocks first, then the columns of an orthonormal
# completion of the rotation, named "unidentified", which only serve to
# account for the rest of the variance or of the data as one component.
completed_structural_matrices <- function(object, identified) {
  Sigma <- object$posterior$Sigma
  N <- dim(Sigma)[1]
  k <- length(identified$shocks)
  B <- array(0, c(N, N, length(identified$draws)))
  for (i in seq_along(identified$draws)) {
    L <- t(chol(Sigma[, , identified$draws[i]]))
    rotation <- forwardsolve(L, identified$impact[, , i])
    if (k < N) {
      rotation <- cbind(rotation, qr.Q(qr(rotation), complete = TRUE)[, (k + 1):N])
    }
    B[, , i] <- t(rotation) %*% forwardsolve(L, diag(N))
  }
  dimnames(B) <- list(c(identified$shocks, rep("unidentified", N - k)), rownames(object$Y),
                      NULL)
  B
}

# The shocks (second dimension) of an array named "unidentified" summed
# into one, in the place of the first of them.
combine_unidentified <- function(x) {
  labels <- dimnames(x)[[2]]
  other <- labels == "unidentified"
  if (!any(other)) return(x)
  d <- dim(x)
  swap <- c(2, 1, seq_along(d)[-(1:2)])
  by_shock <- matrix(aperm(x, swap), d[2])
  # The sum takes the place of the first unidentified shock.
  before <- which(!other & seq_along(labels) < which(other)[1])
  after <- which(!other & seq_along(labels) > which(other)[1])
  combined <- rbind(by_shock[before, , drop = FALSE],
                    colSums(by_shock[other, , drop = FALSE]), by_shock[after, , drop = FALSE])
  combined <- aperm(array(combined, c(nrow(combined), d[-2])), swap)
  dimnames(combined) <- replace(dimnames(x), 2,
                                list(c(labels[before], "unidentified", labels[after])))
  combined
}
