# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD        ?= build
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
WIN_BUILD    ?= build-win
CROSS_BUILD  ?= build-cross
FUZZ_SECONDS ?= 25
PREFIX       ?= /usr/local
JOBS         ?= $(shell nproc)
CMAKE        := cmake
GENERATOR    := -G Ninja

# Everything the build and the tests need on Debian 12: the compilers, CLI11
# (header-only) and the test libraries, Qt 6 with fonts for the offscreen
# window tests, Xvfb, xdotool and xclip (for what the window copies) for the
# check that drives the real window, clang with its libFuzzer runtime, the
# tools the package check uses, and the 6502, Game Boy and MIPS toolchains
# whose programs the code pointer tests search.
PACKAGES := cmake ninja-build g++ make pkg-config \
            libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev \
            fonts-liberation fonts-dejavu-core xvfb xdotool xclip \
            clang libclang-rt-14-dev \
            dpkg-dev file desktop-file-utils \
            cc65 sdcc gcc-mipsel-linux-gnu

# The Windows cross build and wine to run its programs; CLI11 is the host's;
# the host's Qt for the Windows Qt's build tools and the SVG drawings, xz for
# Qt's source, Xvfb, xdotool and xclip for the window under wine, icoutils
# and unzip for the checks of the executable's resources and of the zip,
# wine's own fonts, which Windows users have (Tahoma), for the window's tests.
WIN_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64 wine64 googletest libcli11-dev \
                qt6-base-dev qt6-base-dev-tools qt6-svg-dev xz-utils xvfb xdotool xclip icoutils unzip \
                fonts-wine

# The Arm Linux cross builds (64-bit and 32-bit), the big-endian IBM Z one,
# and qemu-user to run them.
CROSS_PACKAGES := cmake ninja-build g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
                  g++-s390x-linux-gnu libcli11-dev qemu-user googletest

.PHONY: all deps build run test test-unit test-asan test-fuzz fuzz test-package \
        test-windows test-windows-if-possible test-cross test-cross-if-possible bench screenshot install package format clean

all: build

deps:
	@tools/install-deps.sh $(PACKAGES)

build: deps
	$(CMAKE) -S . -B $(BUILD) $(GENERATOR)
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)

# Every test: the normal build; the Qt-free tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer; the fuzzers for FUZZ_SECONDS each; the
# Debian package's contents; the Windows build under wine where wine can be
# installed; the Arm builds under qemu-user where the cross compilers can be.
test: test-unit test-asan test-fuzz test-package test-windows-if-possible test-cross-if-possible

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	$(CMAKE) -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON \
	    -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_BENCH=OFF
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: test-fuzz

test-fuzz: deps
	@if ! command -v clang++ >/dev/null; then echo "skipped: fuzzers (clang++ not found)"; exit 0; fi; \
	set -e; \
	$(CMAKE) -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ \
	    -DVORLIX_SANITIZE=ON -DVORLIX_BUILD_FUZZ=ON -DVORLIX_FUZZ_SECONDS=$(FUZZ_SECONDS) \
	    -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_TESTS=OFF -DVORLIX_BUILD_BENCH=OFF; \
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS); \
	ctest --test-dir $(FUZZ_BUILD)/fuzz --output-on-failure -j $(JOBS)

test-package: build
	tests/package/check-package.sh $(BUILD)

test-windows:
	@tools/install-deps.sh $(WIN_PACKAGES)
	JOBS=$(JOBS) tools/test-windows.sh $(WIN_BUILD) $(BUILD)

test-windows-if-possible:
	@if [ "$$(dpkg --print-architecture 2>/dev/null)" != amd64 ]; then \
	    echo "skipped: Windows test (mingw-w64 programs run under wine on amd64 only)"; \
	elif reason=$$(tools/install-deps.sh --can-install $(WIN_PACKAGES)); then \
	    $(MAKE) --no-print-directory test-windows; \
	else \
	    echo "skipped: Windows test: $$reason"; \
	fi

# The Qt-free parts and their tests for aarch64, armhf and s390x, run under
# qemu-user: no x87 arithmetic, a 32-bit system with 64-bit file offsets, a
# big-endian system.
test-cross:
	@tools/install-deps.sh $(CROSS_PACKAGES)
	JOBS=$(JOBS) tools/test-cross.sh $(CROSS_BUILD) $(BUILD)

test-cross-if-possible:
	@if reason=$$(tools/install-deps.sh --can-install $(CROSS_PACKAGES)); then \
	    $(MAKE) --no-print-directory test-cross; \
	else \
	    echo "skipped: cross test: $$reason"; \
	fi

# The engine's figures and the window at scale, as tables.
bench: build
	$(BUILD)/bin/vorlix-bench-search $(BUILD)/bin/vorlix-search
	$(BUILD)/bin/vorlix-bench-maps
	$(BUILD)/bin/vorlix-bench-codeforms
	$(BUILD)/bin/vorlix-bench-forms
	$(BUILD)/bin/vorlix-bench-table
	$(BUILD)/bin/vorlix-bench-guess $(BUILD)/bin/vorlix-search
	$(BUILD)/bin/vorlix-bench-window

# The window after a search of the sample, and the Hits window after one of
# the SNES sample, rendered without a display, for the README.
screenshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/vorlix-screenshot docs/screenshot.png
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/vorlix-screenshot --hits docs/hits.png

# `make install [PREFIX=/usr/local] [DESTDIR=...]`
install: build
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/package/.
package: build
	cd $(BUILD) && cpack -G DEB

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD) $(CROSS_BUILD)-aarch64 \
	    $(CROSS_BUILD)-armhf $(CROSS_BUILD)-s390x
