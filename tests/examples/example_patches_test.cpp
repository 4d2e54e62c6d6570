// The example patches a new user renders first: each writes its own WAVE
// file and makes sound (examples_round_trip_test.cpp saves every example
// back).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "modules/wave_tables.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kExamples[] = {"sine", "fm", "expr-wave", "square", "envelope"};

TEST(ExamplePatches, WriteTheirWaveAndSound) {
    ASSERT_EQ(InitWaveTables(), 0);
    for (const char* name : kExamples) {
        std::string text = ReadFile(std::string(ZUN_EXAMPLES) + "/" + name + ".zun");
        ASSERT_FALSE(text.empty()) << name;

        PatchSession editor(nullptr);
        Patch& patch = *editor.RootPatch();
        PatchArchive in = PatchArchive::ForReading(text, &editor);
        patch.Load(in);

        auto* output = static_cast<OutModule*>(patch.FindOutput());
        ASSERT_NE(output, nullptr) << name;
        EXPECT_EQ(output->outputKind, OutModule::kWave) << name;
        EXPECT_EQ(std::string(output->fileName), std::string(name) + ".wav");

        // A tenth of a second pulled the way the driver pulls it.
        patch.StartAll(output);
        double peak = 0.0;
        for (int i = 0; i < 2205; i++) {
            double x = output->EvaluateAt(nullptr, i / output->sampleRate);
            ASSERT_TRUE(std::isfinite(x)) << name << " sample " << i;
            peak = std::fmax(peak, std::fabs(x));
        }
        EXPECT_GT(peak, 0.1) << name;
        EXPECT_LE(peak, 1.0) << name;
        patch.EndAll();
    }
}

}  // namespace
