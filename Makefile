# Thin wrapper around CMake: `make run` opens the demo shop, `make test` runs every test,
# `make install` and `make deb` install the two programs or package them.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD_DIR := build
ASAN_DIR := build-asan
TSAN_DIR := build-tsan
FUZZ_DIR := build-fuzz
FUZZ_SECONDS ?= 60
DEMO_DIR := demo-run

# The make that CMake runs inside would name every directory it enters and leaves.
MAKEFLAGS += --no-print-directory

.PHONY: all build build-program build-asan build-tsan build-fuzz run install deb test test-plain \
  test-asan test-tsan test-valgrind test-fuzz bench bench-owner clean

all: build

# Each build directory is configured once; `cmake --build` configures it again by itself when
# a CMakeLists.txt changed, so that a build with nothing to do prints nothing.
$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUMBELEK_WERROR=ON

$(ASAN_DIR)/CMakeCache.txt:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DDRUMBELEK_WERROR=ON -DDRUMBELEK_SANITIZE=ON

$(TSAN_DIR)/CMakeCache.txt:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUMBELEK_WERROR=ON -DDRUMBELEK_TSAN=ON

# libFuzzer needs clang.
$(FUZZ_DIR)/CMakeCache.txt:
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUMBELEK_WERROR=ON \
	  -DDRUMBELEK_SANITIZE=ON -DDRUMBELEK_FUZZ=ON -DDRUMBELEK_TESTS=OFF

build: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The programs alone: the tests and fuzz replays take far longer to build than the shop needs.
build-program: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target drumbelek drumbelek-bolt

build-asan: $(ASAN_DIR)/CMakeCache.txt
	@cmake --build $(ASAN_DIR) -j $(JOBS)

build-tsan: $(TSAN_DIR)/CMakeCache.txt
	@cmake --build $(TSAN_DIR) -j $(JOBS)

build-fuzz: $(FUZZ_DIR)/CMakeCache.txt
	@cmake --build $(FUZZ_DIR) -j $(JOBS)

# The demo directory is made once from demo/, so a customer's orders survive between runs.
run: build-program
	@if [ ! -d $(DEMO_DIR) ]; then mkdir -p $(DEMO_DIR) && cp demo/*.dat $(DEMO_DIR)/; fi
	@$(BUILD_DIR)/drumbelek -C $(DEMO_DIR)

# Both programs without their debugging symbols, their manual pages and the completion.
install: build-program
	cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# The package lands in $(BUILD_DIR)/package/.
deb: build-program
	cd $(BUILD_DIR) && cpack -G DEB

# Each suite prints a line per test and ends with its counts (tests/run_suite.sh).
test-plain: build
	@tests/run_suite.sh $(BUILD_DIR) plain -j $(JOBS)

test-asan: build-asan
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=99 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  tests/run_suite.sh $(ASAN_DIR) asan -j $(JOBS)

# The desk's tests with the read ahead's thread under ThreadSanitizer. A run killed at a disk
# step ends with that thread done but not joined, as any killed process would: no leak. The
# sanitizer holds a signal back until a point of its own, which a desk waiting at the password
# prompt may never reach: the tests of signals at the terminal run in the other suites only.
test-tsan: build-tsan
	@TSAN_OPTIONS=halt_on_error=1:exitcode=66:report_thread_leaks=0 \
	  tests/run_suite.sh $(TSAN_DIR) tsan -j $(JOBS) \
	  -E '^(EachWay/InterruptedAtPassword|EachParent/SuspendedAtPassword|TerminalTest)[.]'

# Only the runs under memcheck (label valgrind); test-plain runs them along with the rest.
test-valgrind: build
	@tests/run_suite.sh $(BUILD_DIR) valgrind -j $(JOBS) -L valgrind

# The targets that fuzz/run.sh runs, read from it, for the line that says what is under way.
FUZZ_TARGETS = $(shell sed -n 's/^targets=(\(.*\))$$/\1/p' fuzz/run.sh)

# Every target runs FUZZ_SECONDS at once, on a copy of its corpus.
test-fuzz: build-fuzz
	@echo "Fuzzing $(FUZZ_TARGETS) at once, $(FUZZ_SECONDS) s each (FUZZ_SECONDS=N):"
	@fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Every part runs even when one before it failed, so that the summary at the end covers all.
test:
	@echo "make test: the whole suite, again under ASan+UBSan, the desk's under TSan, then" \
	  "$(FUZZ_SECONDS) s of fuzzing; about 6 min at JOBS=4"
	@tests/summary.sh forget $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
	@start=$$(date +%s); \
	  $(MAKE) test-plain; \
	  $(MAKE) test-asan; \
	  $(MAKE) test-tsan; \
	  $(MAKE) test-fuzz; \
	  tests/summary.sh $$start $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)

# Timings of whole runs on large generated shops; never part of `make test`.
bench:
	BENCH_JOBS=$(JOBS) bench/run.sh

# The owner's program on the 4x shop and on one of about 1 GB (BENCH_OWNER_LARGE=0 skips it).
bench-owner:
	BENCH_JOBS=$(JOBS) bench/owner.sh

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
