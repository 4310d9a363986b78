#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/entities/modeler_base/modeler.h>

class KoDbImpBody;

/// A body of the solid modeler that is neither a closed solid nor a region: sheets of faces, wires, or a mixture.
/// A new body is empty (isNull), and an empty body may be erased and unerased like any entity.
///
/// What it adds to the promises of the entity:
/// - `explode`: A region or surface for each face, or the curves of a wire.
class KODB_API KoDbBody : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbBody);

public:
    KoDbBody();
    ~KoDbBody() override;

    /// Reads the bodies of a modeler file into new entities of the caller's: regions, solids and bodies by what
    /// each body is.
    static Tarn::ErrorStatus acisIn(const char16_t* fileName, KoArray<void*>& entities);
    /// Writes the bodies of the solids, regions and bodies among the entities to a modeler file. eInvalidInput,
    /// writing no file, when none of them holds a body.
    static Tarn::ErrorStatus acisOut(const char16_t* fileName, const KoArray<void*>& entities);

    bool isNull() const;
    void* body() const;
    /// Takes the body over; eInvalidInput, taking nothing, for a null body or a modeler entity that is no body.
    Tarn::ErrorStatus setBody(const void* body);
    std::uint32_t numChanges() const;
    void* internalSubentPtr(const KoDbSubentId& id) const;
    KoDbSubentId internalSubentId(void* subent) const;
    /// The numbers of the body's faces, edges and vertices are made anew on the next request.
    void invalidateCachedBodySubentIds();

    Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents = true) override;
    Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The release-12 format knows no modeler entities: a block of the exploded pieces stands in.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    using KoDbEntity::getSubentPathsAtGsMarker;
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    void list() const override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subErase(bool erasing) override;

private:
    KoDbImpBody* bodyImp() const;
};
