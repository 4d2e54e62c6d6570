/*
 * Tests finding a patch, score or sample file by name. A name is first tried as given, relative to
 * the working folder; where the rules allow, it is then tried in the document's folder, and a
 * "Can't find ..., trying ..." line is logged. The fixture builds separate document and working
 * folders, writes a two-module patch into the document folder, and makes the working folder
 * current. OpenSpec loads into a Patch and returns 0 on success or 1 on failure. FindFileToRead
 * only returns the chosen path, and its NextToDocument argument decides which names get the second
 * try.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/document_files.h"
#include "engine/headless_host.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/patch_io.h"
#include "engine/synth_module.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;

namespace {
// A document folder and a separate working folder, removed afterwards.
class OpenSpecTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps runs that overlap from sharing a folder.
        root = fs::temp_directory_path() / ("zun-openspec-" + std::to_string(::getpid()));
        fs::create_directories(root / "doc");
        fs::create_directories(root / "work");
        previous = fs::current_path();
        fs::current_path(root / "work");
        // The file is written in binary mode so its CRLF line ends stay as written. mOut1 takes
        // its input from mMix2.
        std::ofstream(root / "doc" / "drum.zun", std::ios::binary)
            << "MODS 2\r\nMOD mOut1 out (1 1 33 33)\r\nIN mMix2 -> sig\r\n"
               "OUTPUT 1 8000 0 0 0 x.wav\r\nMOD mMix2 mix (50 1 82 33)\r\n";
        // song.zun is never created; only its folder is used to look for files.
        documentPath = (root / "doc" / "song.zun").string();
    }
    void TearDown() override {
        // The working folder is restored before the tree is removed, so the process is not left
        // inside a deleted folder.
        fs::current_path(previous);
        fs::remove_all(root);
    }
    fs::path root, previous;
    HeadlessHost host;
    std::string documentPath;
};
}  // namespace

TEST_F(OpenSpecTest, ABareNameIsFoundNextToTheDocument) {
    LogCapture log;
    PatchSession editor(&host);
    editor.SetDocumentPath(documentPath);
    Patch sub(&editor);
    EXPECT_EQ(OpenSpec(&sub, "drum.zun"), 0);
    std::string expected = "Can't find drum.zun, trying " + (root / "doc" / "drum.zun").string() + "\n";
    EXPECT_EQ(log.Text(), expected);
    ASSERT_EQ(sub.Count(), 2);
    // The link named in the file is tied to the module read second.
    EXPECT_EQ(sub.At(0)->links[0].source, sub.At(1));
}

TEST_F(OpenSpecTest, ANameInTheWorkingFolderIsTakenFirst) {
    fs::copy_file(root / "doc" / "drum.zun", root / "work" / "drum.zun");
    LogCapture log;
    PatchSession editor(&host);
    editor.SetDocumentPath(documentPath);
    Patch sub(&editor);
    EXPECT_EQ(OpenSpec(&sub, "drum.zun"), 0);
    // The copy in the working folder opens at the first try, so nothing is logged.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(OpenSpecTest, ANameWithAFolderTriesNothingElse) {
    struct Case {
        const char* name;
    } cases[] = {{"sub\\drum.zun"}, {"sub/drum.zun"}};
    for (const Case& c : cases) {
        LogCapture log;
        PatchSession editor(&host);
        editor.SetDocumentPath(documentPath);
        Patch sub(&editor);
        // The oscillator is there to show that a failed open keeps what the patch already held.
        sub.AddModule(kOsc);
        EXPECT_EQ(OpenSpec(&sub, c.name), 1);
        EXPECT_EQ(log.Text(), "File error while opening a file: The file could not be located.\n");
        EXPECT_EQ(sub.Count(), 1);  // left untouched
    }
}

TEST_F(OpenSpecTest, NamesFromOtherSystemsUseEitherSeparator) {
    fs::create_directories(root / "work" / "kit");
    fs::copy_file(root / "doc" / "drum.zun", root / "work" / "kit" / "drum.zun");
    PatchSession editor(&host);
    editor.SetDocumentPath(documentPath);
    Patch sub(&editor);
    // The backslash is read as a separator, so this opens work/kit/drum.zun.
    EXPECT_EQ(OpenSpec(&sub, "kit\\drum.zun"), 0);
    EXPECT_EQ(sub.Count(), 2);
    // FolderOf keeps the trailing separator and gives an empty string for a bare name.
    EXPECT_EQ(FolderOf("C:\\music\\song.zun"), "C:\\music\\");
    EXPECT_EQ(FolderOf("song.zun"), "");
}

TEST_F(OpenSpecTest, NoDocumentMeansNoSecondTry) {
    LogCapture log;
    documentPath = "";
    PatchSession editor(&host);
    editor.SetDocumentPath(documentPath);
    Patch sub(&editor);
    // With no document path there is no folder for a second try, so the open fails.
    EXPECT_EQ(OpenSpec(&sub, "drum.zun"), 1);
    EXPECT_EQ(log.Text(), "File error while opening a file: The file could not be located.\n");
}

TEST_F(OpenSpecTest, WhichNamesAreLookedForNextToTheDocument) {
    // Patch files for folders: a bare name only. Scores and samples: every
    // relative name. An absolute name, or none, is never tried elsewhere.
    fs::create_directories(root / "doc" / "kit");
    fs::copy_file(root / "doc" / "drum.zun", root / "doc" / "kit" / "drum.zun");
    // doc ends in a separator, so a name can be appended to it directly.
    const std::string doc = (root / "doc").string() + "/";
    const std::string absent = (root / "nowhere" / "drum.zun").string();
    struct Case {
        std::string name;
        NextToDocument which;
        std::string path;  // what to open
        bool logged;       // the "Can't find" line
    } cases[] = {
        {"drum.zun", NextToDocument::BareNames, doc + "drum.zun", true},
        {"drum.zun", NextToDocument::RelativeNames, doc + "drum.zun", true},
        {"kit/drum.zun", NextToDocument::BareNames, "kit/drum.zun", false},
        {"kit/drum.zun", NextToDocument::RelativeNames, doc + "kit/drum.zun", true},
        {"kit\\drum.zun", NextToDocument::RelativeNames, doc + "kit/drum.zun", true},
        {absent, NextToDocument::RelativeNames, absent, false},
        {"", NextToDocument::RelativeNames, "", false},
    };
    PatchSession editor(&host);
    editor.SetDocumentPath(documentPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(FindFileToRead(c.name.c_str(), &editor, c.which), c.path);
        if (c.logged)
            EXPECT_EQ(log.Text(), "Can't find " + c.name + ", trying " + doc + c.name + "\n");
        else
            EXPECT_EQ(log.Text(), "");
    }
    // A name that opens where it is, is taken as it is.
    fs::copy_file(root / "doc" / "drum.zun", root / "work" / "drum.zun");
    LogCapture log;
    // The name already opens from the working folder, so it comes back unchanged and nothing is
    // logged.
    EXPECT_EQ(FindFileToRead("drum.zun", &editor, NextToDocument::BareNames), "drum.zun");
    EXPECT_EQ(log.Text(), "");
}
