# Thin wrapper around CMake: `make run` opens the demo shop, `make test` runs every test.
JOBS ?= $(shell nproc)
BUILD_DIR := build
ASAN_DIR := build-asan
FUZZ_DIR := build-fuzz
FUZZ_SECONDS ?= 60
DEMO_DIR := demo-run

.PHONY: all build build-program build-asan build-fuzz run test test-plain test-asan test-valgrind test-fuzz bench \
  bench-owner clean

all: build

CONFIGURE := cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUMBELEK_WERROR=ON

build:
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program alone: the tests and fuzz replays take far longer to build than the shop needs.
build-program:
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target drumbelek

build-asan:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DDRUMBELEK_WERROR=ON -DDRUMBELEK_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The demo directory is made once from demo/, so a customer's orders survive between runs.
run: build-program
	@if [ ! -d $(DEMO_DIR) ]; then mkdir -p $(DEMO_DIR) && cp demo/*.dat $(DEMO_DIR)/; fi
	cd $(DEMO_DIR) && $(abspath $(BUILD_DIR))/drumbelek

test-plain: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=99 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Only the runs under memcheck (label valgrind); test-plain runs them along with the rest.
test-valgrind: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -L valgrind

# libFuzzer needs clang; every target runs FUZZ_SECONDS at once, on a copy of its corpus.
build-fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUMBELEK_WERROR=ON \
	  -DDRUMBELEK_SANITIZE=ON -DDRUMBELEK_FUZZ=ON -DDRUMBELEK_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# The targets that fuzz/run.sh runs, read from it, for the line that says what is under way.
FUZZ_TARGETS = $(shell sed -n 's/^targets=(\(.*\))$$/\1/p' fuzz/run.sh)

test-fuzz: build-fuzz
	@echo "Fuzzing $(FUZZ_TARGETS), all at once, for $(FUZZ_SECONDS) s each" \
	  "(FUZZ_SECONDS=N changes it); their results follow in about $(FUZZ_SECONDS) s."
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

test: test-plain test-asan test-fuzz

# Timings of whole runs on large generated shops; never part of `make test`.
bench:
	BENCH_JOBS=$(JOBS) bench/run.sh

# The owner's program on the 4x shop and on one of about 1 GB (BENCH_OWNER_LARGE=0 skips it).
bench-owner:
	BENCH_JOBS=$(JOBS) bench/owner.sh

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
