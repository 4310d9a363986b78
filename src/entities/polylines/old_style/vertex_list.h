#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"

#include <functional>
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

/// Makes a header's vertices copies of another's, in order: its own vertices are reused (brought back when erased),
/// new ones appended through `append` when the source has more, and the surplus erased (in a database) or removed
/// and deleted. The status of a failed open or append.
template <typename Vertex, typename Append>
Tarn::ErrorStatus copyVertices(KoDbImpComplexHeader& own, const KoDbImpComplexHeader& source, Append append)
{
    std::vector<Entry> entries = entriesOf(own);
    std::size_t next = 0;
    std::vector<Vertex*> made;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked = forEachVertex(source, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
        const auto* from = Vertex::cast(&entity);
        if (!from)
            return true;
        if (next < entries.size()) {
            WritableVertex<Vertex> reused(entries[next++], true);
            if (!reused.get()) {
                failure = reused.status();
                return false;
            }
            if (reused->isErased())
                (void)reused->erase(false);
            failure = reused->copyFrom(from);
            return failure == Tarn::eOk;
        }
        auto* vertex = new Vertex;
        (void)vertex->copyFrom(from);
        made.push_back(vertex);
        return true;
    });
    if (walked != Tarn::eOk || failure != Tarn::eOk) {
        for (Vertex* vertex : made)
            delete vertex;
        return walked != Tarn::eOk ? walked : failure;
    }
    for (std::size_t i = 0; i < made.size(); ++i)
        if (const Tarn::ErrorStatus appended = append(made[i]); appended != Tarn::eOk) {
            for (std::size_t j = i; j < made.size(); ++j)
                delete made[j];
            return appended;
        }
    for (std::size_t i = next; i < entries.size(); ++i) {
        if (entries[i].held) {
            (void)own.removeSubEntity(entries[i].held);
            delete entries[i].held;
            continue;
        }
        WritableVertex<Vertex> surplus(entries[i], true);
        if (surplus.get() && !surplus->isErased())
            (void)surplus->erase(true);
    }
    return Tarn::eOk;
}

/// Places the vertices that a fit generates after the first live vertex of the list: the erased ones that an
/// earlier fit left there come back in place, in order, and new ones made by `make` follow them. `fill` gives the
/// vertex of each index its values. The status of a failed open or insertion.
template <typename Vertex, typename Make, typename Fill>
Tarn::ErrorStatus placeGenerated(KoDbImpComplexHeader& header, std::size_t count, Make make, Fill fill)
{
    std::vector<Entry> entries = entriesOf(header);
    std::size_t next = 0;
    while (next < entries.size() && entries[next].erased)
        ++next;
    Entry anchor = next < entries.size() ? entries[next] : Entry{};
    ++next;
    bool reusing = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (reusing && next < entries.size() && entries[next].erased && !entries[next].held) {
            WritableVertex<Vertex> reused(entries[next], true);
            if (!reused.get())
                return reused.status();
            (void)reused->erase(false);
            fill(*reused.get(), i);
            anchor = entries[next++];
            continue;
        }
        reusing = false;
        Vertex* made = make();
        fill(*made, i);
        Tarn::ErrorStatus inserted = Tarn::eOk;
        if (anchor.held) {
            inserted = header.insertSubEntityAfter(anchor.held, made);
            anchor = Entry{KoDbObjectId::kNull, made, false};
        } else {
            KoDbStub* madeStub = nullptr;
            inserted = static_cast<KoDbPolylineSpace&>(header.subEntities())
                           .insertKoDbEntity(&madeStub, anchor.id.stub(), made);
            if (inserted == Tarn::eOk) {
                anchor = Entry{KoDbObjectId(madeStub), nullptr, false};
                if (made->close() != Tarn::eOk)
                    KODB_FATAL(u"a generated vertex could not be closed");
            }
        }
        if (inserted != Tarn::eOk) {
            delete made;
            return inserted;
        }
    }
    return Tarn::eOk;
}

/// Visits the vertices of a header; declared with the header's walk.
Tarn::ErrorStatus forEachVertex(const KoDbImpComplexHeader& header, KoDb::OpenMode mode,
                                const std::function<bool(KoDbEntity& vertex, KoDbObjectId id)>& visit, bool backward);

/// Moves the extended data of a header's sequence end with the header; a sequence end that cannot be opened for
/// write is left as it is. Declared with the header's walk.
void transformSequenceEndXData(KoDbImpComplexHeader& header, const KoGeMatrix3d& transform);

} // namespace kodb::polylines
