// zun-render with Folders and Random Scores: a Folder's file is found next
// to the patch, a file that cannot be a Folder's fails the render, and a
// random score renders the same from every fresh process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {
// Fixture giving each test a fresh temporary folder with a "piece" subfolder for the patches;
// TearDown deletes the whole tree, so nothing carries over from one test to the next.
class FolderRender : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time out of each
        // other's folders. Tests in one process reuse the name, which is safe only because
        // TearDown has already removed it.
        dir = fs::temp_directory_path() / ("zun-folder-render-" + std::to_string(::getpid()));
        fs::create_directories(dir / "piece");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode keeps the patches' CRLF line ends exactly as written.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs zun-render from the test's folder, where no patch lies.
    CommandResult Render(const std::string& args) {
        // The shell first changes into the test folder, so relative names in `args` (patches, -o
        // files) resolve there and not next to the patch.
        return RunCommand("cd " + Quoted(dir.string()) + " && " + Quoted(ZUN_RENDER) + " " + args);
    }
    fs::path dir;
};

// A two-module patch: an Output fed by a folder module whose CSCO line names `file`. The Output
// asks for 0.1 s at 8000 Hz.
std::string FolderOf(const std::string& file) {
    return "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mFolder2 -> sig\r\nOUTPUT 0.1 8000 2 0 0 x.wav\r\n"
           "MOD mFolder2 folder (300 120 332 152)\r\nCSCO " +
           file + " 0 0\r\n";
}
}  // namespace

TEST_F(FolderRender, FindsTheFolderFileNextToThePatch) {
    Write("piece/main.zun", FolderOf("tone.zun"));
    Write("piece/tone.zun",
          "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mExp2 -> sig\r\nOUTPUT 1 8000 0 0 0 y.wav\r\n"
          "MOD mExp2 exp (300 120 332 152)\r\nEXP 0.5 * sin(pi2 * 440 * t)\r\n");
    CommandResult r = Render("piece/main.zun -o out.wav");
    EXPECT_EQ(r.status, 0) << r.output;
    // Run from the test folder, tone.zun is not found in the working directory; the render says so
    // and then finds it beside main.zun.
    EXPECT_NE(r.output.find("Can't find tone.zun, trying piece/tone.zun"), std::string::npos) << r.output;
    // The main patch's Output decides the length, not tone.zun's own 1 s: 0.1 × 8000 = 800 samples
    // of 2 bytes, after a 44-byte WAVE header.
    EXPECT_EQ(fs::file_size(dir / "out.wav"), 44u + 2 * 800);
}

TEST_F(FolderRender, FilesAFolderCannotUseFailTheRender) {
    // One Folder names its own file; the other names a file that does not exist.
    Write("piece/self.zun", FolderOf("self.zun"));
    Write("piece/missing.zun", FolderOf("nowhere.zun"));
    struct Case {
        const char* patch;
        const char* error;
    } cases[] = {
        {"piece/self.zun", "ERROR: Folder includes itself: self.zun"},
        {"piece/missing.zun", "ERROR: Can't find Instrument: nowhere.zun"},
    };
    for (const Case& c : cases) {
        CommandResult r = Render(std::string(c.patch) + " -o out.wav");
        EXPECT_EQ(r.status, 1) << c.patch << "\n" << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
    }
}

TEST_F(FolderRender, RandomScoreRepeatsFromEveryFreshProcess) {
    std::string example = std::string(ZUN_EXAMPLES) + "/random-score.zun";
    ASSERT_EQ(Render(Quoted(example) + " -o a.wav --duration 2 --quiet").status, 0);
    ASSERT_EQ(Render(Quoted(example) + " -o b.wav --duration 2 --quiet").status, 0);
    // Two separate processes must produce byte-identical files, so no run may seed its random
    // generator from anything that differs between processes.
    EXPECT_EQ(Read(dir / "a.wav"), Read(dir / "b.wav"));
}
