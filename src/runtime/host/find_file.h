#pragma once

#include "foundation/basics/held_exception.h"

#include <kodb/runtime/host/host_services.h>

namespace kodb {

/// Asks the host to find a file, as every caller in the library does. A search that throws while an operation that
/// must not stop halfway runs (a read, a save, a clone, an undo) is held for that operation and answers that there
/// is no such file, so that the operation finishes and the exception goes on at its end; outside such an operation
/// the exception goes on at once.
inline Tarn::ErrorStatus findHostFile(KoDbHostApplicationServices& host, char16_t* fullPath, std::int32_t bufferLength,
                                      const char16_t* fileName, KoDbDatabase* database = nullptr,
                                      KoDb::FindFileHint hint = KoDb::kDefaultFile)
{
    Tarn::ErrorStatus status = Tarn::eFileNotFound;
    bool answered = false;
    callHost([&] {
        status = host.findFile(fullPath, bufferLength, fileName, database, hint);
        answered = true;
    });
    if (!answered && fullPath && bufferLength > 0)
        fullPath[0] = 0;
    return answered ? status : Tarn::eFileNotFound;
}

} // namespace kodb
