// The solid modeler's files, through the library's file layer.

#include "entities/modeler_base/modeler_files.h"

#include <kodb/platform/files/file.h>

#include <memory>
#include <new>
#include <string_view>

namespace kodb {

// Gives the solid modeler a table of five plain functions through which its file access reaches
// platform::File. A successful open hands out a heap-allocated ModelerFile, which the other
// routines take as their handle until closeForModeler deletes it. System errors are reduced to
// eFileSystemErr, or to null from an open.
struct ModelerFile
{
    platform::File file;
};

namespace {

using platform::SystemError;

ModelerFile* openForModeler(const char16_t* path, std::int32_t forWriting)
{
    if (!path || !*path)
        return nullptr;
    // Held until it is handed out: an open that runs out of memory frees it again.
    std::unique_ptr<ModelerFile> opened(new (std::nothrow) ModelerFile);
    if (!opened)
        return nullptr;
    // Writing replaces an existing file and shares it with nobody; reading needs an existing file
    // and lets others read too.
    const SystemError error = forWriting
                                  ? opened->file.open(path, platform::FileAccess::write, platform::FileShare::none,
                                                      platform::FileDisposition::createAlways)
                                  : opened->file.open(path, platform::FileAccess::read, platform::FileShare::read,
                                                      platform::FileDisposition::openExisting);
    if (error != SystemError::success)
        return nullptr;
    return opened.release();
}

Tarn::ErrorStatus readForModeler(ModelerFile* file, void* bytes, std::uint32_t count, std::uint32_t* got)
{
    // A null buffer is accepted only with a count of zero.
    if (!file || !got || (!bytes && count))
        return Tarn::eInvalidInput;
    std::size_t moved = 0;
    const SystemError error = file->file.read(bytes, count, moved);
    *got = static_cast<std::uint32_t>(moved);
    // A short read is no failure: 100 bytes moved of 4096 asked for gives eOk with *got at 100.
    return error == SystemError::success ? Tarn::eOk : Tarn::eFileSystemErr;
}

Tarn::ErrorStatus writeForModeler(ModelerFile* file, const void* bytes, std::uint32_t count)
{
    if (!file || (!bytes && count))
        return Tarn::eInvalidInput;
    std::size_t moved = 0;
    const SystemError error = file->file.write(bytes, count, moved);
    // Unlike a read, a write that moves fewer bytes than asked fails even without a system error.
    return error == SystemError::success && moved == count ? Tarn::eOk : Tarn::eFileSystemErr;
}

Tarn::ErrorStatus flushForModeler(ModelerFile* file)
{
    if (!file)
        return Tarn::eInvalidInput;
    return file->file.flush() == SystemError::success ? Tarn::eOk : Tarn::eFileSystemErr;
}

Tarn::ErrorStatus closeForModeler(ModelerFile* file)
{
    if (!file)
        return Tarn::eInvalidInput;
    const SystemError error = file->file.close();
    // The handle is gone even when closing failed, so it must not be used or closed again.
    delete file;
    return error == SystemError::success ? Tarn::eOk : Tarn::eFileSystemErr;
}

// Filled by position, so the order must follow the members of ModelerFileRoutines.
constexpr ModelerFileRoutines kRoutines{&openForModeler, &readForModeler, &writeForModeler, &flushForModeler,
                                        &closeForModeler};

} // namespace

const ModelerFileRoutines& modelerFileRoutines()
{
    return kRoutines;
}

} // namespace kodb
