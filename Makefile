# The two commands a new machine needs: `make run` and `make test`.
# `make install PREFIX=...` and `make package` (a .deb) put it on a desktop.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
PREFIX ?= /usr/local
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
# A test that hangs fails after this many seconds instead of holding the run
# (the slowest takes about 40 s under the sanitizers).
TEST_TIMEOUT ?= 300
CTEST = ctest --output-on-failure --timeout $(TEST_TIMEOUT)
FUZZ_TARGETS := drive_path_fuzz info_text_fuzz mci_parser_fuzz probe_fuzz waveaudio_fuzz
# Rebuilds of the same sources (a second work tree, the sanitizer build) come from the cache.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)

# Quiet but for the FLTK it found (1.4 where the system has it, else 1.3).
CONFIGURE = out=$$(cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)) || exit 1; \
	echo "$$out" | grep '^-- FLTK ' || true

.PHONY: all deps deps-run configure build run test test-asan fuzz fuzz-build bench install package clean fresh-check format

all: build

# Every package the project needs: the program's, and the tests', the
# benchmarks', the fuzz targets' and the package's.
deps:
	@tools/install-deps

# Only what building and running the program needs.
deps-run:
	@tools/install-deps run

configure: deps
	@$(CONFIGURE)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the program (and Info.tnv beside it), not the tests and
# benchmarks, and starts it from that folder.
run: deps-run
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target brisola
	cd $(BUILD) && ./brisola

# TEST_ASAN=0 leaves out the sanitizer stage (CI's second fresh root: the
# CI machine's own run of the same release has just done it).
TEST_ASAN ?= 1
test: build
	cd $(BUILD) && $(CTEST) -j $(JOBS)
	@if [ "$(TEST_ASAN)" != 0 ]; then $(MAKE) --no-print-directory test-asan; else echo "make test: the sanitizer stage left out (TEST_ASAN=0)"; fi

# Unit tests and the end-to-end tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the program must also exit without a leak).
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRISOLA_SANITIZE=ON $(LAUNCHER) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests e2e_tests
	cd $(ASAN_BUILD) && $(CTEST) -j $(JOBS) -L unit
	cd $(ASAN_BUILD) && $(CTEST) -R '^e2e_tests[.]'

# The libFuzzer targets, built with clang and the sanitizers.
fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBRISOLA_FUZZ=ON $(LAUNCHER) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Runs each target for FUZZ_SECONDS from the seeds in tests/fuzz/corpus. A crash,
# an input slower than 1 s, a leak or a sanitizer report fails; the input is
# kept in $(FUZZ_BUILD)/artifacts.
fuzz: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/artifacts
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  if ! $(FUZZ_BUILD)/tests/fuzz/$$t -timeout=1 -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	      -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t \
	      >$(FUZZ_BUILD)/$$t.log 2>&1; then \
	    tail -n 60 $(FUZZ_BUILD)/$$t.log; echo "fuzz: $$t FAILED (log: $(FUZZ_BUILD)/$$t.log)"; exit 1; \
	  fi; \
	  grep -E '^Done' $(FUZZ_BUILD)/$$t.log || true; \
	done

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	bench/run-all $(BUILD)

# DESTDIR, when given, is honoured by cmake --install.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the build (prefix /usr), in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# A fresh root of a Debian release (debootstrap, as root; SUITE=trixie for
# Debian 13): a clone's `make run` must open the window, its `make test` pass
# and its package start on a second fresh root. Skips, saying why, when no
# root can be made.
SUITE ?= bookworm
fresh-check:
	tools/fresh-check --suite $(SUITE)

# The code's layout, as .clang-format says (clang-format 14).
format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
