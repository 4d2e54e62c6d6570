// Times ExprCompiler::Run on typical parameter texts beside the same
// expressions written in plain C++, and prints nanoseconds per evaluation
// and the ratio of the two. Build with -DZUN_BUILD_BENCH=ON and a Release
// build type; run ./build/bench/expr_bench.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"

namespace {

constexpr double kPi = 3.141592653589793;
// One sample period at 44.1 kHz; each iteration moves the patch time on by this, so expressions
// that read t see a new value every evaluation.
constexpr double kStep = 1.0 / 44100.0;

// A source with a fixed output, as a linked oscillator seen from one sample.
class ConstSource : public SynthModule {
public:
    ConstSource(Patch* patch, double v) : SynthModule(kOsc, patch, 0, 0), value(v) {}
    // Records the module that asked and returns the fixed value, with no work of its own to skew
    // the timing.
    double Evaluate(SynthModule* from) override {
        caller = from;
        return value;
    }
    double value;
};

// One editor with a module whose inputs fm and fmgain are linked to sources.
struct Bench {
    Bench() : editor(nullptr) {
        root = editor.RootPatch();
        output = root->At(0);
        module = root->AddModule(kExp);
        module->SetInputDesc(0, "Audio Signal", "sig", 0, 0, 0);
        module->SetInputDesc(1, "FM", "fm", 0, 0, 0);
        module->SetInputDesc(2, "FM Gain", "fmgain", 0, 0, 0);
        fm = new ConstSource(root, 0.75);
        gain = new ConstSource(root, 110.0);
        root->Adopt(fm);
        root->Adopt(gain);
        module->AddLink(fm, 1);
        module->AddLink(gain, 2);
        // The module is evaluated as if reached from the patch output, the same module the plain
        // versions pass to SumInputs.
        module->caller = output;
    }
    PatchSession editor;
    Patch* root;
    SynthModule* output;
    SynthModule* module;
    ConstSource* fm;
    ConstSource* gain;
};

// Built once, on first use, and shared by every benchmark, so the Run and C++ versions of a case
// read the same editor, module and linked sources.
Bench& Shared() {
    static Bench bench;
    return bench;
}

struct Case {
    const char* name;
    const char* text;
    // Computes in plain C++ the same value that text asks of the compiler, as the baseline for the
    // ratio.
    double (*plain)(Bench& b);
};

const Case cases[] = {
    {"sine", "sin(t*2*pi*440)*0.5",
     [](Bench& b) { return std::sin(b.module->PatchTime() * 2 * kPi * 440) * 0.5; }},
    {"random pitch", "55*2**(?*4.0)",
     [](Bench& b) { return 55 * std::pow(2.0, b.editor.Draws().random.Uniform() * 4.0); }},
    {"fm inputs", "fm*fmgain+440",
     [](Bench& b) { return b.module->SumInputs(1, b.output) * b.module->SumInputs(2, b.output) + 440; }},
    {"cond", "cond(t<1, 1, 0)", [](Bench& b) { return b.module->PatchTime() < 1 ? 1.0 : 0.0; }},
    {"turb", "turb(t, 0.5)", [](Bench& b) { return b.editor.Compiler().Turb(b.module->PatchTime(), 0.5); }},
};

void RunZun(benchmark::State& state, const Case* c) {
    Bench& b = Shared();
    ExprParam p;
    // The text is compiled into p once, before timing starts, so the loop measures only Run.
    b.module->SetParamText(p, c->text);
    ExprCompiler& compiler = b.editor.Compiler();
    // Restarting at zero gives each benchmark the same run of times; cond switches from 1 to 0
    // after 44100 iterations, at t = 1.
    b.root->SetTime(0.0);
    for (auto _ : state) {
        b.root->time += kStep;
        // Keeps the result alive so the evaluation is not optimized away.
        benchmark::DoNotOptimize(compiler.Run(b.module, p.code));
    }
}

void RunPlain(benchmark::State& state, const Case* c) {
    Bench& b = Shared();
    b.root->SetTime(0.0);
    for (auto _ : state) {
        b.root->time += kStep;
        benchmark::DoNotOptimize(c->plain(b));
    }
}

// Collects each benchmark's CPU time beside the console output (CPU time,
// because the machines we measure on are often shared).
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only single runs are kept, not aggregates, keyed by name such as "zun/sine".
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : cases) {
        // These names, "zun/" or "c++/" before the case name, must match the lookups below.
        benchmark::RegisterBenchmark((std::string("zun/") + c.name).c_str(), RunZun, &c)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark((std::string("c++/") + c.name).c_str(), RunPlain, &c)
            ->Unit(benchmark::kNanosecond);
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-24s %-14s %12s %12s %8s\n", "expression", "", "Run ns/eval", "C++ ns/eval", "ratio");
    for (const Case& c : cases) {
        auto zun = reporter.nanoseconds.find(std::string("zun/") + c.name);
        auto plain = reporter.nanoseconds.find(std::string("c++/") + c.name);
        // A case missing either figure, for instance one left out by a benchmark filter, prints no
        // row.
        if (zun == reporter.nanoseconds.end() || plain == reporter.nanoseconds.end()) continue;
        // The ratio is Run time over C++ time, so 30 ns against 10 ns prints 3.00; a zero C++ time
        // prints 0.
        std::printf("%-24s %-14s %12.2f %12.2f %8.2f\n", c.text, c.name, zun->second, plain->second,
                    plain->second > 0 ? zun->second / plain->second : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
