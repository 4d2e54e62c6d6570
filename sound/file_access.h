// The file access layer: one small file object over the POSIX calls, and the
// routines the sound files, the score reader and the patch-file opener use
// on it. Failures never escape as exceptions: the file object returns a
// cause code, and each routine logs one "File error while ..." line and
// returns its error result.
#pragma once
#include <cstdint>

// Why a file operation failed.
enum FileCause : int {
    kFileNone = 0,
    kFileGeneric = 1,
    kFileNotFound = 2,
    kFileBadPath = 3,
    kFileTooManyOpenFiles = 4,
    kFileAccessDenied = 5,
    kFileInvalidFile = 6,
    kFileRemoveCurrentDir = 7,
    kFileDirectoryFull = 8,
    kFileBadSeek = 9,
    kFileHardIO = 10,
    kFileSharingViolation = 11,
    kFileLockViolation = 12,
    kFileDiskFull = 13,
    kFileEndOfFile = 14,
};

// Maps a POSIX error number onto a cause code.
int FileCauseFromErrno(int error);
// The log text of a cause; "<Unknown Exception>" for codes it does not know.
const char* FileCauseText(int cause);
// Logs "File error while <what the routine was doing>: <cause text>".
void ReportFileException(const char* routine, int cause);
// What a routine of ReportFileException was doing, as the message says it
// ("reading a file" for SuckFile).
const char* FileTaskText(const char* routine);

// An open file, or none. Every operation returns kFileNone or the cause of
// its failure; nothing is logged here.
class PlatformFile {
public:
    PlatformFile() = default;
    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    // Opens an existing file for reading. A folder is refused with
    // kFileAccessDenied.
    int OpenForReading(const char* path);
    // Creates the file, or empties an existing one, for reading and writing.
    int CreateForWriting(const char* path);
    bool IsOpen() const { return fd >= 0; }
    // Closing a file that is not open does nothing.
    int Close();

    // Reads up to n bytes; *got is what was read. The end of the file is not
    // a failure: *got is then smaller than n.
    int Read(void* buffer, int32_t n, int32_t* got);
    int Write(const void* buffer, int32_t n);
    // whence: 0 from the start, 1 from the current position, 2 from the end.
    int Seek(int64_t offset, int whence);
    int Position(int64_t* position);
    int Length(int64_t* length);
    // Hands written data to the system. Writes are not buffered here, so
    // anything written is already visible to every reader of the file.
    int Flush();

private:
    int fd = -1;
};

// Reads a whole file into a zero-filled block one byte longer than the file,
// so text ends with a NUL. The caller releases it with DisposePtr. None when
// the file cannot be opened or read (logged). `length` (optional) receives
// the number of bytes of the file.
char* SuckFile(const char* path, int32_t* length = nullptr);

// Reads up to *count bytes; *count := bytes read. 0 when all were read, 1
// when fewer were (a short read is not logged) or on a failure (logged).
int FSRead(PlatformFile* file, int32_t* count, void* buffer);
// Writes count bytes. 0, or 1 on a failure (logged).
int FSWrite(PlatformFile* file, int32_t count, const void* buffer);
// *length := the file's length in bytes; unchanged on a failure (logged).
void GetEOF(PlatformFile* file, int32_t* length);
// mode 0 from the start, 1 from the current position, 2 from the end; other
// modes do nothing. 0, or 1 on a failure (logged).
int SetFPos(PlatformFile* file, int mode, int32_t offset);
// *position := the current position; 0 on a failure (logged).
void GetFPos(PlatformFile* file, int32_t* position);
