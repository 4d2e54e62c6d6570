# One obvious way: `make run` sets everything up and renders the demo patch,
# `make test` runs the whole test suite.
BUILD ?= build
JOBS ?= 2
export BUILD JOBS

.PHONY: all deps configure build run test package install-test sanitize tsan fuzz clean

all: build

# build.sh has just installed what was missing and says so with ZUN_DEPS_DONE.
deps:
ifndef ZUN_DEPS_DONE
	@./scripts/install-deps
endif

# Everything, the tests included. A build folder that `make run` configured
# without the tests is configured again with them.
configure:
	@grep -q '^ZUN_BUILD_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUN_BUILD_TESTS=ON

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only what the demo needs: the renderer first, the demo, then the window.
run: deps
	./scripts/run-demo

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The Debian package of the build, zun_VERSION_ARCH.deb in the build folder.
package: deps build
	cd $(BUILD) && cpack -G DEB

# Installs the package, uses what it installed and removes it again.
install-test: package
	./scripts/package-test $(BUILD)/zun_*.deb

# The randomized damaged-input tests, the fuzz findings, the differential
# test of the fast path against the reference and a replay of every fuzz
# corpus again, under the address and undefined behaviour sanitizers.
SANITIZED_TESTS = RunBudget*:SoundFileDamaged*:ExprRandom*:DamagedPatchFiles*:DamagedScore*:FuzzFindings*:Files/DamagedSample*:ReferencePath*:NoteBinding*
FUZZ_TARGETS = patch score expr sound_file
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DZUN_SANITIZE=ON
	cmake --build $(BUILD)-asan -j$(JOBS) --target zun_tests $(FUZZ_TARGETS:%=%_fuzz)
	$(SANITIZER_ENV) $(BUILD)-asan/tests/zun_tests --gtest_filter='$(SANITIZED_TESTS)'
	for t in $(FUZZ_TARGETS); do \
	  echo "Replaying fuzz/corpus/$$t"; \
	  $(SANITIZER_ENV) $(BUILD)-asan/fuzz/$${t}_fuzz fuzz/corpus/$$t || exit 1; \
	done

# Fuzzes every target with libFuzzer (clang) for FUZZ_SECONDS each, one job at
# a time. New inputs go to $(BUILD)-fuzz/corpus/TARGET, findings to
# $(BUILD)-fuzz/findings/. Merge what is worth keeping into fuzz/corpus/TARGET
# with `$(BUILD)-fuzz/fuzz/TARGET_fuzz -merge=1 fuzz/corpus/TARGET DIR`.
FUZZ_SECONDS ?= 180
fuzz:
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang and its libFuzzer:" \
	  "apt-get install clang libclang-rt-14-dev"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUN_FUZZ=ON \
	  -DZUN_BUILD_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j$(JOBS) --target $(FUZZ_TARGETS:%=%_fuzz)
	mkdir -p $(BUILD)-fuzz/findings $(BUILD)-fuzz/logs
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$t; \
	  (cd $(BUILD)-fuzz/logs && ../fuzz/$${t}_fuzz -jobs=1 -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=4096 -artifact_prefix=../findings/$$t- ../corpus/$$t $(CURDIR)/fuzz/corpus/$$t); \
	done
	@echo "Findings:"; ls $(BUILD)-fuzz/findings

# Under ThreadSanitizer: the sound device tests (the device reports buffers
# done on its own thread while the queue is fed from this one) and the
# library's tests (sessions rendering in several threads at once). They
# must run here, not be skipped.
TSAN_TESTS = QtAudioDevice*
tsan: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUN_TSAN=ON
	cmake --build $(BUILD)-tsan -j$(JOBS) --target zun_audio_tests zun_api_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(BUILD)-tsan/tests/api/zun_api_tests
	ZUN_REQUIRE_AUDIO=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/audio/tsan.supp \
	  $(BUILD)-tsan/tests/audio/zun_audio_tests --gtest_filter='$(TSAN_TESTS)'

clean:
	rm -rf $(BUILD)
