/*
 * Gives a POSIX file descriptor a small object, PlatformFile, whose calls return a cause code and
 * log nothing. On top of it sit the routines SuckFile, FSRead, FSWrite, GetEOF, SetFPos and
 * GetFPos, which turn a failure into one logged line plus a 1 or zeroed result. A failing system
 * call's errno is mapped by FileCauseFromErrno. ReportFileException then joins FileTaskText, found
 * by the routine's name, with FileCauseText for the cause. The routines take a file already opened
 * by the caller; only SuckFile opens and closes its own.
 */
#include "sound/file_access.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/runtime.h"

// Several errno values share one cause. Any value not listed, EINTR among them, becomes
// kFileGeneric.
int FileCauseFromErrno(int error) {
    switch (error) {
    case 0:
        return kFileNone;
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return kFileBadPath;
    case EMFILE:
    case ENFILE:
        return kFileTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kFileAccessDenied;
    case EBADF:
        return kFileInvalidFile;
    case ESPIPE:
        return kFileBadSeek;
    case EIO:
        return kFileHardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kFileDiskFull;
    default:
        return kFileGeneric;
    }
}

const char* FileCauseText(int cause) {
    // The texts are indexed by cause, so their order must follow the FileCause values: cause 13
    // gives "The disk is full.".
    static const char* const texts[] = {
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
    // A negative cause, or one past the fifteen texts, gets the fallback instead of reading
    // outside the table.
    if (cause < 0 || cause >= int(sizeof texts / sizeof texts[0])) return "<Unknown Exception>";
    return texts[cause];
}

const char* FileTaskText(const char* routine) {
    // What the program was doing, in the user's words, by the routine that
    // met the failure.
    static const struct {
        const char* routine;
        const char* task;
    } tasks[] = {
        {"OpenSpec", "opening a file"},       {"SuckFile", "reading a file"},
        {"OpenFile", "opening a sound file"}, {"FSRead", "reading a file"},
        {"FSWrite", "writing a file"},        {"GetEOF", "finding a file's length"},
        {"SetFPos", "moving within a file"},  {"GetFPos", "moving within a file"},
    };
    // A null routine, or a name not in the table, matches nothing and falls through to the general
    // task.
    for (const auto& t : tasks)
        if (routine && std::strcmp(routine, t.routine) == 0) return t.task;
    return "using a file";
}

void ReportFileException(const char* routine, int cause) {
    LogPrint("File error while %s: %s\n", FileTaskText(routine), FileCauseText(cause));
}

// --- PlatformFile ---

PlatformFile::~PlatformFile() { Close(); }

int PlatformFile::OpenForReading(const char* path) {
    // Closing first means a reopened object never keeps its earlier descriptor.
    Close();
    // A null path is a bad path, while an empty one is simply not found.
    if (!path || !path[0]) return path ? kFileNotFound : kFileBadPath;
    int handle = ::open(path, O_RDONLY | O_CLOEXEC);
    if (handle < 0) return FileCauseFromErrno(errno);
    // A folder opens on this system but is no file to read.
    struct stat info;
    // A failing fstat is also reported as access denied. The descriptor is closed, so the object
    // stays unopened.
    if (::fstat(handle, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(handle);
        return kFileAccessDenied;
    }
    fd = handle;
    return kFileNone;
}

int PlatformFile::CreateForWriting(const char* path) {
    Close();
    if (!path || !path[0]) return path ? kFileNotFound : kFileBadPath;
    int handle = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle < 0) return FileCauseFromErrno(errno);
    fd = handle;
    return kFileNone;
}

int PlatformFile::Close() {
    if (fd < 0) return kFileNone;
    int result = ::close(fd);
    fd = -1;
    // The descriptor is released even when close reports an error.
    return result == 0 ? kFileNone : FileCauseFromErrno(errno);
}

int PlatformFile::Read(void* buffer, int32_t n, int32_t* got) {
    *got = 0;
    if (fd < 0) return kFileInvalidFile;
    char* p = static_cast<char*>(buffer);
    int32_t done = 0;
    // read may return fewer bytes than asked, so this loops. An interrupted call is retried, and a
    // return of 0 is the end of the file, which leaves done short of n without a failure.
    while (done < n) {
        ssize_t r = ::read(fd, p + done, size_t(n - done));
        if (r < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return FileCauseFromErrno(errno);
        }
        if (r == 0) break;
        done += int32_t(r);
    }
    *got = done;
    return kFileNone;
}

int PlatformFile::Write(const void* buffer, int32_t n) {
    if (fd < 0) return kFileInvalidFile;
    const char* p = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < n) {
        // A write that takes no bytes is reported as disk full, since the loop could not advance
        // otherwise.
        ssize_t r = ::write(fd, p + done, size_t(n - done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return FileCauseFromErrno(errno);
        }
        if (r == 0) return kFileDiskFull;
        done += int32_t(r);
    }
    return kFileNone;
}

int PlatformFile::Seek(int64_t offset, int whence) {
    if (fd < 0) return kFileInvalidFile;
    // Any whence other than 0 or 1 seeks from the end. SetFPos filters its modes before calling
    // this.
    int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    if (::lseek(fd, off_t(offset), how) < 0) {
        // A position before the start is a bad seek, not a bad path.
        return errno == EINVAL ? kFileBadSeek : FileCauseFromErrno(errno);
    }
    return kFileNone;
}

int PlatformFile::Position(int64_t* position) {
    if (fd < 0) return kFileInvalidFile;
    off_t where = ::lseek(fd, 0, SEEK_CUR);
    if (where < 0) return errno == EINVAL ? kFileBadSeek : FileCauseFromErrno(errno);
    *position = int64_t(where);
    return kFileNone;
}

int PlatformFile::Length(int64_t* length) {
    if (fd < 0) return kFileInvalidFile;
    struct stat info;
    if (::fstat(fd, &info) != 0) return FileCauseFromErrno(errno);
    *length = int64_t(info.st_size);
    return kFileNone;
}

// Write hands each byte straight to the descriptor, so this only checks that a file is open.
int PlatformFile::Flush() { return fd < 0 ? kFileInvalidFile : kFileNone; }

// --- Routines ---

namespace {
// Positions and lengths are 32-bit byte counts in the callers.
int32_t Clamp32(int64_t value) {
    // A 5,000,000,000-byte file becomes INT32_MAX here rather than wrapping to a negative count.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}
}  // namespace

char* SuckFile(const char* path, int32_t* length) {
    // The length is cleared first, so every failure leaves it 0.
    if (length) *length = 0;
    PlatformFile file;
    int cause = file.OpenForReading(path);
    if (cause != kFileNone) {
        ReportFileException("SuckFile", cause);
        return nullptr;
    }
    int32_t size = 0;
    // A length that cannot be found leaves size 0, so the file is then read as empty.
    GetEOF(&file, &size);
    if (size < 0) size = 0;
    // One byte beyond the file's size is allocated. A failed allocation returns none without a log
    // line.
    char* block = static_cast<char*>(AllocPtr(size_t(size) + 1));
    if (!block) return nullptr;
    int32_t got = 0;
    cause = file.Read(block, size, &got);
    if (cause != kFileNone) ReportFileException("SuckFile", cause);
    // A failed read and a short one both leave got below size, so the block is freed and none
    // returned.
    if (got != size) {
        DisposePtr(block);
        return nullptr;
    }
    file.Close();
    if (length) *length = size;
    return block;
}

int FSRead(PlatformFile* file, int32_t* count, void* buffer) {
    // A negative count reads nothing and, since 0 of 0 were wanted, succeeds with *count 0.
    int32_t wanted = *count < 0 ? 0 : *count;
    int32_t got = 0;
    int cause = file->Read(buffer, wanted, &got);
    *count = got;
    if (cause != kFileNone) {
        ReportFileException("FSRead", cause);
        return 1;
    }
    // A short read returns 1 without a log line, and *count tells the caller how much arrived.
    return got == wanted ? 0 : 1;
}

int FSWrite(PlatformFile* file, int32_t count, const void* buffer) {
    // A count of 0 or less writes nothing and succeeds.
    if (count <= 0) return 0;
    int cause = file->Write(buffer, count);
    if (cause != kFileNone) {
        ReportFileException("FSWrite", cause);
        return 1;
    }
    return 0;
}

void GetEOF(PlatformFile* file, int32_t* length) {
    int64_t size = 0;
    int cause = file->Length(&size);
    if (cause != kFileNone) {
        ReportFileException("GetEOF", cause);
        return;
    }
    *length = Clamp32(size);
}

int SetFPos(PlatformFile* file, int mode, int32_t offset) {
    // Modes outside 0..2 return 0 without moving or logging.
    if (mode < 0 || mode > 2) return 0;
    int cause = file->Seek(offset, mode);
    if (cause != kFileNone) {
        ReportFileException("SetFPos", cause);
        return 1;
    }
    return 0;
}

void GetFPos(PlatformFile* file, int32_t* position) {
    int64_t where = 0;
    int cause = file->Position(&where);
    if (cause != kFileNone) {
        ReportFileException("GetFPos", cause);
        *position = 0;
        return;
    }
    *position = Clamp32(where);
}
