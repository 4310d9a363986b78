#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>

#include "database/entities/dimension_types.h"
#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/entities/layer_facts.h"
#include "database/legacy/legacy_kinds.h"

namespace {

// The slots of the integers that choose a class.
constexpr int kInsertColumns = 0;
constexpr int kInsertRows = 1;
constexpr int kPolylineFlags = 12;
constexpr int kVertexFlags = 13;
constexpr int kDimensionType = 14;

constexpr std::int16_t kPolylineIsPolyFaceMesh = 64;
constexpr std::int16_t kPolylineIsPolygonMesh = 16;
constexpr std::int16_t kPolylineIs3d = 8;
constexpr std::int16_t kVertexIsFace = 128;
constexpr std::int16_t kVertexOfPolyFaceMesh = 64;
constexpr std::int16_t kVertexOfPolygonMesh = 64;
constexpr std::int16_t kVertexOf3dPolyline = 32;
constexpr std::int16_t kDimensionTypeFlags = 0xF0;

KoDbImpEntity& impOf(KoDbEntity* entity)
{
    return *static_cast<KoDbImpEntity*>(entity->imp());
}

KoDbEntity* makeEntity(const char16_t* className)
{
    KoRxDictionary* classes = korxSysClasses();
    KoRxClass* aClass = classes ? KoRxClass::cast(classes->getAt(className)) : nullptr;
    if (!aClass || !aClass->isDerivedFrom(KoDbEntity::desc()))
        return nullptr;
    return KoDbEntity::cast(aClass->create());
}

// A record without extended data of its own takes that of the object its handle names: in the entity's drawing, or
// in the host's working drawing for an entity in none. A handle that names nothing, or the entity itself, leaves the
// entity's extended data as it is.
void copyXDataOfRecordHandle(KoDbEntity& entity, const erstruc& record)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : record.handle)
        value = (value << 8) | byte;
    if (value == 0)
        return;
    KoDbDatabase* database = entity.database();
    if (!database) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    KoDbObjectId sourceId;
    if (!database || database->getKoDbObjectId(sourceId, false, KoDbHandle(value)) != Tarn::eOk || sourceId.isNull() ||
        sourceId == entity.objectId())
        return;
    KoDbObjectPointer<KoDbObject> source(sourceId, KoDb::kForRead);
    if (source.status() != Tarn::eOk)
        return;
    resbuf* xdata = source->xData();
    if (xdata)
        (void)entity.setXData(xdata);
    (void)koutRelRb(xdata);
}

// Thread rule: the parked entity belongs to the thread that works in legacy entities, the host's, one at a time.
KoDbEntity* gParked = nullptr;

} // namespace

const char16_t* KoDbSystemInternals::classNameOfRecord(const erstruc& record)
{
    erstruc& fields = const_cast<erstruc&>(record);
    switch (record.kind()) {
    case kodb::legacy::kLineKind: return u"KoDbLine";
    case kodb::legacy::kPointKind: return u"KoDbPoint";
    case kodb::legacy::kCircleKind: return u"KoDbCircle";
    case kodb::legacy::kShapeKind: return u"KoDbShape";
    case kodb::legacy::kTextKind: return u"KoDbText";
    case kodb::legacy::kArcKind: return u"KoDbArc";
    case kodb::legacy::kTraceKind: return u"KoDbTrace";
    case kodb::legacy::kSolidKind: return u"KoDbSolid";
    case kodb::legacy::kBlockBeginKind: return u"KoDbBlockBegin";
    case kodb::legacy::kBlockEndKind: return u"KoDbBlockEnd";
    case kodb::legacy::kInsertKind:
        return *fields.erInt(kInsertColumns) >= 1 || *fields.erInt(kInsertRows) >= 1 ? u"KoDbMInsertBlock"
                                                                                     : u"KoDbBlockReference";
    case kodb::legacy::kAttributeDefinitionKind: return u"KoDbAttributeDefinition";
    case kodb::legacy::kAttributeKind: return u"KoDbAttribute";
    case kodb::legacy::kSequenceEndKind: return u"KoDbSequenceEnd";
    case kodb::legacy::kPolylineKind: {
        const std::int16_t flags = *fields.erInt(kPolylineFlags);
        if (flags & kPolylineIsPolyFaceMesh)
            return u"KoDbPolyFaceMesh";
        if (flags & kPolylineIsPolygonMesh)
            return u"KoDbPolygonMesh";
        if (flags & kPolylineIs3d)
            return u"KoDb3dPolyline";
        return u"KoDb2dPolyline";
    }
    case kodb::legacy::kVertexKind: {
        const std::int16_t flags = *fields.erInt(kVertexFlags);
        if (flags & kVertexIsFace)
            return (flags & kVertexOfPolyFaceMesh) ? u"KoDbPolyFaceMeshVertex" : u"KoDbFaceRecord";
        if (flags & kVertexOfPolygonMesh)
            return u"KoDbPolygonMeshVertex";
        if (flags & kVertexOf3dPolyline)
            return u"KoDb3dPolylineVertex";
        return u"KoDb2dVertex";
    }
    case kodb::legacy::kFaceKind: return u"KoDbFace";
    case kodb::legacy::kDimensionKind: {
        // A dimension type that names no kind of dimension has no class, rather than the viewport's. The arc-length
        // and jogged radial kinds fill records of their own types, and those records make them again.
        return kodb::dimensionClassNameOfType(*fields.erInt(kDimensionType) & ~kDimensionTypeFlags);
    }
    case kodb::legacy::kViewportKind: return u"KoDbViewport";
    default: return nullptr;
    }
}

Tarn::ErrorStatus KoDbSystemInternals::newKoDbEntityFromErstruc(KoDbEntity*& entity, const erstruc& record)
{
    entity = nullptr;
    const char16_t* className = classNameOfRecord(record);
    if (!className)
        return Tarn::eIllegalEntityType;
    KoDbEntity* made = makeEntity(className);
    if (!made)
        return Tarn::eNotImplementedYet;
    const Tarn::ErrorStatus status = made->setFromLegacyRecord(record);
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    entity = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSystemInternals::copyKoDbDimEntityToE(const KoDbEntity* dimension, erstruc& record)
{
    if (!dimension)
        return Tarn::eNullObjectPointer;
    KoRxDictionary* classes = korxSysClasses();
    const KoRxClass* dimensionClass = classes ? KoRxClass::cast(classes->getAt(u"KoDbDimension")) : nullptr;
    if (!dimensionClass || !dimension->isKindOf(dimensionClass))
        return Tarn::eNotThatKindOfClass;
    return dimension->fillLegacyRecord(record);
}

Tarn::ErrorStatus KoDbSystemInternals::copyEToKoDbEntity(const erstruc& record, KoDbEntity*& entity)
{
    if (!entity)
        KODB_FATAL(u"a legacy record was copied into no entity");
    const char16_t* className = classNameOfRecord(record);
    if (className && std::u16string_view(entity->isA()->name()) != className) {
        KoDbEntity* replacement = makeEntity(className);
        if (!replacement)
            KODB_FATAL(u"the entity of a legacy record could not be made");
        if (entity->objectId().isNull()) {
            // Outside a database there is no identity to hand over.
            delete entity;
        } else {
            const Tarn::ErrorStatus status = entity->handOverTo(replacement, true, true);
            if (status != Tarn::eObjectToBeDeleted)
                KODB_FATAL(status);
            delete entity;
        }
        entity = replacement;
    }
    return entity->setFromLegacyRecord(record);
}

Tarn::ErrorStatus KoDbEntity::setFromLegacyRecord(const erstruc& record)
{
    assertWriteEnabled();
    KoDbImpEntity* e = entityImp();
    if (record.xdata)
        (void)setXData(record.xdata);
    else
        copyXDataOfRecordHandle(*this, record);
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
        std::u16string name;
        bool hidden = false;
        const bool onHidden = kodb::layerName(e->layerId(), name, hidden) && hidden;
        const KoDbObjectId layer =
            onHidden ? KoDbObjectId::kNull : kodb::layerOfLegacyIndex(working, record.layerIndex);
        if (!layer.isNull() && kodb::layerName(layer, name, hidden) && !hidden)
            e->setLayerIdDirect(layer);
    }
    if (record.color.isByLayer() || record.color.isByBlock() || record.color.isByTCI())
        e->storeColorIndex(record.color.colorIndex());
    else
        e->storePackedColor(record.color.entityColor());
    {
        // The entity is not in a drawing yet: the drawing the index names the linetype in tells which records stand
        // for by layer, by block and continuous, so those are kept as their modes, as a drawing file's are.
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
        const KoDbObjectId linetype = kodb::linetypeOfLegacyIndex(working, record.linetypeIndex);
        if (!linetype.isNull())
            e->storeLinetype(linetype, working);
    }
    e->storeLinetypeScale(record.linetypeScale);
    kodbiSLW(this, record.lineWeight);
    e->storeVisibilityBits(static_cast<std::uint16_t>((e->visibilityBits() & 2u) | (record.invisible ? 1u : 0u)));
    if (record.plotStyleType == KoDb::kPlotStyleNameById)
        e->storePlotStyle(record.plotStyleId.asValue() > KoDbImpEntity::kModeStandard ? record.plotStyleId
                                                                                      : KoDbObjectId::kNull);
    else
        e->storePlotStyle(
            KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(record.plotStyleType & 3))));
    if (!record.materialId.isNull())
        e->storeMaterial(record.materialId);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEntity::fillLegacyRecord(erstruc& record) const
{
    const KoDbImpEntity* e = entityImp();
    // A class that has an old kind (1 line, 3 circle, 8 arc, ...) sets it in its own fillLegacyRecord after this.
    record.setKind(kodb::legacy::kNewerObjectKind);
    record.objectId = objectId();
    const std::uint64_t handle = objectId().isNull() ? 0 : objectId().handle().value();
    for (int i = 0; i < 8; ++i)
        record.handle[i] = static_cast<std::uint8_t>(handle >> (56 - 8 * i));
    record.layerIndex = static_cast<std::int16_t>(std::max(kodb::layerIndexOf(e->layerId()), 0));
    record.linetypeIndex = static_cast<std::int16_t>(linetypeIndex());
    record.setColorIndex(e->colorIndex());
    record.color = color();
    record.linetypeScale = e->linetypeScale();
    record.lineWeight = e->lineWeight();
    record.invisible = e->isInvisible();
    KoDbObjectId plotStyle;
    record.plotStyleType = getPlotStyleNameId(plotStyle);
    record.plotStyleId = plotStyle;
    record.materialId = e->materialId();
    (void)koutRelRb(record.xdata);
    record.xdata = xData();
    return Tarn::eOk;
}

void kodbiSLW(KoDbEntity* entity, std::int32_t lineWeight)
{
    const std::uint8_t index = kodb::indexOfLineWeight(lineWeight);
    impOf(entity).storeLineWeightIndex(index == kodb::kNoLineWeightIndex ? KoDbImpEntity::kLineWeightIndexByLayer
                                                                         : index);
}

void kodbiSLOD(KoDbEntity* entity, KoDbObjectId layerId)
{
    impOf(entity).setLayerIdDirect(layerId);
}

void kodbiSLTOD(KoDbEntity* entity, KoDbObjectId linetypeId)
{
    impOf(entity).storeLinetype(linetypeId);
}

void kodbiSPSNOD(KoDbEntity* entity, KoDbObjectId plotStyleId)
{
    impOf(entity).storePlotStyle(plotStyleId);
}

void kodbiSLTSOD(KoDbEntity* entity, double scale)
{
    impOf(entity).storeLinetypeScale(scale);
}

Tarn::ErrorStatus kodbiSC(KoDbEntity* entity, const KoCmColor& color)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    return impOf(entity).storeColor(color, nullptr);
}

void kodbParkEntity(KoDbEntity* entity)
{
    if (!gParked)
        gParked = entity;
    else
        delete entity;
}

void kodbDiscardParkedEntity()
{
    delete gParked;
    gParked = nullptr;
}
