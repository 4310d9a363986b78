// The drawing of an external reference is read from a file opened as references open theirs.

#include <kodb/database/core/database.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "formats/zsf/containers/drawing_file.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_internal.h"

namespace kodb::xrefs {

KoZsfFileHandle* openXrefDrawingFile(const char16_t* fileName, const char16_t* reportedName, Tarn::ErrorStatus& status)
{
    status = Tarn::eOk;
    kodb::zsf::ZsfFileInt* file = kodb::zsf::ZsfFileInt::openDemandLoadXref(fileName, status);
    // A file that others hold in a way that refuses the shared open is opened as any drawing is.
    if (!file && status == Tarn::eFileSharingViolation)
        file = kodb::zsf::ZsfFileInt::open(fileName, true, status);
    if (file && reportedName && reportedName[0])
        file->renamedTo(reportedName);
    return file;
}

bool xrefDrawingVersion(const KoZsfFileHandle* handle, KoDb::KoDbZsfVersion& version)
{
    std::int32_t maintenance = 0;
    return handle && handle->getVersion(version, maintenance) == Tarn::eOk;
}

Tarn::ErrorStatus readXrefDrawingFrom(KoDbDatabase& database, KoZsfFileHandle*& handle)
{
    if (!handle)
        return Tarn::eNullPtr;
    // A drawing that needs recovery is not referenced as it stands.
    const Tarn::ErrorStatus status = handle->needsRecovery() ? Tarn::eZsfNeedsRecovery : database.readZsfFile(handle);
    if (status != Tarn::eOk) {
        auto* file = static_cast<kodb::zsf::ZsfFileInt*>(handle);
        (void)file->closeFile();
        delete file;
    }
    handle = nullptr;
    return status;
}

} // namespace kodb::xrefs

namespace {

// Hands a message to the host's message function.
void report(KoDbHostMessageFunction print, const std::u16string& line)
{
    print(u"%s", line.c_str());
}

} // namespace

bool probeDrawingFile(const void* caller, const char16_t* path, Tarn::ErrorStatus& status)
{
    (void)caller;
    if (!path)
        return false;
    KoZsfFileHandle* handle = KoZsfFileHandle::open(path, 0, &status);
    if (handle) {
        (void)KoZsfFileHandle::close(handle);
        return true;
    }
    const auto print = reinterpret_cast<KoDbHostMessageFunction>(kodbHostCallback(46));
    if (!print)
        return true;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The product text that the library's other release messages name.
    const std::u16string product = host && host->product() ? host->product() : u"";
    using kodb::xrefs::formatMessage;
    switch (status) {
    case Tarn::eUnsupportedFileFormat:
    case Tarn::eObsoleteFileFormat: {
        report(print, formatMessage(kodb::messageText(kodb::msg::xrefReadFailed), path));
        KoString line;
        line.format(kodb::messageText(kodb::msg::xrefLaterRelease), 21, product.c_str());
        report(print, line.kwszPtr());
        break;
    }
    case Tarn::eNotImplementedYet:
        report(print, formatMessage(kodb::messageText(kodb::msg::xrefCannotOpen), path));
        report(print, formatMessage(kodb::messageText(kodb::msg::xrefNeedsNewerProduct), product));
        break;
    case Tarn::eBadZsfHeader: report(print, formatMessage(kodb::messageText(kodb::msg::xrefNotInserted), path)); break;
    case Tarn::eFileAccessErr:
        report(print, formatMessage(kodb::messageText(kodb::msg::xrefReadFailed), path));
        report(print, kodb::messageText(kodb::msg::xrefCheckAccess));
        break;
    default: report(print, formatMessage(kodb::messageText(kodb::msg::xrefCannotOpen), path)); break;
    }
    return false;
}

Tarn::ErrorStatus kodbFlushXrefFileBuffers(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus first = Tarn::eOk;
    for (KoDbDatabase* xref = KoDbImpDatabase::of(database)->xDbs(); xref; xref = KoDbImpDatabase::of(xref)->xDbs())
        if (KoZsfFileHandle* file = KoDbImpDatabase::of(xref)->inputFiler())
            if (const Tarn::ErrorStatus status = file->flushBuffers(); status != Tarn::eOk && first == Tarn::eOk)
                first = status;
    return first;
}
