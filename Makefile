# The two commands of the README: `make run` and `make test`.
.PHONY: run test deps build-release build-dev

deps:
	scripts/install-deps

build-release: deps
	cmake --preset release
	cmake --build --preset release

build-dev: deps
	cmake --preset dev
	cmake --build --preset dev

run: build-release
	./build/release/src/app/hourglen

test: build-dev
	ctest --preset dev
