#pragma once

#include <kodb/database/ids/object_id.h>

#include <list>
#include <string>

class KoDbDatabase;
class KoDbHostApplicationProgressMeter;

namespace kodb::ztx {

/// What every reader of exchange files keeps while it reads: the database the records go into, the progress meter
/// of the read, and the linetypes that entities named so far.
class KoDbZtxInController
{
public:
    explicit KoDbZtxInController(KoDbDatabase& database) : mDatabase(&database) {}
    virtual ~KoDbZtxInController() = default;
    KoDbZtxInController(const KoDbZtxInController&) = delete;
    KoDbZtxInController& operator=(const KoDbZtxInController&) = delete;

    KoDbDatabase& database() const { return *mDatabase; }
    /// The meter that the read steps; not owned.
    void setMeter(KoDbHostApplicationProgressMeter* meter) { mMeter = meter; }
    KoDbHostApplicationProgressMeter* meter() const { return mMeter; }

    /// A linetype that the database knows by the name, remembered with the most recent first. Names are compared
    /// as they stand (two spellings of one linetype are two entries); a name the database does not know is not
    /// remembered, and is asked of it again next time. Null for none.
    struct CachedLinetype
    {
        std::u16string name;
        KoDbObjectId id;
    };
    const CachedLinetype* cachedLinetype(const char16_t* name);
    /// The id of cachedLinetype, or the null id.
    KoDbObjectId lookupLinetype(const char16_t* name);

protected:
    /// The records go into another database from here on: what was remembered of the first one is forgotten.
    void setDatabase(KoDbDatabase& database);

private:
    KoDbDatabase* mDatabase;
    KoDbHostApplicationProgressMeter* mMeter = nullptr;
    std::list<CachedLinetype> mLinetypes;
};

} // namespace kodb::ztx
