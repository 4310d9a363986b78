#pragma once

#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbZombieGuts;
class KoGeMatrix3d;
class KoGiCommandBuffer;

/// The library's proxy object: the guts of its real class (their data and the real class number) and nothing of
/// its own. Readers make one for every record of a class that no loaded module defines; it files the data back
/// unchanged in both formats and through every filer, and turns into an object of the real class once a module
/// that defines it is loaded (resurrectMe, kodbResurrectMeNow).
class KODB_API KoDbZombieObject : public KoDbProxyObject
{
    KORX_DECLARE_MEMBERS(KoDbZombieObject);

public:
    KoDbZombieObject();
    ~KoDbZombieObject() override;

    /// The guts; null only while the proxy is being read. setGuts takes ownership and sets their owner.
    KoDbZombieGuts* guts() const;
    void setGuts(std::unique_ptr<KoDbZombieGuts> guts);

    std::uint32_t proxyFlags() const override;
    const char16_t* realClassName() const override;
    const char16_t* realZtxName() const override;
    const char16_t* realAppName() const override;
    Tarn::ErrorStatus realReferences(std::vector<KoDbObjectId>& ids, std::vector<std::int16_t>& codes) const override;
    Tarn::ErrorStatus restoreRealClass() override;
    void listRealClass() const override;

    /// Builds an object of the real class from the data; null (eOk) while the class is still missing. The
    /// caller hands the proxy's identity over to it. eInvalidZsfVersion for data newer than the library.
    Tarn::ErrorStatus resurrectMe(KoDbObject*& newObject);

    /// The duplicate-record rule that a clone of the proxy follows: 2 when the class sets 0x0100, 4 when it
    /// sets 0x0200, else 1.
    std::int32_t mergeStyle() const;

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// A proxy whose class forbids cloning makes no clone: it maps to the null id.
    Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                bool isPrimary = true) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

protected:
    Tarn::ErrorStatus subClose() override;
    Tarn::ErrorStatus subErase(bool erasing) override;

private:
    std::unique_ptr<KoDbZombieGuts> mGuts;
};

/// The library's proxy entity: the guts of its real class, the graphics that the real class recorded (drawn,
/// measured and exploded in its stead) and the product of the transforms applied to it since.
class KODB_API KoDbZombieEntity : public KoDbProxyEntity
{
    KORX_DECLARE_MEMBERS(KoDbZombieEntity);

public:
    KoDbZombieEntity();
    ~KoDbZombieEntity() override;

    KoDbZombieGuts* guts() const;
    void setGuts(std::unique_ptr<KoDbZombieGuts> guts);
    /// The recorded graphics; never null.
    KoGiCommandBuffer& graphics() const;
    /// The product of the transforms applied to the proxy (the identity before the first); a read of the proxy
    /// takes it from the entity's extension dictionary.
    KoGeMatrix3d accumulatedTransform() const;
    void setAccumulatedTransform(const KoGeMatrix3d& transform);

    std::uint32_t proxyFlags() const override;
    const char16_t* realClassName() const override;
    const char16_t* realZtxName() const override;
    const char16_t* realAppName() const override;
    Tarn::ErrorStatus realReferences(std::vector<KoDbObjectId>& ids, std::vector<std::int16_t>& codes) const override;
    GraphicsKind graphicsKind() const override;
    Tarn::ErrorStatus restoreRealClass() override;

    /// As KoDbZombieObject::resurrectMe. While it runs, and when the drawing saves proxy graphics
    /// (PROXYGRAPHICS 1), the host's "showproxygraphics" follows the recorded graphics' kind.
    Tarn::ErrorStatus resurrectMe(KoDbObject*& newObject);

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// A proxy whose class forbids cloning makes no clone: it maps to the null id.
    Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                bool isPrimary = true) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    /// The guarded setters: refused with eNotAllowedForThisProxy, changing nothing, unless the class allows
    /// the change (KoDbProxyFlags). The transparency setter is not guarded.
    Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents = true) override;
    Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true) override;
    Tarn::ErrorStatus setLayer(KoDbObjectId layerId, bool doSubents = true, bool allowHiddenLayer = false) override;
    Tarn::ErrorStatus setLinetype(KoDbObjectId linetypeId, bool doSubents = true) override;
    Tarn::ErrorStatus setLinetypeScale(double scale, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    Tarn::ErrorStatus setPlotStyleName(KoDb::PlotStyleNameType type, KoDbObjectId id = KoDbObjectId::kNull,
                                       bool doSubents = true) override;
    Tarn::ErrorStatus setLineWeight(KoDb::LineWeight weight, bool doSubents = true) override;
    Tarn::ErrorStatus setVisibility(KoDb::Visibility visibility, bool doSubents = true) override;

    /// The extents of the recorded graphics.
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// Moves the recorded graphics; the product of all transforms is kept with the entity for its real class.
    /// eInvalidInput for a matrix that is not uniformly scaled and orthogonal, eNotAllowedForThisProxy when the
    /// class allows no transform. The identity always succeeds.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The recorded graphics as entities; eCannotExplodeEntity when they are only a bounding box.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    void list() const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    Tarn::ErrorStatus subClose() override;
    Tarn::ErrorStatus subErase(bool erasing) override;

private:
    std::unique_ptr<KoDbZombieGuts> mGuts;
    std::unique_ptr<KoGiCommandBuffer> mGraphics;
    std::unique_ptr<KoGeMatrix3d> mTransform;
};

/// The names of the class under which a proxy would be written to a current drawing: new copies (the caller
/// frees them with std::free) of its record name, class name and application. eWrongObjectType for an object
/// that is no proxy, eInvalidIndex when the drawing records no such class.
KODB_API Tarn::ErrorStatus kodbGetProxyInfo(const KoDbObject* object, char16_t*& ztxName, char16_t*& className,
                                            char16_t*& appName);

/// Turns the proxy of an id into an object of its real class in place: the new object takes over the id, owner
/// and references, and the proxy is deleted. eOk, changing nothing, for an object that is no proxy.
/// eInvalidInput for the null id, eInvalidContext when the document cannot be made current, eCannotBeResurrected
/// while the class is missing or the data are newer than the library, or the status of the step that failed
/// (the proxy then stays).
KODB_API Tarn::ErrorStatus kodbResurrectMeNow(const KoDbObjectId& id);

/// Tells the user through the host that proxies were passed over.
KODB_API void displaySkippedProxyMsg();
