#pragma once

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoDbImpLayerFilter;
class KoDbLayerTable;
class KoDbImpLayerIndex;

/// The entities of a block grouped by layer: one slot per layer, holding the layer's name and an id buffer of
/// the entities on it. The buffers belong to the database. Layer names compare without case.
class KODB_API KoDbLayerIndex : public KoDbIndex
{
    KORX_DECLARE_MEMBERS(KoDbLayerIndex);

public:
    KoDbLayerIndex();
    ~KoDbLayerIndex() override;

    /// A walk over the entities on the layers that a layer filter names; null for any other filter.
    KoDbFilteredBlockIterator* newIterator(const KoDbFilter* filter) const override;
    /// eWrongObjectType when no record owns the index, eNoDatabase outside a database.
    Tarn::ErrorStatus rebuildFull() override;
    /// Moves the entries of changed entities between the layers' buffers; layers that are gone give their
    /// buffers to new ones.
    Tarn::ErrorStatus rebuildModified(KoDbBlockChangeIterator& changes) override;
    /// Makes one slot per layer of the table, in the table's order and hidden layers too, and puts each entity of
    /// the record into the buffer of its layer's slot. A slot keeps the buffer it had at its place, emptied; new
    /// slots get new buffers in the record's database, and the buffers of slots past the last layer are erased.
    /// The index must be open for write. eWrongDatabase for a null table or record, or the two in different
    /// databases; eEndOfObject for an entity whose layer is not in the table; the status of a layer that does
    /// not open or of a buffer that cannot be added.
    Tarn::ErrorStatus compute(const KoDbLayerTable* layerTable, const KoDbBlockTableRecord* record);
    /// Computes the slots from a record directly, which need not own the index, and the layer table of its
    /// database; the index must be in the record's database.
    Tarn::ErrorStatus rebuildFrom(const KoDbBlockTableRecord& record);
    std::int32_t slotCount() const;
    /// The layer name, buffer and count of a slot; eInvalidIndex out of range.
    Tarn::ErrorStatus getSlot(std::int32_t slot, const char16_t*& name, KoDbObjectId& buffer,
                              std::uint32_t& count) const;

    /// Fill one column of the slots each: the counts, the buffers, or the names of the layers (opened for read;
    /// the first that does not open, or has no name, ends it with its status or eInvalidInput). Each gives the
    /// slots the length of what it was given. The index must be open for write.
    Tarn::ErrorStatus setNumInIdBufs(const KoArray<std::uint32_t>& counts);
    Tarn::ErrorStatus setIdBufs(const KoArray<KoDbObjectId>& buffers);
    Tarn::ErrorStatus setLayerIds(const KoArray<KoDbObjectId>& layers);

    /// Drawing files carry the slots; other filers leave them as they were.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// One layer name, buffer and count per slot; the first group out of place ends the read with its error.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpLayerIndex* layerImp() const { return mImp.get(); }

protected:
    void reset() override;

private:
    std::unique_ptr<KoDbImpLayerIndex> mImp;
};

/// The layers whose entities a query through a layer index wants.
class KODB_API KoDbLayerFilter : public KoDbFilter
{
    KORX_DECLARE_MEMBERS(KoDbLayerFilter);

public:
    KoDbLayerFilter();
    ~KoDbLayerFilter() override;

    /// Appends a name; no test for one already there.
    Tarn::ErrorStatus add(const char16_t* name);
    /// Removes the first equal name: eKeyNotFound when there is none.
    Tarn::ErrorStatus remove(const char16_t* name);
    /// eInvalidIndex out of range; the name stays the filter's.
    Tarn::ErrorStatus getAt(std::int32_t index, const char16_t*& name) const;
    std::int32_t layerCount() const;
    KoRxClass* indexClass() const override;
    /// Whether the filter was built for the layer stamp that its drawing's document holds now: a filter of an
    /// external reference's visible layers is stale once a layer record has changed since.
    bool isValid() const;
    /// Takes the document's current layer stamp.
    void takeCurrentStamp();

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    std::unique_ptr<KoDbImpLayerFilter> mImp;
};

/// The walk that a layer filter gets from a block's layer index: the entities of the filter's layers, buffer by
/// buffer in the filter's order. The index and the filter must outlive the walk; those in a database are held open
/// for read by it.
class KODB_API KoDbLayerIndexIterator : public KoDbFilteredBlockIterator
{
public:
    KoDbLayerIndexIterator(const KoDbLayerIndex* index, const KoDbLayerFilter* filter);
    ~KoDbLayerIndexIterator() override;
    KoDbLayerIndexIterator(const KoDbLayerIndexIterator&) = delete;
    KoDbLayerIndexIterator& operator=(const KoDbLayerIndexIterator&) = delete;

    Tarn::ErrorStatus start() override;
    KoDbObjectId id() const override;
    Tarn::ErrorStatus next() override;
    Tarn::ErrorStatus seek(KoDbObjectId id) override;
    /// The share of the index's layers that the filter names; 1.0 above a quarter or for an empty index.
    double estimatedHitFraction() const override;
    /// Whether the entity's layer is not frozen; eKeyNotFound for an entity that the index does not hold.
    Tarn::ErrorStatus accepts(KoDbObjectId id, bool& accepted) const override;

    class Imp;

private:
    std::unique_ptr<Imp> mImp;
};

/// The filter of the layers of an external reference's drawing that show: the layers of the drawing's layer table
/// that are not frozen (layer "0" always), each by its name in the drawing ("0" and "Defpoints" as they are, every
/// other layer without the block's name and bar before it). Null when a layer does not open or is not named after
/// the block. The filter is added to the record's database when that takes new objects, and then left open for
/// read; otherwise it belongs to the caller.
KODB_API KoDbLayerFilter* kodbiVisibleLayerFilter(const KoDbBlockTableRecord& record);

/// The layer filter by which the block of a reference draws: the one the reference keeps while it is valid, else
/// the filter of the block's visible layers, built when the block has a layer index. The block is the record of
/// the id or, for a null id, the one at the index of the working drawing's block table. A filter in a database is
/// answered open for read (the caller closes it), and a reference keeps it for the next time, erasing the stale
/// one it replaces; one outside a database belongs to the caller. Null when there is none.
KODB_API KoDbFilter* acquireLayerFilter(std::int32_t blockIndex, KoDbObjectId blockId, const KoDbObject* object);
