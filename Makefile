# Entry points: `make run` builds and runs the sample script, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: setup build run test test-sanitize bench clean

setup:
	./setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tarnel examples/hello.trn

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build
	bench/run

clean:
	rm -rf build build-asan
