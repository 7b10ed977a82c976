// A scratch folder and a plain file write for the fuzz targets that read files from disk.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zrv::fuzz {

// A fresh temporary folder, removed when the target ends.
struct Scratch {
    std::string dir;
    explicit Scratch(const std::string& name) {
        std::string tmpl = "/tmp/zrv-fuzz-" + name + "-XXXXXX";
        dir = mkdtemp(tmpl.data()) ? tmpl : ".";
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A plain write: the input needs no crash safety, and an fsync per input
// would halve the fuzzing rate.
inline bool PutFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace zrv::fuzz
