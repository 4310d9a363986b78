#include "files.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace modeler {
namespace {

// The most that one call of the routines moves: their counts are 32 bits wide.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// An open file, closed however its use ends: a shortage thrown part-way leaves no file open behind.
class OpenFile
{
public:
    OpenFile(const kodb::ModelerFileRoutines* files, kodb::ModelerFile* file) : mFiles(files), mFile(file) {}
    ~OpenFile()
    {
        if (mFile)
            (void)mFiles->close(mFile);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    kodb::ModelerFile* get() const { return mFile; }
    /// Closes the file now; whether the close succeeded.
    bool close() { return mFiles->close(std::exchange(mFile, nullptr)) == Tarn::eOk; }

private:
    const kodb::ModelerFileRoutines* mFiles;
    kodb::ModelerFile* mFile;
};

} // namespace

bool writeWholeFile(const char16_t* path, std::string_view bytes, bool toDevice)
{
    const kodb::ModelerFileRoutines* files = library().files;
    OpenFile file(files, files && path ? files->open(path, 1) : nullptr);
    if (!file.get())
        return false;
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size(); at += kPiece) {
        const std::size_t count = std::min(kPiece, bytes.size() - at);
        written = files->write(file.get(), bytes.data() + at, static_cast<std::uint32_t>(count)) == Tarn::eOk;
    }
    if (written && toDevice)
        written = files->flush(file.get()) == Tarn::eOk;
    // The file is closed whatever happened before; a close that fails loses what the system held back.
    const bool closed = file.close();
    return written && closed;
}

bool readWholeFile(const char16_t* path, std::string& bytes)
{
    bytes.clear();
    const kodb::ModelerFileRoutines* files = library().files;
    OpenFile file(files, files && path ? files->open(path, 0) : nullptr);
    if (!file.get())
        return false;
    std::array<char, 65536> buffer{};
    bool read = true;
    for (;;) {
        std::uint32_t got = 0;
        if (files->read(file.get(), buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got) != Tarn::eOk) {
            read = false;
            break;
        }
        bytes.append(buffer.data(), got);
        if (got < buffer.size())
            break;
    }
    (void)file.close();
    return read;
}

} // namespace modeler
