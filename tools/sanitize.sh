#!/usr/bin/env bash
# Builds felmor and quend with AddressSanitizer and UndefinedBehaviorSanitizer
# into a separate library (lib-sanitize/, or $SANITIZE_LIB) and runs both test
# suites against it.  R itself is not instrumented, so the ASan runtime is
# preloaded; leak detection is off (R keeps its allocations until exit).
# Every sanitizer report goes to the log; the script fails when there is one.
# Slow (about three times the plain suite); not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
lib="${SANITIZE_LIB:-$PWD/lib-sanitize}"
log="${SANITIZE_LOG:-$lib/sanitize.log}"
mkdir -p "$lib"
rm -rf "$lib"/00LOCK-*
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
makevars="$(mktemp)"
cat > "$makevars" <<MAKEVARS
CFLAGS += $flags
CXXFLAGS += $flags
CXX11FLAGS += $flags
CXX14FLAGS += $flags
CXX17FLAGS += $flags
LDFLAGS += -fsanitize=address,undefined
MAKEVARS
asan="$(${CXX:-g++} -print-file-name=libasan.so)"
ubsan="$(${CXX:-g++} -print-file-name=libubsan.so)"
build="$(mktemp -d)"
git archive HEAD felmor quend | tar -x -C "$build"
for pkg in felmor quend; do
  R_MAKEVARS_USER="$makevars" R_LIBS="$lib" LD_PRELOAD="$asan $ubsan" \
    ASAN_OPTIONS=detect_leaks=0 R CMD INSTALL --no-docs --preclean "$build/$pkg"
done
rm -rf "$build" "$makevars"
status=0
LD_PRELOAD="$asan $ubsan" R_LIBS="$lib" \
  ASAN_OPTIONS="detect_leaks=0:halt_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
  Rscript tools/run-tests.R > "$log" 2>&1 || status=$?
findings="$(grep -cE "runtime error:|ERROR: AddressSanitizer" "$log" || true)"
tail -n 3 "$log"
echo "sanitizer findings: $findings (log: $log)"
if [ "$findings" != "0" ] || [ "$status" != "0" ]; then exit 1; fi
