// Feeds any bytes to the reader of drawings of release 12 and older, as a drawing to read and as one to recover.
// A drawing that reads must draw, audit, rebuild its dimensions, explode and save again in the newest version. The
// recover runs under a host that offers its internal services, which the old reader's repairs ask for.

#include <kodb/database/core/database.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/internal_services.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class RecoveringHost : public kodbfuzz::FuzzHost
{
public:
    TarnInternalServices* tarnInternalServices() override { return &mInternal; }

private:
    TarnInternalServices mInternal;
};

void recover(const std::u16string& input)
{
    KoDbHostApplicationServices* before = kodbHostApplicationServices();
    RecoveringHost host;
    if (kodbSetHostApplicationServices(&host) != Tarn::eOk)
        return;
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        KoZsfFileHandle* file = KoZsfFileHandle::open(input.c_str(), KoZsfFileHandle::kOpenRejected, &status);
        KoDbAuditInfo info;
        KoDbDatabase* recovered = nullptr;
        if (file && kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr) != 0)
            delete file;
        std::unique_ptr<KoDbDatabase> database(recovered);
        if (database) {
            kodbfuzz::drawAndAudit(*database);
            (void)database->saveAs(kodbfuzz::outputPath("recovered.zsf").c_str(), true, KoDb::kZsfCurrent);
        }
    }
    (void)kodbSetHostApplicationServices(before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.zsf", data, size);
    {
        KoDbDatabase database(false, true);
        if (database.readZsfFile(input.c_str(), KoDbDatabase::kOpenReadShareAll) == Tarn::eOk) {
            kodbfuzz::drawAndAudit(database);
            kodbfuzz::rebuildExplodeAndEvaluate(database);
            (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
        }
    }
    recover(input);
    return 0;
}
