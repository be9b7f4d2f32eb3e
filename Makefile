# The entry points for a fresh machine: `make demo`, `make test` and `make package`.
#
# Each build folder is configured once; after that the build itself configures again when a
# CMakeLists.txt changes. The build's own output is shown only when a step fails.
SHELL := /bin/bash
QUIETLY := scripts/quietly
.PHONY: all bootstrap release build-test test bootstrap-tsan build-tsan tsan bench build-fuzz fuzz \
        demo package package-check install screenshot \
        format format-check clean bootstrap-windows windows windows-test windows-differential \
        windows-screenshot

# Parallel jobs for the Windows tests under Wine: the machine's cores, at most 6.
WINDOWS_TEST_JOBS := $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$(( n < 6 ? n : 6 )))

# `make fuzz` runs every fuzz target this long (seconds); FUZZ_TARGETS picks some of them.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

all: release

bootstrap:
	@scripts/bootstrap --if-needed

build/release/build.ninja: | bootstrap
	@echo "configuring build/release"
	@$(QUIETLY) cmake --preset release

build/test/build.ninja: | bootstrap
	@echo "configuring build/test"
	@$(QUIETLY) cmake --preset test

release: bootstrap build/release/build.ninja
	@echo "building build/release"
	@$(QUIETLY) cmake --build --preset release

build-test: bootstrap build/test/build.ninja
	@echo "building build/test"
	@$(QUIETLY) cmake --build --preset test

test: build-test
	ctest --preset test

# The ThreadSanitizer build (clang) and the tests whose runs use threads: the parallel run, the
# reading ahead, the flushes, the pattern-directory lock, the crash, power-cut and fault tables,
# the command line, the window's runs and the fuzz replays with several jobs (the tsan test
# preset names them; tests/tsan.supp says what is passed over in Qt).
bootstrap-tsan:
	@scripts/bootstrap --if-needed --tsan

build/tsan/build.ninja: | bootstrap-tsan
	@echo "configuring build/tsan"
	@$(QUIETLY) cmake --preset tsan

build-tsan: bootstrap-tsan build/tsan/build.ninja
	@echo "building build/tsan"
	@$(QUIETLY) cmake --build --preset tsan

tsan: build-tsan
	ctest --preset tsan

build-fuzz:
	@scripts/bootstrap --if-needed --fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz

fuzz: build-fuzz
	scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Converts generated drives of 300 and 2000 data sets against `cp -a` of the same drive, then
# runs the micro-benchmarks of the reader, number text and dictionary lookups.
bench: release
	scripts/bench
	build/release/bench/micro_bench --benchmark_min_time=0.2

demo: release
	@scripts/demo build/release/v4convert-cli

# A Debian package of both programs and their manual pages in build/release/.
package: release
	@$(QUIETLY) cmake --build --preset release --target package
	@ls build/release/*.deb

# Builds the package and checks it: lintian without an error or a warning, and what it holds
# (the menu entry, the icons, the manual pages in both languages, the documentation, stripped
# programs).
package-check: package
	scripts/check-package

# Installs under CMAKE_INSTALL_PREFIX (/usr/local unless configured otherwise).
install: release
	cmake --install build/release

screenshot: release
	scripts/screenshot

# The Windows programs, cross-built with mingw-w64, in build/windows-release/: v4convert.exe
# (the window), v4convert-cli.exe, the release zip (the programs, README.md and examples/) and
# the setup program v4convert-<version>-setup.exe (NSIS), which installs them per user.
bootstrap-windows:
	@scripts/bootstrap --if-needed --windows

windows: bootstrap-windows
	cmake --preset windows-release
	cmake --build --preset windows-release --target package

# Pictures of the Win32 window under Xvfb (Wine's X11 driver) in build/windows-screenshot/.
windows-screenshot: windows
	scripts/windows-screenshot

# The Windows test build, run under Wine. The release is built first, so that the test of the
# setup program has one to install. Under load Wine now and then fails to start a test program
# at all (it ends within milliseconds, before any test ran); such a test is run once more. A
# test that fails in itself fails both times.
windows-test: bootstrap-windows windows
	cmake --preset windows-test
	cmake --build --preset windows-test
	ctest --preset windows-test -j $(WINDOWS_TEST_JOBS) --repeat until-pass:2

# The Linux and the Windows command line convert the same drives; every file must be the same.
windows-differential: release windows
	scripts/windows-differential build/release/v4convert-cli build/windows-release/v4convert-cli.exe

format: bootstrap
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

# Fails, naming the places, when a source file is not laid out as .clang-format says.
format-check: bootstrap
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build
