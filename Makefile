# The entry points for a fresh machine: `make demo`, `make test` and `make package`.
#
# Each build folder is configured once; after that the build itself configures again when a
# CMakeLists.txt changes. The build's own output is shown only when a step fails.
SHELL := /bin/bash
QUIETLY := scripts/quietly
.PHONY: all bootstrap release build-test test demo package install screenshot format format-check clean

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

demo: release
	@scripts/demo build/release/v4convert-cli

# A Debian package of both programs and their manual pages in build/release/.
package: release
	@$(QUIETLY) cmake --build --preset release --target package
	@ls build/release/*.deb

# Installs under CMAKE_INSTALL_PREFIX (/usr/local unless configured otherwise).
install: release
	cmake --install build/release

screenshot: release
	scripts/screenshot

format: bootstrap
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

# Fails, naming the places, when a source file is not laid out as .clang-format says.
format-check: bootstrap
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build
