# Targets used by README.md and CI.  `make demo` and `make test` each install
# everything first (idempotent: quick when nothing changed).
RSCRIPT ?= Rscript

.PHONY: deps demo test check bench sanitize fuzz

deps:
	bash tools/setup.sh

demo: deps
	$(RSCRIPT) tools/demo.R

test: deps
	$(RSCRIPT) tools/run-tests.R

check: deps
	bash tools/check.sh

bench: deps
	for f in bench/*.R; do echo "== $$f"; $(RSCRIPT) "$$f" || exit 1; done

sanitize: deps
	bash tools/sanitize.sh

fuzz: deps
	$(RSCRIPT) tools/fuzz.R 400
