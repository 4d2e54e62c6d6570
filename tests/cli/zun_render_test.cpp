#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {
class ZunRender : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zun-render-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    CommandResult Render(const std::string& args) {
        return RunCommand("cd " + Quoted(dir.string()) + " && " + Quoted(ZUN_RENDER) + " " + args);
    }
    fs::path dir;
};

const char* kSilence =
    "MODS 1\r\nMOD mOut1 out (430 120 462 152)\r\nOUTPUT 0.5 11025 2 0 0 silence.wav\r\n";
}  // namespace

TEST_F(ZunRender, HelpDocumentsEveryOption) {
    CommandResult r = Render("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"-o OUT", "--duration", "--rate", "--quiet", "--save-patch", "Exit status"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}

TEST_F(ZunRender, WritesThePatchsOwnFileOrTheOneGiven) {
    Write("silence.zun", kSilence);
    CommandResult own = Render("silence.zun");
    EXPECT_EQ(own.status, 0) << own.output;
    EXPECT_NE(own.output.find("Wrote 5512 samples to silence.wav"), std::string::npos) << own.output;
    EXPECT_EQ(fs::file_size(dir / "silence.wav"), 44u + 2 * 5512);

    CommandResult given = Render("silence.zun -o other.aif --duration 1 --rate 8000 --quiet");
    EXPECT_EQ(given.status, 0) << given.output;
    EXPECT_EQ(given.output, "");
    EXPECT_EQ(fs::file_size(dir / "other.aif"), 54u + 2 * 8000);
}

TEST_F(ZunRender, MemoryOutputWritesNothing) {
    Write("memory.zun", "MODS 1\r\nMOD mOut1 out (1 1 33 33)\r\nOUTPUT 0.1 8000 0 0 0 never.wav\r\n");
    CommandResult r = Render("memory.zun");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("(memory)"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "never.wav"));
}

TEST_F(ZunRender, FailuresExplainThemselves) {
    Write("silence.zun", kSilence);
    Write("notes.txt", "hello\r\n");
    Write("nooutput.zun", "MODS 1\r\nMOD mMix1 mix (1 1 33 33)\r\n");
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"missing.zun", 1, "cannot read missing.zun: The file could not be located."},
        {"notes.txt", 1, "no MODS line"},
        {"nooutput.zun", 1, "has no Output module"},
        {"silence.zun -o no/such/folder/x.wav", 1, "cannot write no/such/folder/x.wav"},
        {"silence.zun --rate 0", 2, "--rate must be"},
        {"silence.zun --rate 88201", 2, "--rate must be"},
        {"silence.zun --duration 10001", 2, "--duration must be"},
        {"silence.zun --duration abc", 2, "--duration must be"},
        {"silence.zun -o out.mp3", 2, ".wav, .aif or .aiff"},
        {"silence.zun --bogus", 2, "unknown option --bogus"},
        {"silence.zun -o", 2, "-o needs a value"},
        {"", 2, "no patch file given"},
        {"silence.zun other.zun", 2, "only one patch file"},
    };
    for (const Case& c : cases) {
        CommandResult r = Render(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find("zun-render: "), std::string::npos) << c.args;
    }
}

TEST_F(ZunRender, SavePatchUpgradesOldForms) {
    std::string old = Read(std::string(ZUN_TEST_DATA) + "/patches/old-form.zun");
    Write("old.zun", old);
    CommandResult r = Render("old.zun --save-patch new.zun");
    EXPECT_EQ(r.status, 0) << r.output;
    std::string saved = Read((dir / "new.zun").string());
    EXPECT_EQ(saved.rfind("MODS 3\r\nMOD mOut1 out (430 120 462 152)\r\nIN mMix2 -> sig\r\n"
                          "OUTPUT 3 44100 2 0 0 untitled.wav\r\n",
                          0),
              0u)
        << saved;
    EXPECT_FALSE(fs::exists(dir / "untitled.wav"));
}
