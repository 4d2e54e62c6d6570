# One obvious way: `make run` sets everything up and renders the demo patch,
# `make test` runs the whole test suite.
BUILD ?= build
JOBS ?= 2

.PHONY: all deps build run test sanitize tsan clean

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
SANITIZED_TESTS = SoundFileDamaged*:ExprRandom*:DamagedPatchFiles*:DamagedScore*:Files/DamagedSample*
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DZUN_SANITIZE=ON
	cmake --build $(BUILD)-asan -j$(JOBS) --target zun_tests
	ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(BUILD)-asan/tests/zun_tests --gtest_filter='$(SANITIZED_TESTS)'

# The sound device tests again under ThreadSanitizer: the device reports
# buffers done on its own thread while the queue is fed from this one. They
# must run here, not be skipped.
TSAN_TESTS = QtAudioDevice*
tsan: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUN_TSAN=ON
	cmake --build $(BUILD)-tsan -j$(JOBS) --target zun_audio_tests
	ZUN_REQUIRE_AUDIO=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/audio/tsan.supp \
	  $(BUILD)-tsan/tests/audio/zun_audio_tests --gtest_filter='$(TSAN_TESTS)'

clean:
	rm -rf $(BUILD)
