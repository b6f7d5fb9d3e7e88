# Entry points: `make run` builds the interpreter alone and runs the sample script, `make test`
# builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: setup setup-test build build-all run test test-sanitize bench clean

setup:
	./setup

setup-test:
	./setup --test

# The interpreter only: no test is configured or compiled.
build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target tarnel

build-all: setup-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tarnel examples/hello.trn

test: build-all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: setup-test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build
	bench/run

clean:
	rm -rf build build-asan
