#include "files.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace modeler {
namespace {

// The most that one call of the routines moves: their counts are 32 bits wide.
constexpr std::size_t kPiece = std::size_t{1} << 20;

} // namespace

bool writeWholeFile(const char16_t* path, std::string_view bytes, bool toDevice)
{
    const kodb::ModelerFileRoutines* files = library().files;
    kodb::ModelerFile* file = files && path ? files->open(path, 1) : nullptr;
    if (!file)
        return false;
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size(); at += kPiece) {
        const std::size_t count = std::min(kPiece, bytes.size() - at);
        written = files->write(file, bytes.data() + at, static_cast<std::uint32_t>(count)) == Tarn::eOk;
    }
    if (written && toDevice)
        written = files->flush(file) == Tarn::eOk;
    // The file is closed whatever happened before; a close that fails loses what the system held back.
    const bool closed = files->close(file) == Tarn::eOk;
    return written && closed;
}

bool readWholeFile(const char16_t* path, std::string& bytes)
{
    bytes.clear();
    const kodb::ModelerFileRoutines* files = library().files;
    kodb::ModelerFile* file = files && path ? files->open(path, 0) : nullptr;
    if (!file)
        return false;
    std::array<char, 65536> buffer{};
    bool read = true;
    for (;;) {
        std::uint32_t got = 0;
        if (files->read(file, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got) != Tarn::eOk) {
            read = false;
            break;
        }
        bytes.append(buffer.data(), got);
        if (got < buffer.size())
            break;
    }
    (void)files->close(file);
    return read;
}

} // namespace modeler
