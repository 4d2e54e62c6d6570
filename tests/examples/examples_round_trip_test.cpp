// Every patch in examples/ loads without a problem and saves back byte for
// byte: one case per file, so a new example is held to it from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ExamplePatchNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ZUN_EXAMPLES))
        if (entry.is_regular_file() && entry.path().extension() == ".zun") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ExamplesRoundTrip, TheTableHoldsEveryKindOfExample) {
    // The folder is read, not listed by hand; these stand for the families
    // (physical models, scores, folders, every kind at once) so that a
    // folder read wrong cannot pass unnoticed.
    const std::vector<std::string> names = ExamplePatchNames();
    for (const char* name : {"sine.zun", "hammer-piano.zun", "pluck-melody.zun", "maraca-rhythm.zun",
                             "every-kind.zun", "score-piece.zun", "folder-duet.zun", "sample-speeds.zun"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

class ExamplesRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(ExamplesRoundTrip, LoadsCleanAndSavesBackByteForByte) {
    const fs::path path = fs::path(ZUN_EXAMPLES) / GetParam();
    const std::string text = ReadFile(path);
    ASSERT_FALSE(text.empty());

    PatchSession session(nullptr);
    session.SetDocumentPath(path.string());  // files it names are found next to it
    PatchArchive in = PatchArchive::ForReading(text, &session);
    const LoadReport report = session.RootPatch()->Load(in);
    EXPECT_TRUE(report.Clean());
    PatchArchive out = PatchArchive::ForWriting(&session);
    session.RootPatch()->Save(out);
    EXPECT_EQ(out.Text(), text);
}

std::string CaseName(const testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplesRoundTrip, testing::ValuesIn(ExamplePatchNames()), CaseName);

}  // namespace
