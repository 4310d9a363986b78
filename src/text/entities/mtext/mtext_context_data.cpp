// The placement of an MText per annotation scale: its location, direction, attachment, sizes and columns, the
// geometry of its text box, and the object-context protocol that keeps the data.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/ztx_refusals.h"
#include "foundation/basics/sound_real.h"
#include "foundation/basics/whole_append.h"
#include "objects/scales/held_context_manager.h"
#include "runtime/classes/runtime_state.h"
#include "text/entities/attached_leaders.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_imp.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <typeinfo>

KORX_CONS_DEFINE_MEMBERS(KoDbMTextObjectContextData, KoDbAnnotScaleObjectContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_MTEXTOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextMTextPE, KoDbObjectContextPE)

using kodb::text::TextEditorColumns;

namespace {

constexpr double kPi = std::numbers::pi;

// The group codes of the context data in the exchange format.
#include "text/entities/mtext/mtext_context_data_groups.h"

// Whether an angle reads downwards: fuzzily 3π/2, or above π/2 (and not fuzzily π/2) up to 3π/2.
bool readsDownwards(double angle)
{
    const double a = fixangle(angle);
    if (fuzzeq(a, 3 * kPi / 2))
        return true;
    return a > kPi / 2 && !fuzzeq(a, kPi / 2) && a <= 3 * kPi / 2;
}

// The horizontal part of an attachment (0 left, 1 centre, 2 right) and the vertical part (0 top, 1 middle,
// 2 bottom).
int horizontalPart(std::int32_t attachment)
{
    return (attachment - 1) % 3;
}
int verticalPart(std::int32_t attachment)
{
    return (attachment - 1) / 3;
}

} // namespace

KoDbMTextObjectContextData::KoDbMTextObjectContextData()
    : KoDbAnnotScaleObjectContextData(new KoDbImpMTextObjectContextData(this))
{}

KoDbMTextObjectContextData::~KoDbMTextObjectContextData() = default;

KoDbImpMTextObjectContextData* KoDbMTextObjectContextData::mtextImp() const
{
    return static_cast<KoDbImpMTextObjectContextData*>(imp());
}

namespace {

bool soundPoint(const KoGePoint3d& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// Every change passes the write check and marks the data changed (the mark makes the check).
KoDbMTextPlacement& change(KoDbMTextObjectContextData& data)
{
    (void)data.setModified(true);
    return data.mtextImp()->values;
}

} // namespace

KoGePoint3d KoDbMTextObjectContextData::location() const
{
    return mtextImp()->values.location;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setLocation(const KoGePoint3d& location)
{
    // Not finite, a coordinate could not come back from a file, nor place the text anywhere.
    if (!soundPoint(location))
        return Tarn::eInvalidInput;
    change(*this).location = location;
    return Tarn::eOk;
}

KoGeVector3d KoDbMTextObjectContextData::direction() const
{
    return mtextImp()->values.direction;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setDirection(const KoGeVector3d& direction)
{
    // A direction without length, or with a coordinate that is not finite, has no unit vector to store.
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z) ||
        direction.isZeroLength())
        return Tarn::eInvalidInput;
    change(*this).direction = direction.normal();
    return Tarn::eOk;
}

KoDbMText::AttachmentPoint KoDbMTextObjectContextData::attachment() const
{
    return static_cast<KoDbMText::AttachmentPoint>(mtextImp()->values.attachment);
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setAttachment(KoDbMText::AttachmentPoint attachment)
{
    change(*this).attachment = attachment;
    return Tarn::eOk;
}

double KoDbMTextObjectContextData::definedWidth() const
{
    return mtextImp()->values.definedWidth;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setDefinedWidth(double width)
{
    if (!std::isfinite(width))
        return Tarn::eInvalidInput;
    change(*this).definedWidth = std::max(width, 0.0);
    return Tarn::eOk;
}

double KoDbMTextObjectContextData::actualWidth() const
{
    return mtextImp()->values.actualWidth;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setActualWidth(double width)
{
    if (!std::isfinite(width))
        return Tarn::eInvalidInput;
    change(*this).actualWidth = std::max(width, 0.0);
    return Tarn::eOk;
}

double KoDbMTextObjectContextData::definedHeight() const
{
    return mtextImp()->values.definedHeight;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setDefinedHeight(double height)
{
    if (!std::isfinite(height))
        return Tarn::eInvalidInput;
    change(*this).definedHeight = std::max(height, 0.0);
    return Tarn::eOk;
}

double KoDbMTextObjectContextData::actualHeight() const
{
    return mtextImp()->values.actualHeight;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setActualHeight(double height)
{
    if (!std::isfinite(height))
        return Tarn::eInvalidInput;
    change(*this).actualHeight = std::max(height, 0.0);
    return Tarn::eOk;
}

KoDb::TextHorzMode KoDbMTextObjectContextData::horizontalMode() const
{
    const std::int32_t a = mtextImp()->values.attachment;
    if (a >= 1 && a <= 12)
        return static_cast<KoDb::TextHorzMode>((a - 1) % 3);
    if (a >= 13 && a <= 16)
        return KoDb::kTextAlign;
    if (a >= 17 && a <= 20)
        return KoDb::kTextFit;
    if (a >= 21 && a <= 24)
        return KoDb::kTextMid;
    return KoDb::kTextLeft;
}

KoDb::TextVertMode KoDbMTextObjectContextData::verticalMode() const
{
    const std::int32_t a = mtextImp()->values.attachment;
    if (a >= 1 && a <= 9)
        return static_cast<KoDb::TextVertMode>(3 - (a - 1) / 3);
    if (a >= 13 && a <= 24)
        return static_cast<KoDb::TextVertMode>((a - 13) % 4);
    return KoDb::kTextBase;
}

namespace {

std::int32_t attachmentOfModes(KoDb::TextHorzMode h, KoDb::TextVertMode v)
{
    const int vertical = v >= 0 && v <= 2 ? v : 3;
    switch (h) {
    case KoDb::kTextAlign: return 13 + vertical;
    case KoDb::kTextFit: return 17 + vertical;
    case KoDb::kTextMid: return 21 + vertical;
    default: break;
    }
    const int horizontal = h == KoDb::kTextLeft || h == KoDb::kTextCenter ? h : KoDb::kTextRight;
    switch (v) {
    case KoDb::kTextBase: return 10 + horizontal;
    case KoDb::kTextBottom: return 7 + horizontal;
    case KoDb::kTextVertMid: return 4 + horizontal;
    default: return 1 + horizontal;
    }
}

} // namespace

Tarn::ErrorStatus KoDbMTextObjectContextData::setHorizontalMode(KoDb::TextHorzMode mode)
{
    return setAttachment(static_cast<KoDbMText::AttachmentPoint>(attachmentOfModes(mode, verticalMode())));
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setVerticalMode(KoDb::TextVertMode mode)
{
    return setAttachment(static_cast<KoDbMText::AttachmentPoint>(attachmentOfModes(horizontalMode(), mode)));
}

Tarn::ErrorStatus KoDbMTextObjectContextData::chgYattach()
{
    KoDbMTextPlacement& p = change(*this);
    if (p.attachment >= 1 && p.attachment <= 3)
        p.attachment += 6;
    else if (p.attachment >= 7 && p.attachment <= 9)
        p.attachment -= 6;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::chgdirXattach()
{
    KoDbMTextPlacement& p = change(*this);
    p.direction = -p.direction;
    if (p.attachment >= 1 && p.attachment <= 9) {
        if (horizontalPart(p.attachment) == 0)
            p.attachment += 2;
        else if (horizontalPart(p.attachment) == 2)
            p.attachment -= 2;
    }
    return Tarn::eOk;
}

namespace {

// The angle of the x axis of the current user coordinate system of the drawing; of the working drawing for null.
double ucsAngleOf(const KoDbDatabase* drawing)
{
    KoDbGlobals* globals = drawing ? getGlobalsOf(drawing) : nullptr;
    return globals ? globals->legacyState().ucsAngle : kodb::workingLegacyState().ucsAngle;
}

// The drawing of data that are an object of it, or that an object of it owns.
const KoDbDatabase* drawingOf(const KoDbObject& data)
{
    return data.database() ? data.database() : data.ownerId().database();
}

} // namespace

double kodb::mtextDataRotation(const KoDbMTextObjectContextData& data, const KoGeVector3d& normal,
                               const KoDbDatabase* drawing)
{
    const KoGeVector3d n = normal.isZeroLength() ? KoGeVector3d::kZAxis : normal.normal();
    const KoGeVector3d inPlane = KoGeMatrix3d::worldToPlane(n) * data.mtextImp()->values.direction;
    return fixangle(std::atan2(inPlane.y, inPlane.x)) - ucsAngleOf(drawing);
}

Tarn::ErrorStatus kodb::setMTextDataDirFromAngle(KoDbMTextObjectContextData& data, double angle,
                                                 const KoGeVector3d& normal, const KoDbDatabase* drawing)
{
    const KoGeVector3d n = normal.isZeroLength() ? KoGeVector3d::kZAxis : normal.normal();
    const double a = angle + ucsAngleOf(drawing);
    return data.setDirection(KoGeMatrix3d::planeToWorld(n) * KoGeVector3d(std::cos(a), std::sin(a), 0.0));
}

double KoDbMTextObjectContextData::rotation(const KoGeVector3d& normal) const
{
    return kodb::mtextDataRotation(*this, normal, drawingOf(*this));
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setDirFromAngle(double angle, const KoGeVector3d& normal)
{
    return kodb::setMTextDataDirFromAngle(*this, angle, normal, drawingOf(*this));
}

Tarn::ErrorStatus KoDbMTextObjectContextData::transformBy(const KoGeMatrix3d& transform, const KoGeVector3d& newNormal,
                                                          double rotationBefore, bool mirror, double scale)
{
    KoDbMTextPlacement& p = change(*this);
    p.location = transform * p.location;
    const KoGeVector3d turned = transform * p.direction;
    if (!turned.isZeroLength())
        p.direction = turned.normal();
    if (mirror) {
        // A mirror keeps the text readable: downwards before and after flips top and bottom, a change of reading
        // reverses the direction.
        if (readsDownwards(rotation(newNormal)) == readsDownwards(rotationBefore))
            (void)chgYattach();
        else
            (void)chgdirXattach();
    }
    if (scale != 1.0) {
        p.definedWidth *= scale;
        p.actualWidth *= scale;
        p.definedHeight *= scale;
        p.actualHeight *= scale;
    }
    return Tarn::eOk;
}

namespace {

// The offset of the top-left corner from the location at an attachment: x along the width, d down the height.
KoGeVector3d fromTopLeft(std::int32_t attachment, const KoGeVector3d& x, const KoGeVector3d& d)
{
    if (attachment < 1 || attachment > 9)
        return KoGeVector3d();
    return x * (horizontalPart(attachment) / 2.0) + d * (verticalPart(attachment) / 2.0);
}

} // namespace

Tarn::ErrorStatus KoDbMTextObjectContextData::setAttachmentMovingLocation(KoDbMText::AttachmentPoint attachment,
                                                                          const KoGeVector3d& normal, double textHeight)
{
    if (attachment < 1 || attachment > 9)
        return Tarn::eInvalidInput;
    const KoDbMTextPlacement& v = mtextImp()->values;
    const KoGeVector3d x = v.direction * (zeroWidth(textHeight) ? v.actualWidth : v.definedWidth);
    const KoGeVector3d d =
        v.direction.crossProduct(normal) * (v.definedHeight != 0.0 ? v.definedHeight : v.actualHeight);
    const KoGePoint3d topLeft = v.location - fromTopLeft(v.attachment, x, d);
    KoDbMTextPlacement& p = change(*this);
    p.location = topLeft + fromTopLeft(attachment, x, d);
    p.attachment = attachment;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::xlateLocation(const KoGeVector3d& offset)
{
    change(*this).location += offset;
    return Tarn::eOk;
}

bool KoDbMTextObjectContextData::zeroWidth(double textHeight) const
{
    return textHeight / 10.0 >= mtextImp()->values.definedWidth;
}

void getMTextCorners(KoArray<KoGePoint3d>& corners, const KoGeVector3d& xAxis, const KoGeVector3d& upAxis,
                     KoDbMText::AttachmentPoint attachment, const KoGePoint3d& location, double actualWidth,
                     double definedWidth, double actualHeight, double definedHeight, bool topToBottom,
                     double textHeight)
{
    const bool noWidth = textHeight / 10.0 >= definedWidth;
    double w = 0.0;
    double h = 0.0;
    if (!topToBottom) {
        w = noWidth ? actualWidth : definedWidth;
        h = definedHeight != 0.0 ? definedHeight : actualHeight;
    } else {
        w = definedHeight != 0.0 ? definedHeight : actualWidth;
        h = noWidth ? actualHeight : definedWidth;
    }
    KoGePoint3d p = location;
    if (attachment >= 1 && attachment <= 9)
        p += upAxis * (h * verticalPart(attachment) / 2.0) - xAxis * (w * horizontalPart(attachment) / 2.0);
    // The four come together or not at all: a box short of a corner would put the others in its place.
    kodb::WholeAppend box(corners);
    (void)box.addAll({p, p + xAxis * w, p - upAxis * h, p - upAxis * h + xAxis * w});
}

void KoDbMTextObjectContextData::getCorners(KoArray<KoGePoint3d>& corners, const KoGeVector3d& normal, bool topToBottom,
                                            double textHeight) const
{
    const KoDbMTextPlacement& v = mtextImp()->values;
    KoGeVector3d up = normal.crossProduct(v.direction);
    if (!up.isZeroLength())
        up = up.normal();
    getMTextCorners(corners, v.direction, up, static_cast<KoDbMText::AttachmentPoint>(v.attachment), v.location,
                    v.actualWidth, v.definedWidth, v.actualHeight, v.definedHeight, topToBottom, textHeight);
}

// Columns

KoDbMText::ColumnType KoDbMTextObjectContextData::columnType() const
{
    const TextEditorColumns* c = mtextImp()->columns.get();
    return static_cast<KoDbMText::ColumnType>(c ? c->type() : 0);
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setColumnType(KoDbMText::ColumnType type)
{
    // A type that no file reader takes would make the drawing unreadable.
    if (!TextEditorColumns::valid_type(type))
        return Tarn::eInvalidInput;
    (void)change(*this);
    auto& columns = mtextImp()->columns;
    if (type == KoDbMText::kNoColumns) {
        columns.reset();
        return Tarn::eOk;
    }
    if (!columns)
        columns = std::make_unique<TextEditorColumns>();
    columns->set_type(type);
    return Tarn::eOk;
}

namespace {

// What the column setters take: a count that the file readers read back (they refuse more than a text may have, and
// allocate nothing for it), and finite sizes, as a layout places the columns by them.
bool anyFlag(bool)
{
    return true;
}

bool readableCount(std::int32_t count)
{
    return count >= 0 && count <= TextEditorColumns::kMaxCount;
}

bool soundSize(double size)
{
    return std::isfinite(size);
}

} // namespace

#define KODB_COLUMN_VALUE(GETTER, SETTER, TYPE, NONE, READ, WRITE, TAKES) \
    TYPE KoDbMTextObjectContextData::GETTER() const                       \
    {                                                                     \
        const TextEditorColumns* c = mtextImp()->columns.get();           \
        return c ? c->READ() : NONE;                                      \
    }                                                                     \
    Tarn::ErrorStatus KoDbMTextObjectContextData::SETTER(TYPE value)      \
    {                                                                     \
        if (!TAKES(value))                                                \
            return Tarn::eInvalidInput;                                   \
        (void)change(*this);                                              \
        if (TextEditorColumns* c = mtextImp()->columns.get())             \
            c->WRITE(value);                                              \
        return Tarn::eOk;                                                 \
    }

KODB_COLUMN_VALUE(columnAutoHeight, setColumnAutoHeight, bool, true, auto_height, set_auto_height, anyFlag)
KODB_COLUMN_VALUE(columnCount, setColumnCount, std::int32_t, 0, count, set_count, readableCount)
KODB_COLUMN_VALUE(columnWidth, setColumnWidth, double, 0.0, width, set_width, soundSize)
KODB_COLUMN_VALUE(columnGutter, setColumnGutter, double, 0.0, gutter, set_gutter, soundSize)
KODB_COLUMN_VALUE(columnFlowReversed, setColumnFlowReversed, bool, false, flow_reversed, set_flow_reversed, anyFlag)

#undef KODB_COLUMN_VALUE

double KoDbMTextObjectContextData::columnHeight(std::int32_t index) const
{
    const TextEditorColumns* c = mtextImp()->columns.get();
    return c ? c->height(index) : 0.0;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::setColumnHeight(std::int32_t index, double height)
{
    // A height for a column that no text may have would only take memory; a negative height is the one a layout
    // measured where the user set none.
    if (index < 0 || index >= TextEditorColumns::kMaxCount || !std::isfinite(height))
        return Tarn::eInvalidInput;
    (void)change(*this);
    if (TextEditorColumns* c = mtextImp()->columns.get())
        c->set_height(index, height);
    return Tarn::eOk;
}

// Audit

// An invalid measured size is repaired to 0 when fixing: the next layout measures it again.
Tarn::ErrorStatus KoDbMTextObjectContextData::audit(KoDbAuditInfo* info, KoDbMText*)
{
    KoDbMTextPlacement& v = mtextImp()->values;
    const bool fix = info->fixErrors();
    int found = 0;
    const auto finding = [&](auto repair) {
        ++found;
        if (fix)
            repair();
    };
    if (v.attachment < 1 || v.attachment > 9)
        finding([&] { v.attachment = KoDbMText::kTopLeft; });
    if (!kodb::isSoundReal(v.location.x) || !kodb::isSoundReal(v.location.y) || !kodb::isSoundReal(v.location.z))
        finding([&] { v.location = KoGePoint3d::kOrigin; });
    if (!kodb::isSoundReal(v.direction.x) || !kodb::isSoundReal(v.direction.y) || !kodb::isSoundReal(v.direction.z) ||
        !v.direction.isUnitLength())
        finding([&] { v.direction = KoGeVector3d::kXAxis; });
    if (!kodb::isSoundReal(v.definedWidth) || v.definedWidth < 0.0)
        finding([&] { v.definedWidth = 0.0; });
    if (!kodb::isSoundReal(v.actualHeight) || !kodb::isSoundReal(v.actualWidth))
        finding([&] {
            if (!kodb::isSoundReal(v.actualHeight))
                v.actualHeight = 0.0;
            if (!kodb::isSoundReal(v.actualWidth))
                v.actualWidth = 0.0;
        });
    if (found == 0)
        return Tarn::eOk;
    info->errorsFound(found);
    if (!fix)
        return Tarn::eLeftErrorsUnfixed;
    info->errorsFixed(found);
    (void)setModified(true);
    return Tarn::eFixedAllErrors;
}

// Copying and filing

Tarn::ErrorStatus KoDbMTextObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    if (!other || other->isA() != desc())
        return Tarn::eIllegalEntityType;
    const auto* source = static_cast<const KoDbMTextObjectContextData*>(other);
    KoDbImpMTextObjectContextData& mine = *mtextImp();
    mine.values = source->mtextImp()->values;
    const TextEditorColumns* columns = source->mtextImp()->columns.get();
    mine.columns = columns ? std::make_unique<TextEditorColumns>(*columns) : nullptr;
    (void)setModified(true);
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

Tarn::ErrorStatus KoDbMTextObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbMTextPlacement& v = mtextImp()->values;
    (void)filer->writeInt32(v.attachment);
    (void)filer->writeVector3d(v.direction);
    (void)filer->writePoint3d(v.location);
    (void)filer->writeDouble(v.definedWidth);
    (void)filer->writeDouble(v.definedHeight);
    (void)filer->writeDouble(v.actualWidth);
    (void)filer->writeDouble(v.actualHeight);
    return TextEditorColumns::zsfOut(filer, mtextImp()->columns.get());
}

Tarn::ErrorStatus KoDbMTextObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbMTextPlacement read;
    (void)filer->readInt32(&read.attachment);
    (void)filer->readVector3d(&read.direction);
    (void)filer->readPoint3d(&read.location);
    (void)filer->readDouble(&read.definedWidth);
    (void)filer->readDouble(&read.definedHeight);
    (void)filer->readDouble(&read.actualWidth);
    (void)filer->readDouble(&read.actualHeight);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    std::unique_ptr<TextEditorColumns> columns;
    // Data of class version 1 carry no columns.
    if (KoDbImpObjectContextData::of(this)->classVersion > 1) {
        const Tarn::ErrorStatus read = TextEditorColumns::zsfIn(filer, columns);
        if (read != Tarn::eOk)
            return read;
    }
    mtextImp()->values = read;
    mtextImp()->columns = std::move(columns);
    (void)setModified(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMTextObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbMTextPlacement& v = mtextImp()->values;
    (void)filer->writeInt16(kGroupAttachment, static_cast<std::int16_t>(v.attachment));
    (void)filer->writeVector3d(kGroupDirection, v.direction);
    (void)filer->writePoint3d(kGroupLocation, v.location);
    (void)filer->writeDouble(kGroupDefinedWidth, v.definedWidth);
    (void)filer->writeDouble(kGroupDefinedHeight, v.definedHeight);
    (void)filer->writeDouble(kGroupActualWidth, v.actualWidth);
    (void)filer->writeDouble(kGroupActualHeight, v.actualHeight);
    const TextEditorColumns* c = mtextImp()->columns.get();
    (void)filer->writeInt16(kGroupColumnType, static_cast<std::int16_t>(c ? c->type() : 0));
    if (c && c->type() != 0) {
        (void)filer->writeInt16(kGroupColumnCount, static_cast<std::int16_t>(c->count()));
        (void)filer->writeDouble(kGroupColumnWidth, c->width());
        (void)filer->writeDouble(kGroupColumnGutter, c->gutter());
        (void)filer->writeInt16(kGroupColumnAutoHeight, c->auto_height() ? 1 : 0);
        (void)filer->writeInt16(kGroupColumnFlowReversed, c->flow_reversed() ? 1 : 0);
        if (c->manual_heights())
            for (std::int32_t i = 0; i < c->count(); ++i)
                (void)filer->writeDouble(kGroupColumnHeight, std::max(c->height(i), 0.0));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMTextObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus base = KoDbAnnotScaleObjectContextData::ztxInFields(filer);
    if (base != Tarn::eOk)
        return base;
    KoDbMTextPlacement read = mtextImp()->values;
    auto columns = std::make_unique<TextEditorColumns>();
    std::int32_t heights = 0;
    std::uint32_t seen = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    const auto point = [&item] {
        return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
    };
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupAttachment:
            read.attachment = item.resval.rint >= 1 && item.resval.rint <= 9 ? item.resval.rint : 1;
            seen |= 1;
            break;
        case kGroupDirection:
            read.direction = point().asVector();
            seen |= 2;
            break;
        case kGroupLocation:
            read.location = point();
            seen |= 4;
            break;
        case kGroupDefinedWidth:
            read.definedWidth = item.resval.rreal;
            seen |= 8;
            break;
        case kGroupDefinedHeight:
            read.definedHeight = item.resval.rreal;
            seen |= 16;
            break;
        case kGroupActualWidth:
            read.actualWidth = item.resval.rreal;
            seen |= 32;
            break;
        case kGroupActualHeight:
            read.actualHeight = item.resval.rreal;
            seen |= 64;
            break;
        case kGroupColumnType:
            columns->set_type(TextEditorColumns::valid_type(item.resval.rint) ? item.resval.rint : 0);
            break;
        case kGroupColumnCount:
            if (TextEditorColumns::valid_count(item.resval.rint))
                columns->set_count(item.resval.rint);
            break;
        case kGroupColumnWidth: columns->set_width(item.resval.rreal); break;
        case kGroupColumnGutter: columns->set_gutter(item.resval.rreal); break;
        case kGroupColumnAutoHeight: columns->set_auto_height(item.resval.rint != 0); break;
        case kGroupColumnFlowReversed: columns->set_flow_reversed(item.resval.rint != 0); break;
        case kGroupColumnHeight:
            if (heights < TextEditorColumns::kMaxCount)
                columns->set_height(heights++, item.resval.rreal);
            break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    for (std::uint32_t bit = 1; bit <= 64; bit <<= 1)
        if ((seen & bit) == 0)
            return kodb::refuseMissingZtxGroup(filer, static_cast<std::int32_t>(bit));
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return status;
    if (!read.direction.isZeroLength())
        read.direction = read.direction.normal();
    mtextImp()->values = read;
    mtextImp()->columns = columns->type() != 0 ? std::move(columns) : nullptr;
    (void)setModified(true);
    return Tarn::eOk;
}

// The protocol

KoDbObjectContextData* KoDbObjectContextMTextPE::createContextData(const KoDbObject* object, const KoString&,
                                                                   const KoDbObjectContext* context,
                                                                   KoDbObjectContextData* templateData,
                                                                   const KoDbContextDataSubManager* subManager) const
{
    if (!KoDbMText::cast(object) || !subManager)
        return nullptr;
    const KoDbObjectContextData* source = KoDbMTextObjectContextData::cast(templateData);
    if (!source)
        source = subManager->getDefaultContextData();
    KoDbObjectContextData* made = source ? KoDbObjectContextData::cast(source->clone()) : nullptr;
    if (!made)
        made = new KoDbMTextObjectContextData;
    if (context)
        (void)made->setContext(*context);
    return made;
}

KoDbObjectContextDataManager* KoDbObjectContextMTextPE::contextDataManager(const KoDbObject* object, bool update) const
{
    KoDbObjectContextDataManager* manager = kodb::heldContextManager<KoDbMText>(object, &KoDbMText::mtextImp);
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextMTextPE::saveContextDataManager(KoDbObject* object,
                                                                   KoDbObjectContextDataManager* manager) const
{
    return kodb::storeHeldContextManager<KoDbMText>(object, manager, &KoDbMText::mtextImp);
}

namespace {

double ratioOf(const KoDbObjectContext* context)
{
    double ratio = 1.0;
    const auto* scale = KoDbAnnotationScale::cast(context);
    if (!scale || scale->getScale(ratio) != Tarn::eOk || ratio == 0.0)
        return 1.0;
    return ratio;
}

} // namespace

// A scale added from a template keeps the size on paper: the sizes are scaled by the ratio of the two scales.
Tarn::ErrorStatus KoDbObjectContextMTextPE::addContext(KoDbObject* object, const KoDbObjectContext& context,
                                                       KoDbObjectContextData* templateData) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    if (hasContext(object, context))
        return Tarn::eOk;
    const KoString name = context.collectionName();
    if (!templateData && numContexts(object, name) > 0)
        templateData = getDefaultContextData(object, name, false);
    // The default data of an MText without scales give way to the first scale's data: a template that is those data
    // is read from a copy once the scale is added.
    std::unique_ptr<KoDbObjectContextData> kept;
    if (templateData && numContexts(object, name) == 0 && templateData == getDefaultContextData(object, name, false)) {
        kept.reset(KoDbObjectContextData::cast(templateData->clone()));
        if (!kept)
            return Tarn::eOutOfMemory;
    }
    const Tarn::ErrorStatus status = KoDbObjectContextPE::addContext(object, context, templateData);
    if (kept)
        templateData = kept.get();
    const auto* from = KoDbMTextObjectContextData::cast(templateData);
    if (status != Tarn::eOk || !from)
        return status;
    // The new data take the template's sizes at the new scale; a throw on the way takes the scale off again.
    const auto sizeForScale = [&] {
        auto* made = KoDbMTextObjectContextData::cast(getContextData(object, context));
        const std::unique_ptr<KoDbObjectContext> fromContext(from->context());
        if (!made || made == from || !KoDbAnnotationScale::cast(&context) ||
            !KoDbAnnotationScale::cast(fromContext.get()))
            return;
        const double r = ratioOf(fromContext.get()) / ratioOf(&context);
        (void)made->setDefinedWidth(from->definedWidth() * r);
        (void)made->setActualWidth(from->actualWidth() * r);
        (void)made->setDefinedHeight(from->definedHeight() * r);
        (void)made->setActualHeight(from->actualHeight() * r);
        if (from->columnType() != KoDbMText::kNoColumns) {
            (void)made->setColumnWidth(from->columnWidth() * r);
            (void)made->setColumnGutter(from->columnGutter() * r);
            if (made->columnType() == KoDbMText::kDynamicColumns && !made->columnAutoHeight())
                for (std::int32_t i = 0; i < made->columnCount(); ++i)
                    (void)made->setColumnHeight(i, from->columnHeight(i) * r);
        }
        // A larger scale moves the text away from the end of an attached leader, which stays where it is.
        if (r > 1.0)
            if (const KoArray<void*>* entries = object->reactors())
                for (int i = 0; i < entries->length(); ++i) {
                    KoGePoint3d end;
                    if (kodbIsPersistentReactor((*entries)[i]) &&
                        kodbAttachedLeaderEnd(kodbPersistentReactorObjectId((*entries)[i]), end))
                        (void)made->setLocation(end + (from->location() - end) * r);
                }
    };
    try {
        sizeForScale();
    } catch (...) {
        if (hasContext(object, context))
            (void)removeContext(object, context);
        throw;
    }
    return status;
}

Tarn::ErrorStatus KoDbObjectContextMTextPE::synchronizeContextData(const KoDbObject* object,
                                                                   const KoDbObjectContext& context) const
{
    return kodb::synchronizeEveryScale<KoDbMTextObjectContextData>(
        *this, object, context, [](const KoDbMTextObjectContextData& given, KoDbMTextObjectContextData& other) {
            (void)other.setLocation(given.location());
            (void)other.setDirection(given.direction());
        });
}

KoDbMTextObjectContextData* getMTextAnnoScaleDefaultContextData(const KoDbMText* mtext)
{
    const KoDbObjectContextPE* pe = mtext ? KoDbObjectContextPE::getObjectContextPE(mtext) : nullptr;
    if (!pe)
        return nullptr;
    return KoDbMTextObjectContextData::cast(
        pe->getDefaultContextData(mtext, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true));
}

namespace {

// Whether the MText's class keeps the protocol extension of its own: known without looking while no class's
// extension has changed since it was last found so. The finding is kept for an MText of that very class alone, whose
// class is the one a look-up at its making asks about.
bool keepsOwnExtension(const KoDbMText& mtext)
{
    const KoDbImpMText& imp = *mtext.mtextImp();
    const bool ownClass = typeid(mtext) == typeid(KoDbMText);
    if (ownClass && imp.ownExtensionFoundAt == kodb::gExtensionChanges + 1)
        return true;
    const KoRxObject* extension = mtext.queryX(KoDbObjectContextInterface::desc());
    if (!extension || typeid(*extension) != typeid(KoDbObjectContextMTextPE))
        return false;
    if (ownClass)
        imp.ownExtensionFoundAt = kodb::gExtensionChanges + 1;
    return true;
}

// The answer of the full look-up below when it can be had without it: the MText's class keeps its own protocol
// extension, whose look-up would load nothing and make no default, and the manager's settled data of the annotation
// scales are then the answer whatever the current scale. Null when that does not hold.
KoDbObjectContextData* settledCurrentData(const KoDbMText& mtext)
{
    if (!keepsOwnExtension(mtext))
        return nullptr;
    const KoDbObjectContextDataManager* manager = mtext.mtextImp()->contextManager();
    return manager ? manager->settledAnnotationScaleData() : nullptr;
}

} // namespace

// A new MText holds no data, has no extension dictionary to load them from and no database: with its class's own
// protocol extension, the look-up of its default data makes the manager, gives it to the MText and adds the
// sub-manager of the annotation scales, which makes the default. That is done here without the look-up's
// general steps; any other extension, or an MText that holds a manager already, takes the look-up.
void kodb::makeNewMTextDefaultData(KoDbMText& mtext)
{
    const KoRxObject* extension = mtext.queryX(KoDbObjectContextInterface::desc());
    KoDbImpMText& imp = *mtext.mtextImp();
    if (!extension || typeid(*extension) != typeid(KoDbObjectContextMTextPE) || imp.contextManager() ||
        mtext.database()) {
        (void)getMTextAnnoScaleDefaultContextData(&mtext);
        return;
    }
    // The look-up asked about the class being made, which later look-ups of an MText of that class alone ask about.
    imp.ownExtensionFoundAt = kodb::gExtensionChanges + 1;
    // The default that the class's extension makes for a sub-manager without data is a data of its own class.
    auto* manager = new KoDbObjectContextDataManager;
    imp.setContextManager(manager);
    auto defaultData = std::make_unique<KoDbMTextObjectContextData>();
    auto* subManager = new KoDbContextDataSubManager(&mtext, manager, defaultData.get());
    (void)defaultData.release(); // the sub-manager's now
    manager->appendSubManager(subManager);
}

// Under the class's own protocol extension, most MText hold their default data alone, whose save is done here.
void kodb::saveMTextContextData(const KoDbMText& mtext)
{
    if (keepsOwnExtension(mtext) && kodb::saveDefaultsOnlyContextData(mtext, mtext.mtextImp()->contextManager()))
        return;
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&mtext))
        (void)pe->saveContextData(&mtext);
}

KoDbMTextObjectContextData* getMTextAnnoScaleCurrentContextData(const KoDbMText* mtext)
{
    if (!mtext)
        return nullptr;
    if (KoDbObjectContextData* settled = settledCurrentData(*mtext))
        return KoDbMTextObjectContextData::cast(settled);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(mtext);
    if (!pe)
        return nullptr;
    return KoDbMTextObjectContextData::cast(
        pe->getCurrentContextData(mtext, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true));
}
