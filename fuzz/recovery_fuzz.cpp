// Feeds any bytes to the recover of a damaged drawing. A recovered drawing must survive a fixing audit, the rebuild
// of its dimensions, explode and the evaluation of its fields, and save again in the newest version.

#include <kodb/database/core/database.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/operations/audit/audit_info.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.zsf", data, size);
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(input.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    if (!file)
        return 0;
    KoDbAuditInfo info;
    KoDbDatabase* recovered = nullptr;
    if (kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr) != 0) {
        delete file;
        return 0;
    }
    std::unique_ptr<KoDbDatabase> database(recovered);
    KoDbAuditInfo audit;
    (void)kodbAuditDatabase(database.get(), &audit, true);
    kodbfuzz::rebuildExplodeAndEvaluate(*database);
    (void)database->saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    return 0;
}
