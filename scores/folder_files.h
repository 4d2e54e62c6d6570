// The patch files a run's Folders have parsed. A Folder inside an instrument
// starts with every note; rather than read and parse its file each time, it
// takes a copy of the patch parsed the first time, as long as the file has
// not changed (the same modification time and size) and that first parse
// logged nothing (a file whose load logs lines is parsed again every time,
// so the log reads as it always has).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Patch;

// What identifies one state of a file: its modification time and its size.
struct FileStamp {
    int64_t modified = 0;  // nanoseconds, as the file system keeps it
    uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};
// The file's stamp now; false when it cannot be read (a missing file).
bool StampFile(const std::string& path, FileStamp* stamp);

class FolderFiles {
public:
    FolderFiles();
    ~FolderFiles();
    FolderFiles(const FolderFiles&) = delete;
    FolderFiles& operator=(const FolderFiles&) = delete;

    // The patch parsed from the file named `key` while it had `stamp`; none
    // when it was not kept or the file has changed since.
    const Patch* Find(const std::string& key, const FileStamp& stamp) const;
    // Keeps `parsed` for `key`; `bytes` is what the run's budget was
    // charged for it, given back by Clear. Answers the bytes charged for
    // the patch it replaces (an older state of the file), to be given back.
    uint64_t Keep(const std::string& key, const FileStamp& stamp, std::unique_ptr<Patch> parsed, uint64_t bytes);
    // Forgets every kept patch; answers the bytes they were charged.
    uint64_t Clear();
    // How many files were parsed and kept (for tests).
    int64_t Kept() const { return kept; }

private:
    struct Entry {
        std::string key;
        FileStamp stamp;
        std::unique_ptr<Patch> parsed;
        uint64_t bytes = 0;
    };
    std::vector<Entry> entries;
    int64_t kept = 0;
};

// A copy of a whole parsed patch, module for module in the same order, its
// links bound as in the original; nothing is compiled again.
std::unique_ptr<Patch> CopyWholePatch(const Patch& parsed);
