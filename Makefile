# The two entry points for a fresh machine: `make demo` and `make test`.
SHELL := /bin/bash
.PHONY: all bootstrap release build-test test build-fuzz fuzz demo screenshot format clean

# `make fuzz` runs every fuzz target this long (seconds); FUZZ_TARGETS picks some of them.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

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

build-fuzz:
	@scripts/bootstrap --if-needed --fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz

fuzz: build-fuzz
	scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

demo: release
	scripts/demo build/release/v4convert-cli

screenshot: release
	scripts/screenshot

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build
