# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-win
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
CMAKE      := cmake
GENERATOR  := -G Ninja

# Everything the build and the tests need on Debian 12.
PACKAGES := cmake ninja-build g++ make pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev \
            fonts-liberation fonts-dejavu-core \
            dpkg-dev file desktop-file-utils

# The Windows cross build and wine to run its programs.
WIN_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64 wine64 googletest

.PHONY: all deps build run test test-unit test-asan bench format clean \
        install package test-package test-windows test-windows-if-possible screenshot

all: build

deps:
	@tools/install-deps.sh $(PACKAGES)

build: deps
	$(CMAKE) -S . -B $(BUILD) $(GENERATOR)
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)

# The window as it opens, rendered without a display, for the README.
screenshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/vorlix-screenshot docs/screenshot.png

# Every test: the normal build, then the Qt-free tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Debian package's
# contents, and the Windows build under wine where wine can be installed.
test: test-unit test-asan test-package test-windows-if-possible

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	$(CMAKE) -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON \
	    -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_BENCH=OFF
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# `make install [PREFIX=/usr/local] [DESTDIR=...]`
install: build
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/package/.
package: build
	cd $(BUILD) && cpack -G DEB

test-package: build
	tests/package/check-package.sh $(BUILD)

test-windows:
	@tools/install-deps.sh $(WIN_PACKAGES)
	tools/test-windows.sh $(WIN_BUILD) $(BUILD)

test-windows-if-possible:
	@if [ "$$(dpkg --print-architecture 2>/dev/null)" != amd64 ]; then \
	    echo "skipped: Windows test (mingw-w64 programs run under wine on amd64 only)"; \
	elif reason=$$(tools/install-deps.sh --can-install $(WIN_PACKAGES)); then \
	    $(MAKE) --no-print-directory test-windows; \
	else \
	    echo "skipped: Windows test: $$reason"; \
	fi

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD)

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
	@if [ -x $(BUILD)/bin/vorlix-bench-window ]; then $(BUILD)/bin/vorlix-bench-window; fi

clean: clean-fuzz

clean-fuzz:
	rm -rf $(FUZZ_BUILD)
