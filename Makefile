# Entry points: `make run` builds the interpreter alone and runs the sample script, `make test`
# builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: setup setup-test profile build build-all run test test-sanitize bench clean
# Steps in order even under make -j: two installs at once would contend for the package lock.
# Each build is parallel within (JOBS).
.NOTPARALLEL:

setup:
	./setup

setup-test:
	./setup --test

# The build is profile-guided: an instrumented interpreter, in $(PROFILE), runs the benchmarks
# and the fixture scripts (bench/train), and $(BUILD) is compiled by what it counted. The counts
# are made again whenever the instrumented interpreter is newer; only what is compiled again
# uses the new ones.
PROFILE ?= $(BUILD)-profile
COUNTS = $(abspath $(PROFILE))/counts
OPTIMISED = -DCMAKE_BUILD_TYPE=Release -DTARNEL_PROFILE=use -DTARNEL_PROFILE_DIR=$(COUNTS)

profile: setup
	cmake -S . -B $(PROFILE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DTARNEL_PROFILE=generate -DTARNEL_PROFILE_DIR=$(COUNTS) >/dev/null
	cmake --build $(PROFILE) -j $(JOBS) --target tarnel
	if [ ! -f $(COUNTS)/made ] || [ $(PROFILE)/tarnel -nt $(COUNTS)/made ]; then \
	  rm -rf $(COUNTS) && bench/train $(PROFILE)/tarnel && touch $(COUNTS)/made; fi

# The interpreter only: no test is configured or compiled.
build: profile
	cmake -S . -B $(BUILD) $(OPTIMISED) -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target tarnel

build-all: profile setup-test
	cmake -S . -B $(BUILD) $(OPTIMISED) -DBUILD_TESTING=ON >/dev/null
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
	rm -rf build build-profile build-asan
