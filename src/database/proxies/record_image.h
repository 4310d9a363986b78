#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/filers/binary/memory_filer.h"

class KoDbDatabase;
class KoDbObject;

namespace kodb::proxies {

/// An object's fields as a drawing's record holds them (data, string block, handle stream), kept in memory so that
/// an object of another class can read them: a proxy from the object whose module goes, the real object from its
/// proxy when the module comes back.
class RecordImage
{
public:
    RecordImage(KoDbDatabase* database, KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);

    /// Files the object's fields into the image.
    Tarn::ErrorStatus write(const KoDbObject& object);
    /// Reads the image into an object, which must end its fields where the image's end. The object reads on the
    /// stub of `holder` (the object it is to replace), as a record of the drawing would be read; the holder has
    /// its stub back afterwards.
    Tarn::ErrorStatus read(KoDbObject& object, KoDbObject& holder);

private:
    Tarn::ErrorStatus readFields(KoDbObject& object);

    class Writer : public KoDbMemoryZsfFiler
    {
    public:
        using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
        Tarn::ErrorStatus writeRecordedReferences();
    };

    KoDbDatabase* mDatabase;
    KoDb::KoDbZsfVersion mVersion;
    KoDb::MaintenanceReleaseVersion mMaintenance;
    KoDbMemoryBuffer mBits;
    std::uint32_t mDataEnd = 0;
};

} // namespace kodb::proxies
