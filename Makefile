# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE      := cmake
GENERATOR  := -G Ninja

# Everything the build and the tests need on Debian 12.
PACKAGES := cmake ninja-build g++ make pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev \
            fonts-liberation fonts-dejavu-core

.PHONY: all deps build run test test-unit test-asan bench format clean

all: build

deps:
	@tools/install-deps.sh $(PACKAGES)

build: deps
	$(CMAKE) -S . -B $(BUILD) $(GENERATOR)
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)

# Every test: the normal build, then the Qt-free tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-unit test-asan

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	$(CMAKE) -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON \
	    -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_BENCH=OFF
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# The fuzzers: clang with its libFuzzer runtime, each fuzzer run for
# FUZZ_SECONDS under AddressSanitizer and UBSan; part of `make test`.
PACKAGES     += clang libclang-rt-14-dev
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 25

.PHONY: fuzz test-fuzz clean-fuzz

test: test-fuzz

fuzz: test-fuzz

test-fuzz: deps
	@if ! command -v clang++ >/dev/null; then echo "skipped: fuzzers (clang++ not found)"; exit 0; fi; \
	set -e; \
	$(CMAKE) -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ \
	    -DVORLIX_SANITIZE=ON -DVORLIX_BUILD_FUZZ=ON -DVORLIX_FUZZ_SECONDS=$(FUZZ_SECONDS) \
	    -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_TESTS=OFF -DVORLIX_BUILD_BENCH=OFF; \
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS); \
	ctest --test-dir $(FUZZ_BUILD)/fuzz --output-on-failure -j $(JOBS)

# The engine's figures and the window at scale, as tables.
bench: build
	$(BUILD)/bin/vorlix-bench-search $(BUILD)/bin/vorlix-search

clean: clean-fuzz

clean-fuzz:
	rm -rf $(FUZZ_BUILD)
