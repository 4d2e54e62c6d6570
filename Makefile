# One obvious way: `make run` sets everything up and renders the demo patch,
# `make test` runs the whole test suite.
BUILD ?= build
JOBS ?= 2

.PHONY: all deps build run test sanitize clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: deps build
	./scripts/run-demo

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The randomized damaged-input tests again, under the address and undefined
# behaviour sanitizers.
SANITIZED_TESTS = SoundFileDamaged*:ExprRandom*:DamagedPatchFiles*:DamagedScore*
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DZUN_SANITIZE=ON
	cmake --build $(BUILD)-asan -j$(JOBS) --target zun_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(BUILD)-asan/tests/zun_tests --gtest_filter='$(SANITIZED_TESTS)'

clean:
	rm -rf $(BUILD)
