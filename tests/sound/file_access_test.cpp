/*
 * Tests the file layer: the text for each cause code, the mapping from errno values to causes,
 * opening and creating files with PlatformFile, reading whole files with SuckFile, and the read,
 * write, seek and length routines on open and closed files. Failures are checked through the
 * logged message, which names an operation and then gives the cause text. A LogCapture in each
 * test collects those messages. Temporary folders hold the files the tests write, and allocation
 * counts confirm that every block is given back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/runtime.h"
#include "sound/file_access.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {
using soundtest::Bytes;
using soundtest::TempFolder;
using soundtest::WriteBytes;

// Causes 0 to 14 each have their own text, and any code outside that range, above or below, gets
// the same placeholder text.
TEST(FileCause, TextsByCode) {
    const char* expected[] = {
        "No error occurred.",
        "An unspecified error occurred.",
        "The file could not be located.",
        "All or part of the path is invalid.",
        "The permitted number of open files was exceeded.",
        "The file could not be accessed.",
        "There was an attempt to use an invalid file handle.",
        "The current working directory cannot be removed.",
        "There are no more directory entries.",
        "There was an error trying to set the file pointer.",
        "There was a hardware error.",
        "SHARE.EXE was not loaded, or a shared region was locked.",
        "There was an attempt to lock a region that was already locked.",
        "The disk is full.",
        "The end of file was reached.",
    };
    for (int cause = 0; cause <= 14; cause++) EXPECT_STREQ(FileCauseText(cause), expected[cause]) << cause;
    EXPECT_STREQ(FileCauseText(15), "<Unknown Exception>");
    EXPECT_STREQ(FileCauseText(-1), "<Unknown Exception>");
}

TEST(FileCause, ReportNamesTheRoutineAndTheCause) {
    LogCapture log;
    // The routine name becomes a phrase: "OpenSpec" gives "opening a file" and "FSRead" gives
    // "reading a file", followed by the cause text. An out-of-range cause is still reported, with
    // the placeholder text.
    ReportFileException("OpenSpec", 15);
    ReportFileException("FSRead", kFileDiskFull);
    EXPECT_EQ(log.Text(),
              "File error while opening a file: <Unknown Exception>\n"
              "File error while reading a file: The disk is full.\n");
}

// Several errno values fold into one cause. Path-shape errors (ENOTDIR, ENAMETOOLONG, EINVAL) all
// become a bad path. Permission-like errors, including EISDIR, become access denied. An errno with
// no specific mapping, such as EAGAIN, falls back to the generic cause.
TEST(FileCause, FromErrno) {
    struct Case {
        int error;
        int cause;
    } cases[] = {
        {0, kFileNone},
        {ENOENT, kFileNotFound},
        {ENOTDIR, kFileBadPath},
        {ENAMETOOLONG, kFileBadPath},
        {EINVAL, kFileBadPath},
        {EMFILE, kFileTooManyOpenFiles},
        {ENFILE, kFileTooManyOpenFiles},
        {EACCES, kFileAccessDenied},
        {EPERM, kFileAccessDenied},
        {EROFS, kFileAccessDenied},
        {EISDIR, kFileAccessDenied},
        {EBADF, kFileInvalidFile},
        {ESPIPE, kFileBadSeek},
        {EIO, kFileHardIO},
        {ENOSPC, kFileDiskFull},
        {EDQUOT, kFileDiskFull},
        {EAGAIN, kFileGeneric},
    };
    for (const Case& c : cases) EXPECT_EQ(FileCauseFromErrno(c.error), c.cause) << std::strerror(c.error);
}

TEST(PlatformFile, OpenFailuresCarryTheirCause) {
    TempFolder folder;
    WriteBytes(folder.File("plain"), Bytes{1, 2, 3});
    // A path running through a regular file fails as ENOTDIR, a bad path. A 5000-character name
    // goes past the name length limit. Opening the folder itself for reading is refused as access
    // denied.
    struct Case {
        std::string path;
        int cause;
    } cases[] = {
        {folder.File("missing.wav"), kFileNotFound},
        {folder.File("plain") + "/below", kFileBadPath},
        {folder.File(std::string(5000, 'x')), kFileBadPath},
        {folder.path.string(), kFileAccessDenied},
    };
    for (const Case& c : cases) {
        PlatformFile file;
        // Each failure comes back as a cause code, and the file must be left closed afterwards.
        EXPECT_EQ(file.OpenForReading(c.path.c_str()), c.cause) << c.path.substr(0, 80);
        EXPECT_FALSE(file.IsOpen());
    }
    PlatformFile file;
    // Creating a file inside a folder that does not exist gives not found rather than a bad path,
    // while a null path is a bad path.
    EXPECT_EQ(file.CreateForWriting(folder.File("missing_folder/out.wav").c_str()), kFileNotFound);
    EXPECT_EQ(file.OpenForReading(nullptr), kFileBadPath);
}

// SuckFile returns one allocated block holding the file's bytes followed by a NUL, so the block
// can be read as a C string. The reported length leaves out the NUL (5 here, not 6).
TEST(SuckFile, ReadsAWholeFileWithATrailingNul) {
    TempFolder folder;
    WriteBytes(folder.File("score.sco"), Bytes{'i', '1', ' ', '0', '\n'});
    int32_t before = liveAllocCount;
    int32_t length = -1;
    char* block = SuckFile(folder.File("score.sco").c_str(), &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 5);
    EXPECT_STREQ(block, "i1 0\n");
    // Exactly one tracked allocation stays live until the caller frees the block with DisposePtr.
    EXPECT_EQ(liveAllocCount, before + 1);
    DisposePtr(block);
    EXPECT_EQ(liveAllocCount, before);
}

// Even a zero-length file gives a non-null block, so a caller can always treat the result as a
// string.
TEST(SuckFile, EmptyFileGivesAOneByteBlockHoldingZero) {
    TempFolder folder;
    WriteBytes(folder.File("empty"), Bytes{});
    int32_t length = -1;
    char* block = SuckFile(folder.File("empty").c_str(), &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(block[0], 0);
    DisposePtr(block);
}

// On failure SuckFile logs the cause itself, returns null and leaves no block allocated behind.
TEST(SuckFile, MissingFileIsReportedAndGivesNone) {
    TempFolder folder;
    LogCapture log;
    int32_t before = liveAllocCount;
    EXPECT_EQ(SuckFile(folder.File("absent.sco").c_str()), nullptr);
    EXPECT_EQ(log.Text(), "File error while reading a file: The file could not be located.\n");
    EXPECT_EQ(liveAllocCount, before);
}

TEST(SuckFile, FolderIsReportedAsNotAccessible) {
    TempFolder folder;
    LogCapture log;
    EXPECT_EQ(SuckFile(folder.path.c_str()), nullptr);
    EXPECT_EQ(log.Text(), "File error while reading a file: The file could not be accessed.\n");
}

// Fixture that opens a ten-byte file holding 0 to 9, so each position and each byte read can be
// checked against its value.
class OpenTenBytes : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(folder.File("ten"), Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        ASSERT_EQ(file.OpenForReading(folder.File("ten").c_str()), kFileNone);
    }
    int32_t Position() {
        // Starts at -1, so a GetFPos that does not write the position shows up as -1.
        int32_t position = -1;
        GetFPos(&file, &position);
        return position;
    }
    TempFolder folder;
    PlatformFile file;
    LogCapture log;
};

// Mode 2 seeks from the end: 10 - 4 gives position 6, so a request for 8 bytes gets only bytes 6
// to 9. Count is lowered to 4 and the result is 1, yet a short read is not logged.
TEST_F(OpenTenBytes, ShortReadGivesOneWithoutAMessage) {
    ASSERT_EQ(SetFPos(&file, 2, -4), 0);
    uint8_t buffer[8] = {};
    int32_t count = 8;
    EXPECT_EQ(FSRead(&file, &count, buffer), 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(buffer[3], 9);
    EXPECT_EQ(log.Text(), "");
}

// A read that fills the whole request returns 0 and leaves count as it was asked.
TEST_F(OpenTenBytes, FullReadGivesZero) {
    uint8_t buffer[10] = {};
    int32_t count = 10;
    EXPECT_EQ(FSRead(&file, &count, buffer), 0);
    EXPECT_EQ(count, 10);
    int32_t length = 0;
    GetEOF(&file, &length);
    EXPECT_EQ(length, 10);
}

// Mode 0 is absolute, mode 1 counts from the current position (3 + 2 = 5), and mode 2 counts from
// the end (10 - 1 = 9). Any other mode returns success and leaves the position where it was.
TEST_F(OpenTenBytes, SetFPosModes) {
    EXPECT_EQ(SetFPos(&file, 0, 3), 0);
    EXPECT_EQ(Position(), 3);
    EXPECT_EQ(SetFPos(&file, 1, 2), 0);
    EXPECT_EQ(Position(), 5);
    EXPECT_EQ(SetFPos(&file, 2, -1), 0);
    EXPECT_EQ(Position(), 9);
    EXPECT_EQ(SetFPos(&file, 3, 1), 0) << "an unknown mode does nothing";
    EXPECT_EQ(Position(), 9);
    EXPECT_EQ(log.Text(), "");
}

// A target before byte 0 fails with 1 and logs the bad-seek cause.
TEST_F(OpenTenBytes, SeekBeforeTheStartIsABadSeek) {
    EXPECT_EQ(SetFPos(&file, 0, -1), 1);
    EXPECT_EQ(log.Text(), "File error while moving within a file: There was an error trying to set the file pointer.\n");
}

// The file is open only for reading, so the write fails with 1 and is reported with the
// invalid-handle cause, the same cause EBADF maps to.
TEST_F(OpenTenBytes, WritingAFileOpenForReadingIsReported) {
    EXPECT_EQ(FSWrite(&file, 2, "ab"), 1);
    EXPECT_EQ(log.Text(), "File error while writing a file: There was an attempt to use an invalid file handle.\n");
}

// On a file that was never opened, each routine logs the invalid-handle cause once. FSRead sets
// count to 0, GetEOF leaves the length alone, and GetFPos sets the position to 0. GetFPos is
// logged under the same "moving within a file" phrase as SetFPos, which is why that phrase appears
// twice.
TEST(FileRoutines, ClosedFileFailuresAreReportedWithTheirResults) {
    LogCapture log;
    PlatformFile file;
    uint8_t buffer[4];
    int32_t count = 4;
    EXPECT_EQ(FSRead(&file, &count, buffer), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(FSWrite(&file, 4, buffer), 1);
    int32_t length = 1234;
    GetEOF(&file, &length);
    EXPECT_EQ(length, 1234) << "GetEOF leaves the length unchanged";
    int32_t position = 1234;
    GetFPos(&file, &position);
    EXPECT_EQ(position, 0) << "GetFPos gives 0";
    EXPECT_EQ(SetFPos(&file, 0, 0), 1);
    const char* invalid = "There was an attempt to use an invalid file handle.\n";
    EXPECT_EQ(log.Text(), std::string("File error while reading a file: ") + invalid + "File error while writing a file: " +
                              invalid + "File error while finding a file's length: " + invalid + "File error while moving within a file: " +
                              invalid + "File error while moving within a file: " + invalid);
}

// A file created for writing can also be read back: after six bytes are written and the position
// is set to 2, a read of four bytes gives "cdef". Close must succeed before the bytes on disk are
// checked.
TEST(FileRoutines, CreateWriteAndReadBack) {
    TempFolder folder;
    PlatformFile file;
    ASSERT_EQ(file.CreateForWriting(folder.File("out").c_str()), kFileNone);
    EXPECT_EQ(FSWrite(&file, 6, "abcdef"), 0);
    EXPECT_EQ(SetFPos(&file, 0, 2), 0);
    char buffer[5] = {};
    int32_t count = 4;
    EXPECT_EQ(FSRead(&file, &count, buffer), 0);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(file.Close(), kFileNone);
    EXPECT_EQ(soundtest::ReadBytes(folder.File("out")), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
}

TEST(FileRoutines, FullDiskIsReported) {
    // /dev/full accepts the open but fails every write with ENOSPC, which maps to the disk-full
    // cause.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    LogCapture log;
    PlatformFile file;
    ASSERT_EQ(file.CreateForWriting("/dev/full"), kFileNone);
    EXPECT_EQ(FSWrite(&file, 3, "abc"), 1);
    EXPECT_EQ(log.Text(), "File error while writing a file: The disk is full.\n");
}

}  // namespace
