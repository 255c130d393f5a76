# Posterior draws kept on disk.  The coefficients (N x K per draw) and the
# error covariances (N x N per draw) grow with the square of the number of
# variables; with `storage = "disk"` they are appended to plain binary files
# as the sampler hands over each chunk of draws, and the fit holds a small
# reference to those files in place of the arrays.  Everything that reads
# the draws goes through the helpers below, which read them a block of draws
# (or of parameters) at a time.
#
# One file per array and chain, `A-chain<k>.bin` and `Sigma-chain<k>.bin`:
# the slices of the draws one after the other, each slice in R's
# column-major order, as 8-byte little-endian doubles, so that a file holds
# exactly `as.vector()` of the chain's part of the in-memory array.
# `index.csv` in the same directory has one row per file: `array`, `file`
# (relative to the directory), `chain`, `first_draw` and `last_draw` (the
# draws of the fit the file holds, numbered as in `fit$posterior`), `dim1`,
# `dim2` (the extents of one slice), `type` ("double"), `bytes` (8) and
# `endian` ("little").

# The arrays that go to disk.
disk_arrays <- c("A", "Sigma")

# Bytes of the blocks of draws that the readers hold at once: 256 MB, or the
# option `quend.block_bytes`.
disk_block_bytes <- function() getOption("quend.block_bytes", 256 * 2^20)

# Checks `storage` and `path` and prepares the directory: a new or empty
# directory the user names is kept; without one, a new directory under the
# session's temporary directory, removed with the fit (see
# attach_cleanup()).  Returns NULL for in-memory storage.
prepare_storage <- function(storage, path) {
  if (storage == "memory") {
    if (!is.null(path)) {
      stop("`path` must be NULL unless `storage = \"disk\"`.", call. = FALSE)
    }
    return(NULL)
  }
  temporary <- is.null(path)
  if (temporary) {
    path <- tempfile("quend-draws-")
  } else if (!(is.character(path) && length(path) == 1 && !is.na(path) && nzchar(path))) {
    stop(sprintf("`path` must be a single directory name, not %s.", describe(path)),
         call. = FALSE)
  } else if (file.exists(path) &&
             (!dir.exists(path) || length(list.files(path, all.files = TRUE, no.. = TRUE)) > 0)) {
    stop(sprintf("`path` must be a new or empty directory; \"%s\" %s.", path,
                 if (dir.exists(path)) "holds files" else "is a file"), call. = FALSE)
  }
  if (!dir.exists(path) && !dir.create(path, recursive = TRUE, showWarnings = FALSE)) {
    stop(sprintf("`path` must be a directory that can be created; \"%s\" cannot.", path),
         call. = FALSE)
  }
  list(directory = normalizePath(path), temporary = temporary)
}

# A reference to the draws of array `name` of one chain, written to
# `directory`; its files are empty until append_draws() fills them.
new_disk_draws <- function(directory, name, chain, slice_dim) {
  file <- sprintf("%s-chain%d.bin", name, chain)
  close(file(file.path(directory, file), "wb"))
  structure(list(directory = directory, name = name, files = file, chains = chain,
                 first = 1, counts = 0, dim = c(as.integer(slice_dim), 0L), dimnames = NULL,
                 cleanup = NULL),
            class = "quend_disk_draws")
}

# Appends draws (an array of slices of the reference's extents) to the last
# file of the reference, which then counts them.
append_draws <- function(x, values) {
  con <- file(file.path(x$directory, x$files[length(x$files)]), "ab")
  on.exit(close(con))
  writeBin(as.vector(values), con, size = 8, endian = "little")
  n <- length(values) / prod(x$dim[1:2])
  x$counts[length(x$counts)] <- x$counts[length(x$counts)] + n
  x$dim[3] <- x$dim[3] + as.integer(n)
  x
}

# The references of several chains as one, the chains' draws one after the
# other.
bind_disk_draws <- function(pieces) {
  x <- pieces[[1]]
  x$files <- unlist(lapply(pieces, `[[`, "files"))
  x$chains <- unlist(lapply(pieces, `[[`, "chains"))
  x$counts <- unlist(lapply(pieces, `[[`, "counts"))
  x$first <- cumsum(c(1, x$counts[-length(x$counts)]))
  x$dim[3] <- as.integer(sum(x$counts))
  x
}

is_disk_draws <- function(x) inherits(x, "quend_disk_draws")

# Whether a fit keeps its large arrays on disk.
stored_on_disk <- function(object) is_disk_draws(object$posterior$A)

# Writes index.csv of the arrays of `posterior` that are on disk.
write_draw_index <- function(posterior) {
  refs <- Filter(is_disk_draws, posterior)
  if (length(refs) == 0) return(invisible(NULL))
  index <- do.call(rbind, lapply(refs, function(x) {
    data.frame(array = x$name, file = x$files, chain = x$chains, first_draw = x$first,
               last_draw = x$first + x$counts - 1, dim1 = x$dim[1], dim2 = x$dim[2],
               type = "double", bytes = 8L, endian = "little")
  }))
  utils::write.csv(index, file.path(refs[[1]]$directory, "index.csv"), row.names = FALSE)
  invisible(index)
}

# Removes a temporary directory of draws once no fit (nor any copy of its
# references) uses it any more, or when the session ends.
attach_cleanup <- function(posterior, directory) {
  cleanup <- new.env(parent = emptyenv())
  cleanup$directory <- directory
  reg.finalizer(cleanup, function(e) unlink(e$directory, recursive = TRUE), onexit = TRUE)
  for (key in names(posterior)) {
    if (is_disk_draws(posterior[[key]])) posterior[[key]]$cleanup <- cleanup
  }
  posterior
}

#' @export
dim.quend_disk_draws <- function(x) unclass(x)$dim

#' @export
dimnames.quend_disk_draws <- function(x) unclass(x)$dimnames

#' @export
`dimnames<-.quend_disk_draws` <- function(x, value) {
  x <- unclass(x)
  x$dimnames <- value
  structure(x, class = "quend_disk_draws")
}

#' @export
print.quend_disk_draws <- function(x, ...) {
  d <- dim(x)
  cat(sprintf("Posterior draws of `%s` on disk: %d x %d x %d doubles (%s) in %d file%s under\n  %s\n",
              x$name, d[1], d[2], d[3], format_bytes(8 * prod(as.double(d))), length(x$files),
              if (length(x$files) > 1) "s" else "", x$directory))
  invisible(x)
}

# x[, , draws] reads those draws into an array (a matrix for a single draw,
# unless `drop = FALSE`), as for an array in memory; other subscripts are
# not taken.
#' @export
`[.quend_disk_draws` <- function(x, i, j, k, drop = TRUE) {
  if (!missing(i) || !missing(j)) {
    stop("Draws on disk are read by whole slices: `x[, , draws]`.", call. = FALSE)
  }
  out <- read_draw_slices(x, if (missing(k)) seq_len(dim(x)[3]) else seq_len(dim(x)[3])[k])
  if (drop && dim(out)[3] == 1) {
    out <- matrix(out, dim(out)[1], dim(out)[2], dimnames = dimnames(out)[1:2])
  }
  out
}

#' @export
as.array.quend_disk_draws <- function(x, ...) read_draw_slices(x, seq_len(dim(x)[3]))

# The slices of `draws` (indices into all draws) as an in-memory array, read
# natively straight into the result, runs of consecutive draws of a file in
# one piece.
read_draw_slices <- function(x, draws) {
  d <- dim(x)
  file_of <- findInterval(draws, x$first)
  out <- read_slices_native(file.path(x$directory, x$files), file_of, draws - x$first[file_of],
                            d[1] * d[2])
  dim(out) <- c(d[1:2], length(draws))
  dimnames(out) <- c(if (is.null(dimnames(x))) list(NULL, NULL) else dimnames(x)[1:2],
                     list(NULL))
  out
}

# Slices of draws on disk as one vector: output slice i is slice
# `slices[i]` (0-based) of file `files[file_of[i]]` (1-based), each of
# `slice_size` doubles.
read_slices_native <- function(files, file_of, slices, slice_size) {
  .Call(`_quend_read_slices`, as.character(files), file_of - 1, slices, slice_size)
}

# Rows `rows` of the draws as a matrix with one column per draw, rows being
# positions in a slice (as in matrix(x, ncol = draws)); for in-memory arrays
# too.
posterior_rows <- function(x, rows = NULL) {
  S <- dim(x)[3]
  if (!is_disk_draws(x)) {
    m <- matrix(x, ncol = S)
    return(if (is.null(rows)) m else m[rows, , drop = FALSE])
  }
  size <- prod(dim(x)[1:2])
  if (is.null(rows)) rows <- seq_len(size)
  first <- min(rows)
  span <- max(rows) - first + 1
  out <- matrix(0, length(rows), S)
  picked <- rows - first + 1
  for (f in seq_along(x$files)) {
    con <- file(file.path(x$directory, x$files[f]), "rb")
    for (s in seq_len(x$counts[f])) {
      seek(con, 8 * (size * (s - 1) + first - 1))
      values <- readBin(con, "double", n = span, size = 8, endian = "little")
      out[, x$first[f] + s - 1] <- values[picked]
    }
    close(con)
  }
  out
}

# Blocks of the rows of `x` (all rows, or `rows`) small enough to be read
# with all their draws at once; one block for in-memory arrays.
row_blocks <- function(x, rows = NULL) {
  if (is.null(rows)) rows <- seq_len(prod(dim(x)[1:2]))
  if (!is_disk_draws(x)) return(list(rows))
  per_block <- max(1, floor(disk_block_bytes() / (8 * dim(x)[3])))
  split(rows, ceiling(seq_along(rows) / per_block))
}

# `f(rows)` for every block of rows of `x`, the results bound by rows: the
# same as one call on all rows, as long as `f` treats rows one by one.
by_row_blocks <- function(x, f, rows = NULL) {
  pieces <- lapply(row_blocks(x, rows), f)
  if (length(pieces) == 1) return(pieces[[1]])
  out <- do.call(rbind, pieces)
  # Numbered rows as those of a single block.
  if (is.data.frame(out)) rownames(out) <- NULL
  out
}

# The posterior mean of an array of draws, slice-shaped.
posterior_slice_mean <- function(x) {
  if (!is_disk_draws(x)) return(rowMeans(x, dims = 2))
  means <- by_row_blocks(x, function(rows) as.matrix(rowMeans(posterior_rows(x, rows))))
  matrix(means, dim(x)[1], dim(x)[2], dimnames = dimnames(x)[1:2])
}

# Blocks of draws are kept under 16 MB (or the option `quend.block_bytes`
# when it is smaller).  Their readers work draw by draw, so larger blocks save
# nothing, and the C library serves blocks under its largest mapped
# allocation (32 MB) from memory it has used before, where every new block
# of 256 MB would take fresh pages from the system (zeroed by the kernel,
# which cost as much as reading the draws).
draw_block_bytes <- 16 * 2^20

# Blocks of draws of `object` that take about `bytes_per_draw` each while
# they are processed, small enough to hold at once; one block for a fit in
# memory.  With `even`, every block but the last holds an even number of
# draws, for native routines that take their normals in pairs across draws.
draw_blocks <- function(object, bytes_per_draw, even = FALSE) {
  S <- dim(object$posterior$A)[3]
  if (!stored_on_disk(object)) return(list(seq_len(S)))
  per_block <- max(1, floor(min(disk_block_bytes(), draw_block_bytes) / bytes_per_draw))
  if (even) per_block <- 2 * ceiling(per_block / 2)
  split(seq_len(S), ceiling(seq_len(S) / per_block))
}

# `object` with the posterior of the draws `draws` only, in memory: the
# arrays read from disk, the paths (T x S) by column, the scalars (S x 1) by
# row and the per-draw vectors by element.  A fit in memory asked for all
# its draws is returned as it is.
posterior_draws_of <- function(object, draws) {
  post <- object$posterior
  S <- dim(post$A)[3]
  if (!stored_on_disk(object) && length(draws) == S && all(draws == seq_len(S))) return(object)
  paths <- c("sigma2", "h", "S", "lambda")
  object$posterior <- lapply(stats::setNames(nm = names(post)), function(key) {
    x <- post[[key]]
    if (is_disk_draws(x)) return(read_draw_slices(x, draws))
    if (length(dim(x)) == 3) return(x[, , draws, drop = FALSE])
    if (key %in% paths) return(x[, draws, drop = FALSE])
    if (is.matrix(x)) return(x[draws, , drop = FALSE])
    x[draws]
  })
  object
}

# `object` with all its draws in memory, for the computations that need
# them at once (sign restrictions, the covariance of the coefficients);
# stops when they cannot fit.
posterior_in_memory <- function(object, what) {
  if (!stored_on_disk(object)) return(object)
  d <- dim(object$posterior$A)
  check_memory(8 * (d[1] * d[2] + d[1]^2) * as.double(d[3]), what,
               "Keep fewer draws or thin more when estimating the model")
  posterior_draws_of(object, seq_len(d[3]))
}

# Free space in bytes on the file system of `path` (Inf where `df` cannot
# tell).
available_disk <- function(path) {
  out <- tryCatch(suppressWarnings(system2("df", c("-Pk", shQuote(path)), stdout = TRUE,
                                           stderr = FALSE)),
                  error = function(e) character(0))
  if (length(out) < 2) return(Inf)
  fields <- strsplit(trimws(out[2]), "[[:space:]]+")[[1]]
  free <- suppressWarnings(as.numeric(fields[4]))
  if (is.na(free)) Inf else free * 1024
}
