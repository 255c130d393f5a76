#!/usr/bin/env bash
# Installs what quend needs on a Debian machine with R, then the companion
# package felmor and quend itself.  Safe to run again: every step is skipped
# when its result is already in place, so a repeated run takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

# Dependencies come from Debian (the compiled ones, parallel chains and
# origins with progress reports, the export of the draws, plots, xts and zoo
# inputs and the vignette); only what Debian lacks comes from CRAN.
debian_packages="r-cran-rcpp r-cran-rcpparmadillo r-cran-rcppprogress r-cran-testthat
  r-cran-future r-cran-future.apply r-cran-progressr r-cran-posterior r-cran-coda
  r-cran-ggplot2 r-cran-knitr r-cran-rmarkdown r-cran-xts r-cran-zoo pandoc"
missing=""
for p in $debian_packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing Debian packages:$missing"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

Rscript tools/install-cran.R

# The two packages are rebuilt only when their sources changed since the last install.
root="$(pwd)"
export MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}"
for pkg in felmor quend; do
  stamp="$(Rscript -e "cat(system.file(package = '$pkg'))")/source.sha1"
  sum="$(find "$pkg" -type f ! -name '*.o' ! -name '*.so' | LC_ALL=C sort | xargs sha1sum | sha1sum | cut -d' ' -f1)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then
    echo "setup: $pkg is up to date"
    continue
  fi
  echo "setup: installing $pkg"
  if [ -d "$pkg/vignettes" ]; then
    # Installed from a source tarball, whose build runs the vignettes, so
    # that vignette() finds them.
    build_dir="$(mktemp -d)"
    (cd "$build_dir" && R CMD build --no-manual "$root/$pkg")
    R CMD INSTALL --no-multiarch "$build_dir/${pkg}_"*.tar.gz
    rm -rf "$build_dir"
  else
    R CMD INSTALL --preclean --no-multiarch "$pkg"
    (cd "$pkg/src" && find . -name '*.o' -delete && rm -f ./*.so) 2>/dev/null || true
  fi
  echo "$sum" > "$(Rscript -e "cat(system.file(package = '$pkg'))")/source.sha1"
done
