#!/usr/bin/env bash
# R CMD check of both packages, built from the committed sources (a clean
# export, so that build products in the work tree do not end up in the
# tarballs).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
git archive HEAD felmor quend | tar -x -C "$out"
cd "$out"
status=0
for pkg in felmor quend; do
  R CMD build "$pkg"
  R CMD check --no-manual "${pkg}"_*.tar.gz || status=1
  grep -E "^Status:" "${pkg}.Rcheck/00check.log" || true
done
echo "check results in $out"
exit $status
