#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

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

    /// After a read of a drawing of an older release whose colours become named plot styles: every entity of the
    /// blocks that are neither external references nor depend on one takes the plot style of its colour. Nothing
    /// happens for a host without a document listener. A database of more than 10,000 objects shows a meter of
    /// its own for this. The first failure to open the block table, a block or make an iterator is answered.
    Tarn::ErrorStatus plotStylesFromColors();

protected:
    /// The records go into another database from here on: what was remembered of the first one is forgotten.
    void setDatabase(KoDbDatabase& database);

private:
    KoDbDatabase* mDatabase;
    KoDbHostApplicationProgressMeter* mMeter = nullptr;
    std::list<CachedLinetype> mLinetypes;
};

/// The entities of the drawing's blocks that are neither external references nor depend on one take the plot
/// styles of their colours, as `KoDbZtxInController::plotStylesFromColors` tells.
Tarn::ErrorStatus entityPlotStylesFromColors(KoDbDatabase& database);

/// The layers of a drawing of an older release (hidden ones too, but none that depends on an external reference)
/// take the plot styles of their colours, for a host with internal services.
void layerPlotStylesFromColors(KoDbDatabase& database);

} // namespace kodb::ztx
