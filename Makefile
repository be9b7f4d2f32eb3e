# The two entry points for a fresh machine: `make demo` and `make test`.
SHELL := /bin/bash
.PHONY: all bootstrap release build-test test demo screenshot format clean \
        bootstrap-windows windows windows-test windows-differential

# Parallel jobs for the Windows tests under Wine: the machine's cores, at most 6.
WINDOWS_TEST_JOBS := $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$(( n < 6 ? n : 6 )))

all: release

bootstrap:
	@scripts/bootstrap --if-needed

release: bootstrap
	cmake --preset release
	cmake --build --preset release

build-test: bootstrap
	cmake --preset test
	cmake --build --preset test

test: build-test
	ctest --preset test

demo: release
	scripts/demo build/release/v4convert-cli

screenshot: release
	scripts/screenshot

# The Windows command line, cross-built with mingw-w64: build/windows-release/v4convert-cli.exe
# and the release zip beside it (the .exe, README.md and examples/).
bootstrap-windows:
	@scripts/bootstrap --if-needed --windows

windows: bootstrap-windows
	cmake --preset windows-release
	cmake --build --preset windows-release --target package

# The Windows test build, run under Wine.
windows-test: bootstrap-windows
	cmake --preset windows-test
	cmake --build --preset windows-test
	ctest --preset windows-test -j $(WINDOWS_TEST_JOBS)

# The Linux and the Windows command line convert the same drives; every file must be the same.
windows-differential: release windows
	scripts/windows-differential build/release/v4convert-cli build/windows-release/v4convert-cli.exe

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build
