// Helpers shared by the sound tests: a private temporary folder per test,
// whole-file byte access, byte-order readers and running sox.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace soundtest {

using Bytes = std::vector<uint8_t>;

// A folder of its own for the running test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string("zun_") + (info ? info->test_suite_name() : "test") + "_" +
                           (info ? info->name() : "case") + "_" + std::to_string(::getpid());
        for (char& c : leaf)
            if (c == '/') c = '_';
        path = std::filesystem::temp_directory_path() / leaf;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& leaf) const { return (path / leaf).string(); }

    std::filesystem::path path;
};

inline Bytes ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& file, const Bytes& bytes) {
    // A fresh file rather than a truncated one: truncating and rewriting
    // makes ext4 push the data to disk on close, which slows loops of
    // rewrites to a crawl.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t LE32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint32_t LE16(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
inline uint32_t BE32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}
inline uint32_t BE16(const Bytes& b, size_t at) { return uint32_t(b[at]) << 8 | uint32_t(b[at + 1]); }
inline void SetBE32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = uint8_t(v >> (24 - 8 * k));
}
inline void SetLE32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = uint8_t(v >> (8 * k));
}

// A sample sequence that reaches both ends of the scale and changes both
// bytes of every sample, so a swapped or shifted byte shows.
inline int16_t Pattern(int32_t i) { return int16_t((int64_t(i) * 7919) % 65535 - 32767); }

// Runs a shell command; its standard output, and its exit status in *status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    int rc = ::pclose(pipe);
    if (status) *status = rc;
    return output;
}

inline bool SoxAvailable() {
    int status = 0;
    RunCommand("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1", &status);
    return status == 0;
}

}  // namespace soundtest
