# The everyday commands. `make run` starts the program, `make test` builds and runs every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
# With STEP_TIMES=FILE each step below appends its label and seconds to FILE (.ci/run prints it).
STEP_TIMES ?=
STEP = bash scripts/step-time.sh $(or $(STEP_TIMES),/dev/null)

.PHONY: deps configure build run test test-core test-asan bench fuzz screenshot format clean

deps:
	$(STEP) deps bash scripts/install-deps.sh

configure: deps
	$(STEP) configure cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	$(STEP) build cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run.sh $(BUILD)

# Every test: the normal build, then the core libraries again under AddressSanitizer and UBSan.
test: test-core test-asan

test-core: build
	$(STEP) tests ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	$(STEP) asan-configure cmake -S . -B $(ASAN_BUILD) -G Ninja -DBRONTLE_SANITIZE=ON -DBRONTLE_BUILD_GUI=OFF -DBRONTLE_BUILD_BENCH=OFF
	$(STEP) asan-build cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 $(STEP) asan-tests ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	bash scripts/bench.sh $(BUILD)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DBRONTLE_FUZZ=ON -DBRONTLE_BUILD_GUI=OFF -DBRONTLE_BUILD_BENCH=OFF -DBRONTLE_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

screenshot: build
	bash scripts/screenshot.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

# Installation: `make install` (PREFIX, default /usr/local; DESTDIR honoured) and the Debian
# package `make package` (build/brontle-reader_<version>_<arch>.deb).
PREFIX ?= /usr/local
.PHONY: install package

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB
