# The commands of the README: `make run`, `make test` and `make package`.
.PHONY: run test package deps build-release build-dev build-package

deps:
	scripts/install-deps

build-release: deps
	cmake --preset release
	cmake --build --preset release

build-dev: deps
	cmake --preset dev
	cmake --build --preset dev

# The release build of what is installed, without the tests and benchmarks: the Debian
# package is made from it, and the package's test checks it.
build-package: deps
	cmake --preset package
	cmake --build --preset package

run: build-release
	./build/release/src/app/hourglen

test: build-dev build-package
	ctest --preset dev

package: build-package
	cd build/package && cpack -G DEB
	@echo "Made build/package/hourglen_$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)_amd64.deb"
