// The drawing of an external reference is read from a file opened as references open theirs.

#include <kodb/database/core/database.h>

#include "formats/zsf/containers/drawing_file.h"
#include "operations/xrefs/xref_internal.h"

namespace kodb::xrefs {

Tarn::ErrorStatus readXrefDrawingFile(KoDbDatabase& database, const char16_t* fileName)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    kodb::zsf::ZsfFileInt* file = kodb::zsf::ZsfFileInt::openDemandLoadXref(fileName, status);
    // A file that others hold in a way that refuses the shared open is opened as any drawing is.
    if (!file && status == Tarn::eFileSharingViolation)
        return database.readZsfFile(fileName, KoDbDatabase::kOpenReadShareAll);
    if (!file)
        return status;
    status = database.readZsfFile(file);
    if (status != Tarn::eOk) {
        (void)file->closeFile();
        delete file;
    }
    return status;
}

} // namespace kodb::xrefs
