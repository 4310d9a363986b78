#pragma once

// What the library gave the modeler when it loaded it: its routines for messages, fatal errors, the user's break,
// the temporary file, the bytes of a filer, the records of entity lists and files, and the flags it sets while the
// modeler works.

#include <kodb/foundation/basics/error_status.h>

#include "entities/modeler_base/modeler_files.h"

#include <cstdint>

class Darray;
class KoDbDatabase;
class KoDbZsfFiler;

namespace modeler {

struct LibraryRoutines
{
    std::int32_t (*print)(const char16_t* format, ...) = nullptr;
    void (*fail)(const char16_t* format, ...) = nullptr;
    std::int32_t (*userBreak)() = nullptr;
    void* (*temporaryFile)() = nullptr;
    Tarn::ErrorStatus (*write)(KoDbZsfFiler* filer, const void* bytes, std::uint32_t count) = nullptr;
    Tarn::ErrorStatus (*read)(KoDbZsfFiler* filer, void* bytes, std::uint32_t count) = nullptr;
    /// The library's writer and reader of a whole record of entities, for a list nested in a filer.
    Tarn::ErrorStatus (*saveList)(KoDbZsfFiler* filer, Darray& entities, KoDbDatabase* database) = nullptr;
    Tarn::ErrorStatus (*restoreList)(KoDbZsfFiler* filer, Darray& entities) = nullptr;
    std::int32_t* shuttingDown = nullptr;
    std::int32_t* interrupted = nullptr;
    const kodb::ModelerFileRoutines* files = nullptr;
};

LibraryRoutines& library();

/// True when the library asked the modeler to stop what it is doing.
bool stopRequested();

/// True when the user broke in while mouse interrupts are on: the notification function, when one is set, hears
/// of it (kind 12) and the operation that asked stops with eUserBreak.
bool userBrokeIn();

/// Whether operations merge the faces that come to lie in one surface (the "merge" option; on unless set off).
bool mergesFaces();

/// The version of the stored form that the next save writes, as the library chose it.
std::int32_t saveVersion();

} // namespace modeler
