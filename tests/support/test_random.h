// The generator a test seeds and draws from, under the names the tests use.
// A rig points it at its session's generator (the one its modules draw
// from); otherwise it is the generator of patches without a session.
#pragma once
#include <cstdint>

#include "engine/runtime.h"
#include "engine/synth_run.h"

inline RandomGenerator*& TestGeneratorSlot() {
    static RandomGenerator* generator = nullptr;
    return generator;
}
inline RandomGenerator& TestGenerator() {
    RandomGenerator* g = TestGeneratorSlot();
    return g ? *g : LooseRun().Random();
}

// Points the test's draws at `g` for the guard's life.
class UseTestGenerator {
public:
    explicit UseTestGenerator(RandomGenerator& g) : previous(TestGeneratorSlot()) { TestGeneratorSlot() = &g; }
    ~UseTestGenerator() { TestGeneratorSlot() = previous; }
    UseTestGenerator(const UseTestGenerator&) = delete;
    UseTestGenerator& operator=(const UseTestGenerator&) = delete;

private:
    RandomGenerator* previous;
};

inline void SeedRandom(int32_t seed) { TestGenerator().Seed(seed); }
inline int32_t GetRandomSeed() { return TestGenerator().State(); }
inline int32_t RandomLong() { return TestGenerator().Long(); }
inline double RandomUniform() { return TestGenerator().Uniform(); }
