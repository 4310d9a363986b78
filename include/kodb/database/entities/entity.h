#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

class KoDbImpEntity;

/// The base of every entity: an object with graphics, owned by a block table record (model space, paper space or
/// a block definition), that carries the common properties (layer, linetype, colour, transparency, line weight,
/// plot style, material, visibility) and draws itself into the graphics interface.
///
/// An entity opened for write whose layer is locked is refused with eOnLockedLayer (see kodbOpenKoDbObject).
class KODB_API KoDbEntity : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbEntity);

public:
    ~KoDbEntity() override;

    /// The block table record that holds the entity; the null id outside one.
    KoDbObjectId blockId() const;

    /// The layer; the null id for a new entity before its properties are set.
    KoDbObjectId layerId() const;

    /// Entities are their own drawables.
    KoGiDrawable* drawable() override;

protected:
    /// An entity with its own KoDbImpEntity.
    KoDbEntity();
    /// An entity whose class made its own implementation; the entity takes it over.
    explicit KoDbEntity(KoDbImpEntity* imp);

    /// Refuses a write open on a locked layer unless the open overrides the test.
    Tarn::ErrorStatus subOpen(KoDb::OpenMode mode) override;
};
