# The two entry points for a fresh machine: `make demo` and `make test`.
SHELL := /bin/bash
.PHONY: all bootstrap release build-test test demo screenshot format clean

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build
