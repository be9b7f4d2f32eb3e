# The two entry points for a fresh machine: `make demo` and `make test`.
SHELL := /bin/bash
.PHONY: all bootstrap release build-test test demo screenshot format format-check clean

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

format: bootstrap
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

# Fails, naming the places, when a source file is not laid out as .clang-format says.
format-check: bootstrap
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build
