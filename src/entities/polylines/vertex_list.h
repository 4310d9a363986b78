#pragma once

#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "blocks/records/complex_header.h"

#include <vector>

namespace kodb::polylines {

/// One entry of a vertex list, erased ones too, as the fits reuse them: in a database by id, outside one by
/// object.
struct Entry
{
    KoDbObjectId id;
    KoDbEntity* held = nullptr;
    bool erased = false;
};

/// Every entry of the header's list in order.
std::vector<Entry> entriesOf(KoDbImpComplexHeader& header);

/// A vertex opened for write, on a locked layer too, for the time of a change (or the object itself outside a
/// database); closed again when it ends.
template <typename Vertex>
class WritableVertex
{
public:
    WritableVertex(const Entry& entry, bool openErased)
    {
        if (entry.held) {
            mVertex = Vertex::cast(entry.held);
            return;
        }
        KoDbObject* object = nullptr;
        mStatus = kodbOpenObjectOnLockedLayerForWrite(object, entry.id, Vertex::desc(), openErased);
        if (mStatus == Tarn::eOk) {
            mVertex = Vertex::cast(object);
            mOpened = true;
        }
    }
    ~WritableVertex()
    {
        if (mOpened && mVertex->close() != Tarn::eOk)
            KODB_FATAL(u"a changed vertex could not be closed");
    }
    WritableVertex(const WritableVertex&) = delete;
    WritableVertex& operator=(const WritableVertex&) = delete;

    Vertex* operator->() const { return mVertex; }
    Vertex* get() const { return mVertex; }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    Vertex* mVertex = nullptr;
    bool mOpened = false;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

} // namespace kodb::polylines
