// Action entities.

#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_entity_imp.h"

#include "foundation/basics/whole_append.h"
#include "parametric/dynblocks/actions/messages.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"
#include "parametric/dynblocks/whole_lists.h"
#include <kodb/database/ids/object_id_array.h>

#include <array>

using kodb::dynblocks::carriesNoPlainFields;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockActionEntity, KoDbBlockElementEntity)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockActionEntityWithBasePt, KoDbBlockActionEntity)
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockMoveActionEntity, KoDbBlockActionEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"MOVEACTIONENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockStretchActionEntity, KoDbBlockActionEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"STRETCHACTIONENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPolarStretchActionEntity, KoDbBlockActionEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"POLARSTRETCHACTIONENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockRotateActionEntity, KoDbBlockActionEntityWithBasePt,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"ROTATEACTIONENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockScaleActionEntity, KoDbBlockActionEntityWithBasePt,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"SCALEACTIONENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockFlipActionEntity, KoDbBlockActionEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"FLIPACTIONENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockArrayActionEntity, KoDbBlockActionEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"ARRAYACTIONENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLookupActionEntity, KoDbBlockActionEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"LOOKUPACTIONENTITY",
                                           .appName = u"Plexibase Classes")

KoDbBlockActionEntity::~KoDbBlockActionEntity() = default;

namespace {

KoDbImpBlockActionEntity* actionEntityImp(const KoDbBlockActionEntity* entity)
{
    return static_cast<KoDbImpBlockActionEntity*>(entity->imp());
}

KoDbImpBlockActionEntityWithBasePt* baseImp(const KoDbBlockActionEntityWithBasePt* entity)
{
    return static_cast<KoDbImpBlockActionEntityWithBasePt*>(entity->imp());
}

template <class Imp, class Entity>
Imp* kindImp(const Entity* entity)
{
    return static_cast<Imp*>(entity->imp());
}

KoGePoint2dArray frameOf(const KoDbImpBlockStretchActionEntity* imp)
{
    return imp->frame;
}

void writeFrame(KoDbZsfFiler* filer, const KoGePoint2dArray& frame)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(frame.length()));
    for (int i = 0; i < frame.length(); ++i)
        (void)filer->writePoint2d(frame[i]);
}

void readFrame(KoDbZsfFiler* filer, KoGePoint2dArray& frame)
{
    frame.setLogicalLength(0);
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return;
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoGePoint2d vertex;
        if (filer->readPoint2d(&vertex) == Tarn::eOk)
            frame.append(vertex);
    }
}

void writeSettings(KoDbZsfFiler* filer, const KoDbDisplacementSettings& settings, bool withType)
{
    (void)filer->writeDouble(settings.distanceMultiplier);
    (void)filer->writeDouble(settings.angleOffset);
    if (withType)
        (void)filer->writeUInt16(static_cast<std::uint16_t>(settings.distanceType));
}

void readSettings(KoDbZsfFiler* filer, KoDbDisplacementSettings& settings, bool withType)
{
    (void)filer->readDouble(&settings.distanceMultiplier);
    (void)filer->readDouble(&settings.angleOffset);
    if (withType) {
        std::uint16_t type = 0;
        if (filer->readUInt16(&type) == Tarn::eOk)
            settings.distanceType = static_cast<KoDbBlockActionXYType>(type);
    }
}

} // namespace

KoGePoint3d KoDbBlockActionEntity::displayLocation() const
{
    assertReadEnabled();
    return actionEntityImp(this)->displayLocation;
}

Tarn::ErrorStatus KoDbBlockActionEntity::setDisplayLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    actionEntityImp(this)->displayLocation = location;
    return Tarn::eOk;
}

KoDbObjectIdArray KoDbBlockActionEntity::selectionSet() const
{
    KoDbBlockAction* action = nullptr;
    if (kodbOpenKoDbObject(action, getElement(), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectIdArray();
    const KoDbObjectIdArray selection = action->selectionSet();
    (void)action->close();
    return selection;
}

// The action takes the selection, and the entity shows whether the action is then in alert.
Tarn::ErrorStatus KoDbBlockActionEntity::setSelectionSet(const KoDbObjectIdArray& selection)
{
    assertWriteEnabled();
    const KoDbObjectId element = getElement();
    if (element.isNull())
        return Tarn::eInvalidInput;
    KoDbBlockAction* action = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(action, element, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus status = action->setSelectionSet(selection);
    (void)setAlertOn(action->alertState() != 0);
    (void)action->close();
    return status;
}

// Takes the settings of the paired action.
Tarn::ErrorStatus KoDbBlockActionEntity::sync(const KoDbBlockElement* element)
{
    // Each kind of entity shows its own kind of action only.
    if (const KoRxClass* kind = getRxElement(); element && kind && !element->isKindOf(kind))
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlockElementEntity::sync(element);
    const auto* action = KoDbBlockAction::cast(element);
    if (status != Tarn::eOk)
        return status;
    if (!action)
        return Tarn::eInvalidInput;
    actionEntityImp(this)->displayLocation = action->displayLocation();
    if (const auto* move = KoDbBlockMoveAction::cast(action)) {
        auto* imp = kindImp<KoDbImpBlockMoveActionEntity>(this);
        imp->settings = {move->distanceMultiplier(), move->angleOffset(), move->distanceType()};
    } else if (const auto* stretch = KoDbBlockStretchAction::cast(action)) {
        auto* imp = kindImp<KoDbImpBlockStretchActionEntity>(this);
        imp->settings = {stretch->distanceMultiplier(), stretch->angleOffset(), stretch->distanceType()};
        imp->frame = stretch->stretchFrame();
    } else if (const auto* polar = KoDbBlockPolarStretchAction::cast(action)) {
        auto* imp = kindImp<KoDbImpBlockPolarStretchActionEntity>(this);
        imp->settings = {polar->distanceMultiplier(), polar->angleOffset(), kActionXY};
        imp->frame = polar->stretchFrame();
        imp->rotateOnlySelectionSet = polar->rotateOnlySelectionSet();
    } else if (const auto* array = KoDbBlockArrayAction::cast(action)) {
        auto* imp = kindImp<KoDbImpBlockArrayActionEntity>(this);
        imp->rowOffset = array->rowOffset();
        imp->columnOffset = array->columnOffset();
    }
    return Tarn::eOk;
}

namespace {

// The name and the class id of each kind, for the host's automation.
struct ActionEntityKind
{
    KoRxClass* (*entityClass)();
    kodb::MessageId typeName;
    kodb::platform::Guid classId;
};

const std::array<ActionEntityKind, 8> kActionEntityKinds{{
    {KoDbBlockMoveActionEntity::desc,
     kodb::msg::moveActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x01}}},
    {KoDbBlockStretchActionEntity::desc,
     kodb::msg::stretchActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x02}}},
    {KoDbBlockPolarStretchActionEntity::desc,
     kodb::msg::polarStretchActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x03}}},
    {KoDbBlockLookupActionEntity::desc,
     kodb::msg::lookupActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x04}}},
    {KoDbBlockScaleActionEntity::desc,
     kodb::msg::scaleActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x05}}},
    {KoDbBlockRotateActionEntity::desc,
     kodb::msg::rotateActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x06}}},
    {KoDbBlockFlipActionEntity::desc,
     kodb::msg::flipActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x07}}},
    {KoDbBlockArrayActionEntity::desc,
     kodb::msg::arrayActionEntityType,
     {0x7C2E4A91, 0x1B3D, 0x4F6A, {0x8D, 0x52, 0x3E, 0x19, 0xA7, 0xC4, 0x60, 0x08}}},
}};

const ActionEntityKind* actionKindOf(const KoDbBlockActionEntity* entity)
{
    for (const ActionEntityKind& kind : kActionEntityKinds)
        if (entity->isKindOf(kind.entityClass()))
            return &kind;
    return nullptr;
}

// The frame of a stretch kind; null for the other kinds.
KoGePoint2dArray* editableFrame(const KoDbBlockActionEntity* entity)
{
    if (KoDbBlockStretchActionEntity::cast(entity))
        return &kindImp<KoDbImpBlockStretchActionEntity>(entity)->frame;
    if (KoDbBlockPolarStretchActionEntity::cast(entity))
        return &kindImp<KoDbImpBlockPolarStretchActionEntity>(entity)->frame;
    return nullptr;
}

} // namespace

KoString KoDbBlockActionEntity::type() const
{
    const ActionEntityKind* kind = actionKindOf(this);
    return kind ? KoString(kodb::messageText(kind->typeName)) : KoString();
}

// The abstract bases have no class id of their own.
Tarn::ErrorStatus KoDbBlockActionEntity::getClassID(kodb::platform::Guid* classId) const
{
    const ActionEntityKind* kind = actionKindOf(this);
    if (!kind)
        return Tarn::eNotImplementedYet;
    if (classId)
        *classId = kind->classId;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockActionEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                                        const KoGePoint3d&, const KoGeMatrix3d&,
                                                        KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    if ((osnapMode == KoDb::kOsModeNode || osnapMode == KoDb::kOsModeIns) &&
        snapPoints.append(actionEntityImp(this)->displayLocation) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockActionEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                       KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    const KoGePoint3d location = actionEntityImp(this)->displayLocation;
    kodb::WholeAppend grips(points);
    grips.add(location);
    if (const KoGePoint2dArray* frame = editableFrame(this)) {
        for (int i = 0; i < frame->length(); ++i)
            grips.add(KoGePoint3d((*frame)[i].x, (*frame)[i].y, location.z));
    } else if (const auto* based = KoDbBlockActionEntityWithBasePt::cast(this); based && !based->dependent()) {
        grips.add(based->basePoint());
    }
    return grips.status();
}

Tarn::ErrorStatus KoDbBlockActionEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                          const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoGePoint2dArray* frame = editableFrame(this);
    auto* based = KoDbBlockActionEntityWithBasePt::cast(this);
    bool labelMoved = false;
    for (int i = 0; i < indices.length(); ++i) {
        const std::int32_t index = indices[i];
        if (index == 0) {
            // A stretch kind moves its label once however often grip 0 is named.
            if (!frame || !labelMoved)
                actionEntityImp(this)->displayLocation += offset;
            labelMoved = true;
        } else if (frame) {
            if (index >= 1 && index <= frame->length()) {
                KoGePoint2d& vertex = (*frame)[index - 1];
                vertex.set(vertex.x + offset.x, vertex.y + offset.y);
            }
        } else if (based && index == 1) {
            if (!based->dependent())
                kindImp<KoDbImpBlockActionEntityWithBasePt>(this)->basePoint += offset;
        } else {
            return Tarn::eInvalidInput;
        }
    }
    return Tarn::eOk;
}

KoRxClass* KoDbBlockActionEntity::getRxElement() const
{
    if (KoDbBlockMoveActionEntity::cast(this))
        return KoDbBlockMoveAction::desc();
    if (KoDbBlockStretchActionEntity::cast(this))
        return KoDbBlockStretchAction::desc();
    if (KoDbBlockPolarStretchActionEntity::cast(this))
        return KoDbBlockPolarStretchAction::desc();
    if (KoDbBlockRotateActionEntity::cast(this))
        return KoDbBlockRotateAction::desc();
    if (KoDbBlockScaleActionEntity::cast(this))
        return KoDbBlockScaleAction::desc();
    if (KoDbBlockFlipActionEntity::cast(this))
        return KoDbBlockFlipAction::desc();
    if (KoDbBlockArrayActionEntity::cast(this))
        return KoDbBlockArrayAction::desc();
    if (KoDbBlockLookupActionEntity::cast(this))
        return KoDbBlockLookupAction::desc();
    return KoDbBlockActionEntityWithBasePt::cast(this) ? KoDbBlockActionWithBasePt::desc() : KoDbBlockAction::desc();
}

Tarn::ErrorStatus KoDbBlockActionEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    const auto* imp = static_cast<const KoDbImpBlockActionEntity*>(this->imp());
    if (!imp->label)
        return Tarn::eNotApplicable;
    return kodb::dynblocks::replaceWithOne(points, imp->label->location());
}

Tarn::ErrorStatus KoDbBlockActionEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    assertReadEnabled();
    const auto* imp = static_cast<const KoDbImpBlockActionEntity*>(this->imp());
    if (!imp->labelStyle)
        return Tarn::eNotApplicable;
    return kodb::dynblocks::replaceWithOne(ids, imp->labelStyle->recordId());
}

KoGePoint3d KoDbBlockActionEntity::anchorPoint() const
{
    return displayLocation();
}

Tarn::ErrorStatus KoDbBlockActionEntity::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    actionEntityImp(this)->displayLocation.transformBy(transform);
    return Tarn::eOk;
}

// The binary form: the element entity's part, the display location, then the kind's settings.
Tarn::ErrorStatus KoDbBlockActionEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElementEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writePoint3d(actionEntityImp(this)->displayLocation);
    if (KoDbBlockMoveActionEntity::cast(this)) {
        writeSettings(filer, kindImp<KoDbImpBlockMoveActionEntity>(this)->settings, true);
    } else if (KoDbBlockStretchActionEntity::cast(this)) {
        const auto* imp = kindImp<KoDbImpBlockStretchActionEntity>(this);
        writeFrame(filer, frameOf(imp));
        writeSettings(filer, imp->settings, true);
    } else if (KoDbBlockPolarStretchActionEntity::cast(this)) {
        const auto* imp = kindImp<KoDbImpBlockPolarStretchActionEntity>(this);
        writeFrame(filer, imp->frame);
        writeSettings(filer, imp->settings, false);
    } else if (KoDbBlockArrayActionEntity::cast(this)) {
        const auto* imp = kindImp<KoDbImpBlockArrayActionEntity>(this);
        (void)filer->writeDouble(imp->rowOffset);
        (void)filer->writeDouble(imp->columnOffset);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockActionEntity::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockElementEntity::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->readPoint3d(&actionEntityImp(this)->displayLocation);
    if (KoDbBlockMoveActionEntity::cast(this)) {
        readSettings(filer, kindImp<KoDbImpBlockMoveActionEntity>(this)->settings, true);
    } else if (KoDbBlockStretchActionEntity::cast(this)) {
        auto* imp = kindImp<KoDbImpBlockStretchActionEntity>(this);
        readFrame(filer, imp->frame);
        readSettings(filer, imp->settings, true);
    } else if (KoDbBlockPolarStretchActionEntity::cast(this)) {
        auto* imp = kindImp<KoDbImpBlockPolarStretchActionEntity>(this);
        readFrame(filer, imp->frame);
        readSettings(filer, imp->settings, false);
    } else if (KoDbBlockArrayActionEntity::cast(this)) {
        auto* imp = kindImp<KoDbImpBlockArrayActionEntity>(this);
        (void)filer->readDouble(&imp->rowOffset);
        (void)filer->readDouble(&imp->columnOffset);
    }
    return filer->filerStatus();
}

KoDbBlockActionEntity::KoDbBlockActionEntity(KoDbImpEntity* imp) : KoDbBlockElementEntity(imp) {}

namespace {

// A shown stretch frame is drawn at the elevation of the display location, with the drawing object it keeps.
template <class Imp>
void drawFrame(KoGiWorldDraw* draw, Imp* imp, double elevation)
{
    if (!imp->showFrame)
        return;
    if (!imp->frameDrawing) {
        imp->frameDrawing = std::make_unique<KoAeLineTypeUtil>();
        (void)imp->frameDrawing->findOrCreateRecord();
    }
    drawAuthoringOutline(draw, imp->frame, elevation, imp->frameDrawing.get());
}

// The marker of every action: a filled zigzag of half width 9 and half height 18, outlined in two strokes.
void drawActionMarker(KoGiWorldDraw* draw, const KoGePoint3d& at)
{
    constexpr std::int16_t kFillColor = 50;
    constexpr std::int16_t kFirstStrokeColor = 7;
    constexpr std::int16_t kSecondStrokeColor = 8;
    const double w = kodb::dynblocks::authoringSize(9.0);
    const double h = kodb::dynblocks::authoringSize(18.0);
    const double x = at.x;
    const double y = at.y;
    const double z = at.z;
    const std::array<KoGePoint3d, 8> zigzag{{{x - w, y - h, z},
                                             {x + w, y + h / 3.0, z},
                                             {x, y + h / 3.0, z},
                                             {x + w, y + h, z},
                                             {x, y + h, z},
                                             {x - 0.75 * w, y, z},
                                             {x - 0.25 * w, y, z},
                                             {x - w, y - h, z}}};
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const std::int16_t savedColor = traits.color();
    const KoGiFillType savedFill = traits.fillType();
    const std::int32_t savedWeight = traits.lineWeight();
    traits.setLineWeight(0);
    traits.setColor(kFillColor);
    traits.setFillType(kKoGiFillAlways);
    (void)draw->geometry().polygon(static_cast<std::uint32_t>(zigzag.size()), zigzag.data());
    traits.setFillType(kKoGiFillNever);
    traits.setColor(kFirstStrokeColor);
    (void)draw->geometry().polyline(4, zigzag.data(), nullptr, -1);
    traits.setColor(kSecondStrokeColor);
    (void)draw->geometry().polyline(5, zigzag.data() + 3, nullptr, -1);
    traits.setColor(savedColor);
    traits.setFillType(savedFill);
    traits.setLineWeight(savedWeight);
}

// The entity's name, twelve authoring units right of the marker, in the hidden text style of action labels.
void drawLabel(KoGiWorldDraw* draw, KoDbImpBlockActionEntity* imp, const KoString& name)
{
    constexpr double kLabelDistance = 12.0;
    if (!imp->labelStyle) {
        imp->labelStyle = std::make_unique<KoAeActionTextStyleUtil>();
        (void)imp->labelStyle->findOrCreateRecord();
        kodb::dynblocks::takeWorkingDefaults(imp->label.get());
    }
    KoDbMText* label = imp->label.get();
    if (!label)
        return;
    (void)imp->labelStyle->configure(label);
    (void)label->setContents(name.kwszPtr());
    (void)label->setLocation(imp->displayLocation +
                             KoGeVector3d(kodb::dynblocks::authoringSize(kLabelDistance), 0.0, 0.0));
    imp->labelStyle->setErased(false);
    (void)label->worldDraw(draw);
    imp->labelStyle->setErased(true);
}

} // namespace

// A shown stretch frame, or the marker of an independent base point, comes first; then the label, the action's
// marker and the alert.
bool KoDbBlockActionEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    const KoGePoint3d location = displayLocation();
    if (KoDbBlockStretchActionEntity::cast(this)) {
        drawFrame(draw, kindImp<KoDbImpBlockStretchActionEntity>(this), location.z);
    } else if (KoDbBlockPolarStretchActionEntity::cast(this)) {
        drawFrame(draw, kindImp<KoDbImpBlockPolarStretchActionEntity>(this), location.z);
    } else if (const auto* based = KoDbBlockActionEntityWithBasePt::cast(this); based && !based->dependent()) {
        constexpr double kBaseMarkerSize = 6.0;
        kodb::dynblocks::drawXMarker(draw, based->basePoint(), kodb::dynblocks::authoringSize(kBaseMarkerSize));
    }
    drawLabel(draw, actionEntityImp(this), name());
    drawActionMarker(draw, location);
    return KoDbBlockElementEntity::subWorldDraw(draw);
}

KoDbBlockActionEntityWithBasePt::~KoDbBlockActionEntityWithBasePt() = default;

namespace {

// Where a dependent base point stands: the definition base point of the action's parameter, the origin when that
// cannot be reached.
KoGePoint3d parameterBasePoint(const KoDbBlockActionEntity* entity)
{
    KoDbBlockAction* action = nullptr;
    if (kodbOpenKoDbObject(action, entity->getElement(), KoDb::kForRead) != Tarn::eOk)
        return KoGePoint3d();
    KoGePoint3d point;
    KoDbBlockParameter* parameter = nullptr;
    if (action->getAssociatedParameter(&parameter, KoDb::kForRead) == Tarn::eOk) {
        if (const auto* two = KoDbBlock2PtParameter::cast(parameter))
            point = two->definitionBasePoint();
        kodb::dynblocks::closeResident(parameter);
    }
    (void)action->close();
    return point;
}

} // namespace

// A dependent base point follows the action's parameter; an independent one is the entity's own.
KoGePoint3d KoDbBlockActionEntityWithBasePt::basePoint() const
{
    assertReadEnabled();
    const KoDbImpBlockActionEntityWithBasePt* imp = baseImp(this);
    return imp->dependent ? parameterBasePoint(this) : imp->basePoint;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::setBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    if (baseImp(this)->dependent)
        return Tarn::eInvalidInput;
    baseImp(this)->basePoint = point;
    return Tarn::eOk;
}

bool KoDbBlockActionEntityWithBasePt::dependent() const
{
    assertReadEnabled();
    return baseImp(this)->dependent;
}

// A paired entity that stops following its parameter keeps the point it followed last.
Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::setDependent(bool dependent)
{
    assertWriteEnabled();
    KoDbImpBlockActionEntityWithBasePt* imp = baseImp(this);
    if (!dependent && imp->dependent && !getElement().isNull())
        imp->basePoint = parameterBasePoint(this);
    imp->dependent = dependent;
    return Tarn::eOk;
}

KoGeVector3d KoDbBlockActionEntityWithBasePt::basePointOffset() const
{
    assertReadEnabled();
    return baseImp(this)->basePointOffset;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::setBasePointOffset(const KoGeVector3d& offset)
{
    assertWriteEnabled();
    baseImp(this)->basePointOffset = offset;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::sync(const KoDbBlockElement* element)
{
    const Tarn::ErrorStatus status = KoDbBlockActionEntity::sync(element);
    const auto* action = KoDbBlockActionWithBasePt::cast(element);
    if (status != Tarn::eOk || !action)
        return status != Tarn::eOk ? status : Tarn::eInvalidInput;
    KoDbImpBlockActionEntityWithBasePt* imp = baseImp(this);
    imp->basePoint = action->basePoint();
    imp->dependent = action->dependent();
    imp->basePointOffset = action->basePointOffset();
    if (const auto* scale = KoDbBlockScaleAction::cast(action))
        kindImp<KoDbImpBlockScaleActionEntity>(this)->scaleType = scale->scaleType();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockActionEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockActionEntityWithBasePt* imp = baseImp(this);
    if (!carriesNoPlainFields(filer->filerType())) {
        (void)filer->writePoint3d(imp->basePoint);
        (void)filer->writeBool(imp->dependent);
        (void)filer->writeVector3d(imp->basePointOffset);
    }
    if (KoDbBlockScaleActionEntity::cast(this))
        (void)filer->writeUInt16(static_cast<std::uint16_t>(kindImp<KoDbImpBlockScaleActionEntity>(this)->scaleType));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockActionEntity::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpBlockActionEntityWithBasePt* imp = baseImp(this);
    if (!carriesNoPlainFields(filer->filerType())) {
        (void)filer->readPoint3d(&imp->basePoint);
        (void)filer->readBool(&imp->dependent);
        (void)filer->readVector3d(&imp->basePointOffset);
    }
    if (KoDbBlockScaleActionEntity::cast(this)) {
        std::uint16_t type = 0;
        if (filer->readUInt16(&type) == Tarn::eOk)
            kindImp<KoDbImpBlockScaleActionEntity>(this)->scaleType = static_cast<KoDbBlockActionXYType>(type);
    }
    return filer->filerStatus();
}

KoDbBlockActionEntityWithBasePt::KoDbBlockActionEntityWithBasePt(KoDbImpEntity* imp) : KoDbBlockActionEntity(imp) {}

namespace {

// What the constructors from a name and a location set.
void initActionEntity(KoDbBlockActionEntity* entity, const KoString& name, const KoGePoint3d& displayLocation)
{
    static_cast<KoDbImpBlockElementEntity*>(entity->imp())->name = name;
    actionEntityImp(entity)->displayLocation = displayLocation;
}

} // namespace

KoDbBlockMoveActionEntity::KoDbBlockMoveActionEntity() : KoDbBlockActionEntity(new KoDbImpBlockMoveActionEntity(this))
{}

KoDbBlockMoveActionEntity::KoDbBlockMoveActionEntity(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockMoveActionEntity()
{
    initActionEntity(this, name, displayLocation);
}

KoDbBlockMoveActionEntity::~KoDbBlockMoveActionEntity() = default;

KoDbBlockStretchActionEntity::KoDbBlockStretchActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockStretchActionEntity(this))
{}

KoDbBlockStretchActionEntity::KoDbBlockStretchActionEntity(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockStretchActionEntity()
{
    initActionEntity(this, name, displayLocation);
}

KoDbBlockStretchActionEntity::~KoDbBlockStretchActionEntity() = default;

KoDbBlockPolarStretchActionEntity::KoDbBlockPolarStretchActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockPolarStretchActionEntity(this))
{}

KoDbBlockPolarStretchActionEntity::KoDbBlockPolarStretchActionEntity(const KoString& name,
                                                                     const KoGePoint3d& displayLocation)
    : KoDbBlockPolarStretchActionEntity()
{
    initActionEntity(this, name, displayLocation);
}

KoDbBlockPolarStretchActionEntity::~KoDbBlockPolarStretchActionEntity() = default;

KoDbBlockRotateActionEntity::KoDbBlockRotateActionEntity()
    : KoDbBlockActionEntityWithBasePt(new KoDbImpBlockRotateActionEntity(this))
{}

KoDbBlockRotateActionEntity::KoDbBlockRotateActionEntity(const KoString& name, const KoGePoint3d& displayLocation,
                                                         const KoGePoint3d& basePoint)
    : KoDbBlockRotateActionEntity()
{
    initActionEntity(this, name, displayLocation);
    baseImp(this)->basePoint = basePoint;
}

KoDbBlockRotateActionEntity::~KoDbBlockRotateActionEntity() = default;

KoDbBlockScaleActionEntity::KoDbBlockScaleActionEntity()
    : KoDbBlockActionEntityWithBasePt(new KoDbImpBlockScaleActionEntity(this))
{}

KoDbBlockScaleActionEntity::KoDbBlockScaleActionEntity(const KoString& name, const KoGePoint3d& displayLocation,
                                                       const KoGePoint3d& basePoint)
    : KoDbBlockScaleActionEntity()
{
    initActionEntity(this, name, displayLocation);
    baseImp(this)->basePoint = basePoint;
}

KoDbBlockScaleActionEntity::~KoDbBlockScaleActionEntity() = default;

KoDbBlockFlipActionEntity::KoDbBlockFlipActionEntity() : KoDbBlockActionEntity(new KoDbImpBlockFlipActionEntity(this))
{}

KoDbBlockFlipActionEntity::KoDbBlockFlipActionEntity(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockFlipActionEntity()
{
    initActionEntity(this, name, displayLocation);
}

KoDbBlockFlipActionEntity::~KoDbBlockFlipActionEntity() = default;

KoDbBlockArrayActionEntity::KoDbBlockArrayActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockArrayActionEntity(this))
{}

KoDbBlockArrayActionEntity::KoDbBlockArrayActionEntity(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockArrayActionEntity()
{
    initActionEntity(this, name, displayLocation);
}

KoDbBlockArrayActionEntity::~KoDbBlockArrayActionEntity() = default;

KoDbBlockLookupActionEntity::KoDbBlockLookupActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockLookupActionEntity(this))
{}

KoDbBlockLookupActionEntity::KoDbBlockLookupActionEntity(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockLookupActionEntity()
{
    initActionEntity(this, name, displayLocation);
}

KoDbBlockLookupActionEntity::~KoDbBlockLookupActionEntity() = default;
