#pragma once

#include "database/objects/object_imp.h"

class KoDbEntity;

/// The state of an entity behind its public KoDbEntity: the common properties that every entity carries. It
/// begins with a working block of optional slots, which its first close cuts to size.
class KoDbImpEntity : public KoDbImpObject
{
public:
    explicit KoDbImpEntity(KoDbEntity* publicEntity, std::uint16_t constructionFlags = 0);

    KoDbObjectId layerId() const { return mLayer; }
    /// Stores the layer without validation or undo, as filing and defaults do.
    void setLayerIdDirect(KoDbObjectId layer) { mLayer = layer; }

    /// Refuses a write open on a locked layer unless the open overrides the test.
    Tarn::ErrorStatus openHook(KoDb::OpenMode mode) override;
    /// Entities record a change of their graphics with every modification.
    void recordModification(int autoUndo, UndoCode code) override;

private:
    KoDbObjectId mLayer;
};
