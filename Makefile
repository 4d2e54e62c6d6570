# One obvious way: `make run` sets everything up and renders the demo patch,
# `make test` runs the whole test suite.
BUILD ?= build
JOBS ?= 2

.PHONY: all deps build run test clean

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

clean:
	rm -rf $(BUILD)
