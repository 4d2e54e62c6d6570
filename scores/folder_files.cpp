/*
 * Caches parsed patches by file key together with the stamp they were parsed under. A caller
 * stamps the file, asks Find, and on a miss hands a fresh parse to Keep; the bytes that Keep and
 * Clear answer are for the caller to give back to its budget.
 */
#include "scores/folder_files.h"

#include <sys/stat.h>

#include "engine/patch.h"

bool StampFile(const std::string& path, FileStamp* stamp) {
    struct stat info;
    // Directories and other non-regular files count as unreadable.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // A time of 3 s and 500 ns gives 3000000500.
    stamp->modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp->size = uint64_t(info.st_size);
    return true;
}

FolderFiles::FolderFiles() = default;

FolderFiles::~FolderFiles() = default;

const Patch* FolderFiles::Find(const std::string& key, const FileStamp& stamp) const {
    // Keys are unique, so the first match decides: a stale stamp answers none rather than
    // searching further.
    for (const Entry& e : entries)
        if (e.key == key) return e.stamp == stamp ? e.parsed.get() : nullptr;
    return nullptr;
}

uint64_t FolderFiles::Keep(const std::string& key, const FileStamp& stamp, std::unique_ptr<Patch> parsed,
                           uint64_t bytes) {
    kept += 1;
    for (Entry& e : entries) {
        if (e.key != key) continue;
        const uint64_t replaced = e.bytes;
        // Replaced in place, so the old patch is freed here.
        e = Entry{key, stamp, std::move(parsed), bytes};
        return replaced;
    }
    entries.push_back(Entry{key, stamp, std::move(parsed), bytes});
    return 0;
}

uint64_t FolderFiles::Clear() {
    uint64_t bytes = 0;
    for (const Entry& e : entries) bytes += e.bytes;
    entries.clear();
    return bytes;
}

std::unique_ptr<Patch> CopyWholePatch(const Patch& parsed) {
    std::vector<SynthModule*> all;
    for (int i = 0; i < parsed.Count(); i++) all.push_back(parsed.At(i));
    // CloneForNote copies the modules it is given in their order and binds
    // their links by name, which a loaded patch holds unique.
    std::unique_ptr<Patch> copy(const_cast<Patch&>(parsed).CloneForNote(all));
    // Copied onto the copy explicitly.
    copy->duration = parsed.duration;
    copy->sampleRate = parsed.sampleRate;
    return copy;
}
