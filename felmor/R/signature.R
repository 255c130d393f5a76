# Whether felmor's C-callable _felmor_RcppExport_validate accepts a function
# signature string (TRUE) or not (FALSE), asked through the registered
# callable exactly as a client package asks it.
signature_is_valid <- function(signature) {
  .Call(felmor_signature_is_valid, signature)
}
