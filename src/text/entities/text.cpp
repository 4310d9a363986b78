// The single-line text: construction, its values, the placement it keeps per scale, and its identity.

#include <kodb/database/core/database.h>
#include <kodb/database/core/share_database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/entities/thickness_accessors.h"
#include "database/ids/reference_check.h"
#include "fonts/font_resolution.h"
#include "foundation/basics/sound_real.h"
#include "foundation/strings/text_copy.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_heights.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <numbers>

KORX_CONS_DEFINE_MEMBERS(KoDbText, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"TEXT", .appName = u"Plexibase Classes")

namespace {

constexpr double kMaxOblique = 1.4835298641951802;    // 85 degrees
constexpr double kMinBackOblique = 4.799655442984406; // 275 degrees

} // namespace

// The implementation

KoDbImpText::KoDbImpText(KoDbText* text) : KoDbImpEntity(text) {}

KoDbImpText::~KoDbImpText()
{
    delete mContextManager;
}

void KoDbImpText::setContextManager(KoDbObjectContextDataManager* manager)
{
    // Only stored: whoever replaces or removes a manager deletes the one it takes away.
    mContextManager = manager;
}

KoDbTextObjectContextData* KoDbImpText::currentData() const
{
    settlePendingHeight();
    return getTextAnnoScaleCurrentContextData(text());
}

KoDbTextObjectContextData* KoDbImpText::defaultData() const
{
    settlePendingHeight();
    return getTextAnnoScaleDefaultContextData(text());
}

void KoDbImpText::settlePendingHeight() const
{
    // The default data are asked for first: asking may bring the scales into memory.
    if (heightPendingScaling)
        kodb::settlePendingHeight(text(), getTextAnnoScaleDefaultContextData(text()), heightPendingScaling, height);
}

double KoDbImpText::scaleOf(const KoDbTextObjectContextData* data)
{
    return kodb::scaleOfData(data);
}

KoGePoint2d KoDbImpText::positionInEcs() const
{
    const KoDbTextObjectContextData* data = currentData();
    return data ? data->positionInEcs() : KoGePoint2d();
}

KoGePoint2d KoDbImpText::alignmentInEcs() const
{
    const KoDbTextObjectContextData* data = currentData();
    return data ? data->alignmentPointInEcs() : KoGePoint2d();
}

double KoDbImpText::rotation() const
{
    const KoDbTextObjectContextData* data = currentData();
    return data ? data->rotation() : 0.0;
}

KoDb::TextHorzMode KoDbImpText::horizontalMode() const
{
    const KoDbTextObjectContextData* data = currentData();
    return data ? data->horizontalMode() : KoDb::kTextLeft;
}

void KoDbImpText::setPositionInEcs(const KoGePoint3d& point)
{
    if (KoDbTextObjectContextData* data = currentData())
        (void)data->setPositionInEcs(KoGePoint2d(point.x, point.y));
    elevation = point.z;
}

void KoDbImpText::setAlignmentPointInEcs(const KoGePoint3d& point)
{
    if (KoDbTextObjectContextData* data = currentData())
        (void)data->setAlignmentPointInEcs(KoGePoint2d(point.x, point.y));
    elevation = point.z;
}

KoGePoint3d KoDbImpText::alignmentPointInEcs() const
{
    const KoGePoint2d point = alignmentInEcs();
    return KoGePoint3d(point.x, point.y, elevation);
}

bool KoDbImpText::isLeftBaseline() const
{
    return isLeftBaseline(currentData());
}

bool KoDbImpText::isLeftBaseline(const KoDbTextObjectContextData* data) const
{
    const KoDb::TextHorzMode mode = data ? data->horizontalMode() : KoDb::kTextLeft;
    return mode == KoDb::kTextLeft && verticalMode == KoDb::kTextBase;
}

KoGeVector3d KoDbImpText::storedNormal() const
{
    double x = 0.0;
    double y = 0.0;
    double z = 1.0;
    normal(x, y, z);
    return KoGeVector3d(x, y, z);
}

// +Z and the zero vector are kept by their state alone; any other normal takes three slots as a unit vector.
void KoDbImpText::setStoredNormal(const KoGeVector3d& n)
{
    if (n.x == 0.0 && n.y == 0.0 && (n.z == 0.0 || n.z == 1.0)) {
        storeNormalState(n.z == 0.0 ? kNormalZero : kNormalPlusZ);
        return;
    }
    // A set normal keeps its slots even when it comes out as +Z once normalised: it was given, not defaulted.
    const KoGeVector3d unit = n.normal();
    storeNormalState(kNormalStored);
    slots().setReal(kSlotNormalX, unit.x);
    slots().setReal(kSlotNormalY, unit.y);
    slots().setReal(kSlotNormalZ, unit.z);
}

KoGeMatrix3d KoDbImpText::planeToWorld() const
{
    KoGeVector3d n = storedNormal();
    if (n.isZeroLength())
        n = KoGeVector3d::kZAxis;
    return KoGeMatrix3d::planeToWorld(n);
}

KoGePoint3d KoDbImpText::toWorld(const KoGePoint2d& point) const
{
    return planeToWorld() * KoGePoint3d(point.x, point.y, elevation);
}

double KoDbImpText::heightAt(const KoDbTextObjectContextData* data) const
{
    settlePendingHeight();
    return height / scaleOf(data ? data : currentData());
}

void KoDbImpText::setHeightAt(const KoDbTextObjectContextData* data, double shown)
{
    settlePendingHeight();
    height = shown * scaleOf(data ? data : currentData());
}

bool KoDbImpText::isAnnotative() const
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(text());
    return pe && pe->annotative(text());
}

bool KoDbImpText::isPaperOriented() const
{
    const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(text());
    return pe && pe->paperOrientation(text());
}

KoDbDatabase* KoDbImpText::databaseOrWorking() const
{
    if (KoDbDatabase* own = database())
        return own;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

std::int32_t KoDbImpText::styleIndex() const
{
    if (textStyle.isNull())
        return -1;
    return getIndexFromId(textStyle, kMemberTextStyle);
}

// The fonts are loaded through the fonts folder's store, which also records them in the drawing's font table.
bool KoDbImpText::loadStyleFonts() const
{
    KoDbDatabase* drawing = databaseOrWorking();
    std::int32_t index = styleIndex();
    if (index < 0)
        index = 0;
    return drawing && kodb::getts(index, drawing) >= 0;
}

std::int16_t KoDbImpText::tcode() const
{
    return text()->isA() == KoDbText::desc() ? 7 : 26;
}

// After the entity's own step: its linetype and material are worked out anew against the drawing of the id, and
// the data that were made before the text had an id reach its extension dictionary. A text without a drawing (one
// that moves to another drawing has let go of its first) reads no id for the by-layer, by-block and standard
// forms, and keeps them as they are.
void KoDbImpText::attachToStub(KoDbStub* stub, bool newObject)
{
    const KoDbObjectId linetype = text()->linetypeId();
    const KoDbObjectId material = text()->materialId();
    const bool linetypeKnown = !linetype.isNull() || linetypeMode() == kModeExplicit;
    const bool materialKnown = !material.isNull() || materialMode() == kModeExplicit;
    KoDbImpEntity::attachToStub(stub, newObject);
    if (newObject) {
        if (linetypeKnown)
            storeLinetype(linetype);
        if (materialKnown)
            storeMaterial(material);
    }
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text()))
        (void)pe->saveContextData(text());
}

// The public class

KoDbText::KoDbText() : KoDbText(new KoDbImpText(this)) {}

KoDbText::KoDbText(KoDbImpText* imp) : KoDbEntity(imp)
{
    // Every text has its default placement from the start, also outside any database.
    (void)getTextAnnoScaleDefaultContextData(this);
}

KoDbText::KoDbText(const KoGePoint3d& position, const char16_t* text, KoDbObjectId style, double height,
                   double rotation)
    : KoDbText()
{
    (void)setPosition(position);
    if (text)
        (void)setTextString(text);
    (void)setTextStyle(style);
    (void)setHeight(height);
    (void)setRotation(rotation);
}

KoDbText::~KoDbText() = default;

KoDbImpText* KoDbText::textImp() const
{
    return static_cast<KoDbImpText*>(imp());
}

Tarn::ErrorStatus KoDbText::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xE4222C78, 0x3670, 0x4BB1, {0x9A, 0xD4, 0x7D, 0x8F, 0x3E, 0x58, 0x1F, 0x2D}};
    return Tarn::eOk;
}

KoGePoint3d KoDbText::position() const
{
    return textImp()->toWorld(textImp()->positionInEcs());
}

Tarn::ErrorStatus KoDbText::setPosition(const KoGePoint3d& position)
{
    KoDbImpText* t = textImp();
    const KoGePoint3d inPlane = t->planeToWorld().inverse() * position;
    // The height of the point above the text's plane is the text's elevation, which a drawing file's read replaces
    // by 0 when it is no valid real.
    if (!kodb::isSoundReal(inPlane.z))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    t->setPositionInEcs(inPlane);
    t->placed();
    return Tarn::eOk;
}

KoGePoint3d KoDbText::alignmentPoint() const
{
    return textImp()->toWorld(textImp()->alignmentInEcs());
}

Tarn::ErrorStatus KoDbText::setAlignmentPoint(const KoGePoint3d& point)
{
    if (textImp()->isLeftBaseline())
        return Tarn::eNotApplicable;
    KoDbImpText* t = textImp();
    const KoGePoint3d inPlane = t->planeToWorld().inverse() * point;
    if (!kodb::isSoundReal(inPlane.z))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    t->setAlignmentPointInEcs(inPlane);
    t->placed();
    return Tarn::eOk;
}

bool KoDbText::isDefaultAlignment() const
{
    return horizontalMode() == KoDb::kTextMid || textImp()->isLeftBaseline();
}

double KoDbText::rotation() const
{
    if (textImp()->isPaperOriented())
        return 0.0;
    return textImp()->rotation();
}

Tarn::ErrorStatus KoDbText::setRotation(double rotation)
{
    if (textImp()->isPaperOriented())
        return Tarn::eOk;
    assertWriteEnabled();
    if (KoDbTextObjectContextData* data = textImp()->currentData())
        (void)data->setRotation(fixangle(rotation));
    return Tarn::eOk;
}

KoDb::TextHorzMode KoDbText::horizontalMode() const
{
    return textImp()->horizontalMode();
}

Tarn::ErrorStatus KoDbText::setHorizontalMode(KoDb::TextHorzMode mode)
{
    if (mode < KoDb::kTextLeft || mode > KoDb::kTextFit)
        return Tarn::eInvalidInput;
    // Aligned and fitted text take their height from their two points, which cannot hold at every scale.
    if ((mode == KoDb::kTextAlign || mode == KoDb::kTextFit) && textImp()->isAnnotative())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    if (KoDbTextObjectContextData* data = textImp()->currentData())
        (void)data->setHorizontalMode(mode);
    return Tarn::eOk;
}

KoDb::TextVertMode KoDbText::verticalMode() const
{
    return static_cast<KoDb::TextVertMode>(textImp()->verticalMode);
}

Tarn::ErrorStatus KoDbText::setVerticalMode(KoDb::TextVertMode mode)
{
    if (mode < KoDb::kTextBase || mode > KoDb::kTextTop)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    textImp()->verticalMode = static_cast<std::int16_t>(mode);
    return Tarn::eOk;
}

double KoDbText::height() const
{
    return textImp()->heightAt(nullptr);
}

Tarn::ErrorStatus KoDbText::setHeight(double height)
{
    if (height <= 0.0)
        return Tarn::eInvalidInput;
    // The value of a multi-line attribute is an MText, which takes no height that is no valid real: the read of a
    // saved drawing would give the attribute its MText's height.
    if (textImp()->multilineValue() && !kodb::isSoundReal(height))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    textImp()->setHeightAt(nullptr, height);
    return Tarn::eOk;
}

double KoDbText::oblique() const
{
    return textImp()->oblique;
}

Tarn::ErrorStatus KoDbText::setOblique(double angle)
{
    const double normalised = fixangle(angle);
    // NaN passes both comparisons; a drawing file's read would make it 0.
    if (std::isnan(normalised) || (normalised > kMaxOblique && normalised < kMinBackOblique))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    textImp()->oblique = normalised;
    return Tarn::eOk;
}

double KoDbText::widthFactor() const
{
    return textImp()->widthFactor;
}

Tarn::ErrorStatus KoDbText::setWidthFactor(double factor)
{
    // Written so that NaN is refused too: no read keeps it.
    if (!(factor > 0.0 && factor <= 10000.0))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    textImp()->widthFactor = factor;
    return Tarn::eOk;
}

bool KoDbText::isMirroredInX() const
{
    return (textImp()->generationFlags & KoDbImpText::kMirroredInX) != 0;
}

Tarn::ErrorStatus KoDbText::mirrorInX(bool mirror)
{
    assertWriteEnabled();
    std::uint16_t& flags = textImp()->generationFlags;
    flags = mirror ? (flags | KoDbImpText::kMirroredInX) : (flags & ~KoDbImpText::kMirroredInX);
    return Tarn::eOk;
}

bool KoDbText::isMirroredInY() const
{
    return (textImp()->generationFlags & KoDbImpText::kMirroredInY) != 0;
}

Tarn::ErrorStatus KoDbText::mirrorInY(bool mirror)
{
    assertWriteEnabled();
    std::uint16_t& flags = textImp()->generationFlags;
    flags = mirror ? (flags | KoDbImpText::kMirroredInY) : (flags & ~KoDbImpText::kMirroredInY);
    return Tarn::eOk;
}

KoDbObjectId KoDbText::textStyle() const
{
    return textImp()->textStyle;
}

Tarn::ErrorStatus KoDbText::setTextStyle(KoDbObjectId style)
{
    const Tarn::ErrorStatus valid =
        DbUtil::validateId(style, KoDbTextStyleTableRecord::desc(), DbUtil::kRequireStub | DbUtil::kRejectErased);
    if (valid != Tarn::eOk)
        return valid;
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), style); own != Tarn::eOk)
        return own;
    assertWriteEnabled();
    textImp()->textStyle = style;
    return Tarn::eOk;
}

KoGeVector3d KoDbText::normal() const
{
    return textImp()->storedNormal();
}

Tarn::ErrorStatus KoDbText::setNormal(const KoGeVector3d& normal)
{
    if (normal.lengthSqrd() < 1e-10)
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    textImp()->setStoredNormal(normal);
    return Tarn::eOk;
}

KODB_ENTITY_THICKNESS(KoDbText, textImp)
KODB_ENTITY_SHADOWS_NEED_THICKNESS(KoDbText)

const char16_t* KoDbText::textStringConst() const
{
    return kodb::displayedText(*textImp()).c_str();
}

char16_t* KoDbText::textString() const
{
    const std::u16string& shown = kodb::displayedText(*textImp());
    return kodb::newTextCopy(shown);
}

Tarn::ErrorStatus KoDbText::setTextString(const char16_t* text)
{
    if (!text)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    std::u16string copy(text);
    if (!copy.empty()) {
        // The escapes resolve in place and never lengthen the text.
        const std::int32_t length = convertFromMIFCIF(copy.data());
        if (length >= 0 && static_cast<std::size_t>(length) <= copy.size())
            copy.resize(static_cast<std::size_t>(length));
        copy.resize(std::char_traits<char16_t>::length(copy.c_str()));
    }
    if (Tarn::ErrorStatus status = Tarn::eOk; textImp()->storesMultilineString(copy, status))
        return status;
    return kodb::storeTextString(*textImp(), std::move(copy));
}

Tarn::ErrorStatus KoDbText::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    KoGeVector3d n = normal();
    if (n.isZeroLength())
        n = KoGeVector3d::kZAxis;
    (void)plane.set(KoGeMatrix3d::planeToWorld(n) * KoGePoint3d(0.0, 0.0, textImp()->elevation), n);
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

void KoDbText::getEcs(KoGeMatrix3d& ecs) const
{
    ecs = textImp()->planeToWorld();
}

double KoDbText::drawnThickness() const
{
    return textImp()->thickness();
}

// Only a plain text keeps its graphics unmarked when its linetype changes: its characters do not show a
// linetype. Attributes and definitions mark theirs as any entity does.
Tarn::ErrorStatus KoDbText::setLinetype(KoDbObjectId linetypeId, bool doSubents)
{
    const bool plain = isA() == KoDbText::desc();
    const bool markedBefore = (textImp()->flags() & KoDbImpObject::kGraphicsModified) != 0;
    const Tarn::ErrorStatus status = KoDbEntity::setLinetype(linetypeId, doSubents);
    if (status == Tarn::eOk && plain && database() && !markedBefore)
        recordGraphicsModified(false);
    return status;
}

void KoDbText::subSetDatabaseDefaults(KoDbDatabase* database)
{
    if (!database)
        return;
    KoDbImpText* t = textImp();
    if (t->textStyle.isNull())
        t->textStyle = database->textstyle();
    if (height() <= 0.0) {
        double size = database->textsize();
        // A style that scales by itself takes the paper size of a text that does not.
        KoDbObject* style = nullptr;
        if (!t->textStyle.isNull() && kodbOpenKoDbObject(style, t->textStyle, KoDb::kForRead) == Tarn::eOk) {
            if (kodbAnnotative(style) && !t->isAnnotative()) {
                const double factor = getCurrentAnnoScaleFactor(database, this);
                if (factor != 0.0)
                    size /= factor;
            }
            (void)style->close();
        }
        if (size > 0.0)
            t->setHeightAt(nullptr, size);
    }
}

bool isBackwardTextAngle(double angle)
{
    constexpr double kHalfPi = std::numbers::pi / 2.0;
    constexpr double kThreeHalfPi = 4.71238898038469;
    if (fuzzeq(angle, kThreeHalfPi))
        return true;
    if (!(angle > kHalfPi && angle <= kThreeHalfPi))
        return false;
    return !fuzzeq(angle, kHalfPi);
}
