#!/usr/bin/env bash
# R CMD check of both packages, built from the committed sources (a clean
# export, so that build products in the work tree do not end up in the
# tarballs).  Fails when either check reports an ERROR or a WARNING (R CMD
# check itself fails only on errors).  Arguments are passed on to
# R CMD check, for example --no-tests when the suites have just run.
set -euo pipefail
cd "$(dirname "$0")/.."
# quend is compiled twice (for the vignette during the build, then by the
# check): in parallel on all cores unless the caller says otherwise.
export MAKEFLAGS="${MAKEFLAGS:--j$(nproc 2>/dev/null || echo 2)}"
out="$(mktemp -d)"
git archive HEAD felmor quend | tar -x -C "$out"
cd "$out"
status=0
for pkg in felmor quend; do
  R CMD build "$pkg"
  R CMD check --no-manual "$@" "${pkg}"_*.tar.gz || status=1
  log="${pkg}.Rcheck/00check.log"
  result="$(grep -E "^Status:" "$log" || echo "Status: no result")"
  echo "$pkg: $result"
  if grep -qE "ERROR|WARNING|no result" <<<"$result"; then status=1; fi
done
echo "check results in $out"
exit $status
