// The shape: accessors, the lookup of shapes by name, filing in both formats, the legacy record, listing and
// audit.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "database/objects/stored_value_accessors.h"
#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/curve/messages.h"
#include "entities/planar/messages.h"
#include "entities/planar/shape_imp.h"
#include "fonts/font_resolution.h"
#include "fonts/shape_store.h"
#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <string>

// Keeps a shape as a number within a shape-file text style and translates between that pair and a
// shape name. The position is held in the plane of the normal, so the accessors and the listing
// convert it to and from world coordinates. Lookups by name walk the text styles through
// forEachShapeFile, which loads a style's fonts before the shape store is asked; name() goes the
// other way and loads the fonts of its own style first. The filers, the legacy record and the
// audit all work on the same KoDbImpShape fields, which the accessors share.
KORX_CONS_DEFINE_MEMBERS(KoDbShape, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"SHAPE",
                         .appName = u"Plexibase Classes")

namespace {

// The group codes serve ztxOutFields and ztxInFields alike; changing one makes records already
// written unreadable under that group.
constexpr std::int16_t kGroupPosition = 10;
constexpr std::int16_t kGroupSize = 40;
constexpr std::int16_t kGroupName = 2;
constexpr std::int16_t kGroupNumber = 70;
constexpr std::int16_t kGroupRotation = 50;
constexpr std::int16_t kGroupWidth = 41;
constexpr std::int16_t kGroupOblique = 51;
constexpr std::int16_t kLegacyShape = 4;
constexpr std::int16_t kDerivedClass = 26;
// audit reports its replacement size as the literal text 0.18, so this value and that text must
// change together.
constexpr double kDefaultSize = 0.18;
constexpr double kObliqueLow = 1.4835298641951802;
constexpr double kObliqueHigh = 4.799655442984406;

// Null when no host services are installed, so callers must be ready for a missing database.
KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Walks the shape-file styles of a database, in table order, until the visitor answers true. A style whose fonts
// do not load goes to `unloaded` with its record: an answer of eOk goes on with that style, any other ends the
// walk with it.
template <typename Visitor, typename Unloaded>
Tarn::ErrorStatus forEachShapeFile(KoDbDatabase* database, Visitor visit, Unloaded unloaded, bool& found)
{
    // Cleared before the first return, so a caller can read it even when the table does not open.
    // An eOk result alone does not mean success: a walk that reaches the end without a match also
    // gives eOk.
    found = false;
    KoDbTextStyleTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForRead); status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus result = Tarn::eOk;
    std::int32_t index = 0;
    for (;; ++index) {
        KoDbObjectId id = getIdFromIndex(index, kMemberTextStyle, database);
        // A null id ends the walk only from index 1 on. At index 0 it is merely skipped, since
        // otherwise a table with nothing at 0 would look empty.
        if (index > 0 && id.isNull())
            break;
        if (id.isNull())
            continue;
        KoDbTextStyleTableRecord* style = nullptr;
        // A style that cannot be opened is passed over and does not end the walk, so one bad
        // record does not hide the styles after it.
        if (kodbOpenKoDbObject(style, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool shapeFile = style && style->isShapeFile();
        const char16_t* file = nullptr;
        // The name is copied while the record is still open, because the unloaded callback uses it
        // after the close.
        const std::u16string fileName = shapeFile && style->fileName(file) == Tarn::eOk && file ? file : u"";
        (void)style->close();
        if (!shapeFile)
            continue;
        // The fonts must be loaded before the visitor runs: the visitors call findShape and
        // getShapeName, which take no style and so depend on what was loaded last. Zero or less
        // counts as not loaded.
        if (kodb::getts(index, database) <= 0) {
            result = unloaded(fileName);
            if (result != Tarn::eOk)
                break;
        }
        if (visit(id)) {
            found = true;
            break;
        }
    }
    (void)table->close();
    // The loop leaves by break and not by return, so the table is closed on the way here. Keep it
    // so when adding an exit.
    return result;
}

// What setName does with a style whose shape file does not load.
Tarn::ErrorStatus shapeFileNotFound(const std::u16string&)
{
    // Ends the walk at the first style that does not load, even if a later style has the wanted
    // shape.
    return Tarn::eFileNotFound;
}

} // namespace

// Converts a copy, since ecs2wcs works in place and the stored point must stay in the plane's
// coordinates.
KoGePoint3d KoDbImpShape::worldPosition() const
{
    KoGePoint3d world = position;
    ecs2wcs(normal, world);
    return world;
}

// The comparison is for the exact class, so an object of a derived class gets 26 although it is a
// shape too.
std::int16_t KoDbImpShape::tcode() const
{
    return publicObject()->isA() == KoDbShape::desc() ? kLegacyShape : kDerivedClass;
}

// Answers 0 without trying when there is no style, no database or no table index for the style.
// Callers treat zero and negative answers alike, as fonts that did not load, and ask the shape
// store nothing in that case.
std::int32_t KoDbImpShape::loadStyleFonts(KoDbDatabase* database) const
{
    if (styleId.isNull() || !database)
        return 0;
    const std::int32_t index = getIndexFromId(styleId, kMemberTextStyle);
    if (index < 0)
        return 0;
    return kodb::getts(index, database);
}

KoDbShape::KoDbShape() : KoDbEntity(new KoDbImpShape(this)) {}

// Takes the position in world coordinates. It is converted with the normal that the new
// implementation object starts with, as the constructor receives none.
KoDbShape::KoDbShape(const KoGePoint3d& position, double size, double rotation, double widthFactor) : KoDbShape()
{
    KoDbImpShape* s = shapeImp();
    s->position = position;
    wcs2ecs(s->normal, s->position);
    s->size = size;
    s->rotation = fixangle(rotation);
    s->widthFactor = widthFactor;
}

KoDbShape::~KoDbShape() = default;

// The cast is unchecked. It holds because the default constructor installs a KoDbImpShape and the
// other constructor delegates to it.
KoDbImpShape* KoDbShape::shapeImp() const
{
    return static_cast<KoDbImpShape*>(imp());
}

Tarn::ErrorStatus KoDbShape::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x5E8B0C37, 0x2F6A, 0x4D1E, {0x9C, 0x41, 0x7A, 0x0D, 0x3B, 0x62, 0xE8, 0x15}};
    return Tarn::eOk;
}

KoGePoint3d KoDbShape::position() const
{
    return shapeImp()->worldPosition();
}

// The world point is converted with the normal held at this moment. When both are to change, set
// the normal first, or the point is stored for the old plane.
Tarn::ErrorStatus KoDbShape::setPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    KoGePoint3d local = position;
    wcs2ecs(shapeImp()->normal, local);
    shapeImp()->position = local;
    return Tarn::eOk;
}

KODB_STORED_VALUE(KoDbShape, shapeImp, double, size, setSize, size)

double KoDbShape::rotation() const
{
    return shapeImp()->rotation;
}

// The angle goes through fixangle here and in the constructor, whereas the filers and the legacy
// record store the value as it was read.
Tarn::ErrorStatus KoDbShape::setRotation(double rotation)
{
    assertWriteEnabled();
    shapeImp()->rotation = fixangle(rotation);
    return Tarn::eOk;
}

KODB_STORED_VALUE(KoDbShape, shapeImp, double, widthFactor, setWidthFactor, widthFactor)
KODB_STORED_VALUE(KoDbShape, shapeImp, double, oblique, setOblique, oblique)
KODB_STORED_VALUE(KoDbShape, shapeImp, double, thickness, setThickness, shapeThickness)

KoGeVector3d KoDbShape::normal() const
{
    return shapeImp()->normal;
}

// Refuses a vector whose squared length is below 1e-10, that is, shorter than 1e-5: (0, 0, 1e-6)
// is refused, while (0, 0, 1e-4) is stored as (0, 0, 1). The negated comparison also refuses NaN,
// which a plain less-than would let through.
Tarn::ErrorStatus KoDbShape::setNormal(const KoGeVector3d& normal)
{
    if (!(normal.dotProduct(normal) >= 1e-10))
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    shapeImp()->normal = normal.normal();
    return Tarn::eOk;
}

KODB_STORED_VALUE(KoDbShape, shapeImp, std::int16_t, shapeNumber, setShapeNumber, shapeNumber)
KODB_STORED_VALUE(KoDbShape, shapeImp, KoDbObjectId, styleId, setStyleId, styleId)

void KoDbShape::getEcs(KoGeMatrix3d& ecs) const
{
    // The matrix is built from the normal alone, so it does not carry the shape's position or
    // rotation.
    ecs = KoGeMatrix3d::planeToWorld(shapeImp()->normal);
}

// Gives a new string that the caller must release with koutDelBuffer, as ztxOutFields and list do.
// Null is an ordinary answer: the shape is in no database or not in the working one, its fonts do
// not load, or its number has no name there.
char16_t* KoDbShape::name() const
{
    KoDbDatabase* own = database();
    if (!own || own != workingDatabase())
        return nullptr;
    if (shapeImp()->loadStyleFonts(own) <= 0)
        return nullptr;
    std::u16string text;
    // Zero means that the name was found. The cast passes the stored 16 bits as an unsigned
    // number.
    if (kodb::getShapeName(static_cast<std::uint16_t>(shapeImp()->shapeNumber), text) != 0)
        return nullptr;
    char16_t* copy = nullptr;
    if (koutNewString(text.c_str(), copy) != Tarn::eOk)
        return nullptr;
    return copy;
}

// Needs a shape that is already in a database, because the styles searched are those of that
// database. The first style that has the name wins.
Tarn::ErrorStatus KoDbShape::setName(const char16_t* name)
{
    assertWriteEnabled();
    KoDbDatabase* own = database();
    if (!own)
        return Tarn::eNotInDatabase;
    if (!name)
        return Tarn::eInvalidInput;
    const std::u16string wanted(name);
    std::int32_t number = -1;
    KoDbObjectId style;
    bool found = false;
    const Tarn::ErrorStatus status = forEachShapeFile(
        own,
        [&](KoDbObjectId id) {
            // Both variables are overwritten at each style visited, so they mean something only
            // when the walk reports a match.
            number = kodb::findShape(wanted);
            style = id;
            return number > 0;
        },
        shapeFileNotFound, found);
    if (status != Tarn::eOk)
        return status;
    if (!found)
        return Tarn::eRecordNotInTable;
    // Number and style are stored together and only after a match, so a failed call leaves the
    // shape as it was.
    shapeImp()->shapeNumber = static_cast<std::int16_t>(number);
    shapeImp()->styleId = style;
    return Tarn::eOk;
}

// The order of the writes is the file layout; zsfInFields reads the same sequence, and a field
// added to one must be added at the same place in the other.
Tarn::ErrorStatus KoDbShape::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShape* s = shapeImp();
    const KoDb::FilerType type = filer->filerType();
    // Filers that translate or purge ids get the style reference alone, since the numbers are of
    // no use to them.
    if (type == KoDb::kIdXlateFiler || type == KoDb::kPurgeFiler)
        return filer->writeHardPointerId(s->styleId);
    (void)filer->writePoint3d(s->position);
    (void)filer->writeDouble(s->size);
    (void)filer->writeDouble(s->rotation);
    (void)filer->writeDouble(s->widthFactor);
    (void)filer->writeDouble(s->oblique);
    (void)filer->writeDouble(s->shapeThickness);
    (void)filer->writeInt16(s->shapeNumber);
    (void)filer->writeHardPointerId(s->styleId);
    (void)filer->writeVector3d(s->normal);
    // The results of the single writes are dropped; the status of the filer stands for all of
    // them.
    return filer->filerStatus();
}

// Reads into a scratch object first and copies to the shape after the filer reports success, so a
// stream that breaks off halfway leaves the fields of the shape untouched.
Tarn::ErrorStatus KoDbShape::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShape* s = shapeImp();
    KoDbHardPointerId style;
    if (filer->filerType() == KoDb::kIdXlateFiler) {
        // The style is replaced only when the translated id was really read; otherwise the old one
        // stays.
        if (filer->readHardPointerId(&style) == Tarn::eOk)
            s->styleId = style;
        return filer->filerStatus();
    }
    // The scratch object has no public object behind it, so it may hold values, but tcode must not
    // be called on it.
    KoDbImpShape read(nullptr);
    (void)filer->readPoint3d(&read.position);
    (void)filer->readDouble(&read.size);
    (void)filer->readDouble(&read.rotation);
    (void)filer->readDouble(&read.widthFactor);
    (void)filer->readDouble(&read.oblique);
    (void)filer->readDouble(&read.shapeThickness);
    (void)filer->readInt16(&read.shapeNumber);
    (void)filer->readHardPointerId(&style);
    (void)filer->readVector3d(&read.normal);
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    s->position = read.position;
    s->size = read.size;
    s->rotation = read.rotation;
    s->widthFactor = read.widthFactor;
    s->oblique = read.oblique;
    s->shapeThickness = read.shapeThickness;
    s->shapeNumber = read.shapeNumber;
    s->styleId = style;
    s->normal = read.normal;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShape::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShape* s = shapeImp();
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShape");
    // A zero thickness is left out even when the filer asks for default values, unlike the
    // rotation, width, obliquing angle and normal below.
    if (s->shapeThickness != 0.0)
        (void)filer->writeDouble(kodb::ztx::kThickness, s->shapeThickness);
    (void)filer->writePoint3d(kGroupPosition, s->position);
    (void)filer->writeDouble(kGroupSize, s->size);
    KoDbObject* style = nullptr;
    // The style is opened just to prove that it can be; a reference that does not open ends the
    // output with that error before the shape is named.
    if (!s->styleId.isNull()) {
        if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(style, s->styleId, KoDb::kForRead); status != Tarn::eOk)
            return status;
        (void)style->close();
    }
    // Writes the name where one can be found and the number otherwise, for example when the
    // shape's database is not the working one. ztxInFields therefore has to accept either group.
    char16_t* text = name();
    if (text)
        (void)filer->writeString(kGroupName, text);
    else
        (void)filer->writeInt16(kGroupNumber, s->shapeNumber);
    if (text) {
        void* buffer = text;
        koutDelBuffer(buffer);
    }
    if (defaults || s->rotation != 0.0)
        (void)filer->writeDouble(kGroupRotation, s->rotation);
    // The default of the width factor is 1, not 0, and ztxInFields sets 1 before it reads, so a
    // group left out here comes back as 1.
    if (defaults || s->widthFactor != 1.0)
        (void)filer->writeDouble(kGroupWidth, s->widthFactor);
    if (defaults || s->oblique != 0.0)
        (void)filer->writeDouble(kGroupOblique, s->oblique);
    if (defaults || !s->normal.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kodb::ztx::kNormal, s->normal);
    return filer->filerStatus();
}

namespace {

// A shape given by name: its number and style from the first shape file that has it; found tells whether one had
// it.
Tarn::ErrorStatus findShapeByName(KoDbZtxFiler* filer, KoDbDatabase* own, KoDbImpShape& shape, const char16_t* name,
                                  bool& found)
{
    const std::u16string wanted = kodb::asciiUppercase(name ? name : u"");
    // Without a database there are no styles to search. The caller's found stays false, and
    // ztxInFields then refuses the record for want of a shape.
    if (!own)
        return Tarn::eOk;
    // A shape file that does not load is asked of the host; a substitute counts the font as missing and
    // the name is looked up in it.
    const Tarn::ErrorStatus walked = forEachShapeFile(
        own,
        [&](KoDbObjectId id) {
            const std::int32_t number = kodb::findShape(wanted);
            if (number <= 0)
                return false;
            shape.shapeNumber = static_cast<std::int16_t>(number);
            shape.styleId = id;
            return true;
        },
        [&](const std::u16string& file) {
            const std::int32_t loaded = kodb::shpload(file, 0, own, true);
            // Zero from shpload ends the read, and a negative answer marks a substitute. With any
            // answer but zero, the walk goes on to look for the name in this same style.
            if (loaded == 0) {
                filer->setError(Tarn::eMissingSymbolTableRec, kodb::messageText(kodb::msg::shapeFileMissing),
                                wanted.c_str());
                return Tarn::eMissingSymbolTableRec;
            }
            if (loaded < 0)
                own->imp()->countMissingFont();
            return Tarn::eOk;
        },
        found);
    // The callback has already put its error on the filer, so this status passes unchanged; other
    // failures of the walk are reported as eNullIterator.
    if (walked == Tarn::eMissingSymbolTableRec)
        return walked;
    if (walked != Tarn::eOk) {
        filer->setError(Tarn::eNullIterator, kodb::messageText(kodb::msg::shapeStylesUnreadable), wanted.c_str());
        return Tarn::eNullIterator;
    }
    return Tarn::eOk;
}

// A shape given by number: the first shape file that has it gives the style; found tells whether one had it.
Tarn::ErrorStatus findShapeByNumber(KoDbZtxFiler* filer, KoDbDatabase* own, KoDbImpShape& shape, bool& found)
{
    if (!own)
        return Tarn::eOk;
    const std::int16_t number = shape.shapeNumber;
    // Unlike the lookup by name, this one does not ask the host for a file that fails to load: the
    // first such style ends the read with an error.
    return forEachShapeFile(
        own,
        [&](KoDbObjectId id) {
            std::u16string text;
            if (kodb::getShapeName(static_cast<std::uint16_t>(number), text) != 0)
                return false;
            shape.styleId = id;
            return true;
        },
        [&](const std::u16string&) {
            filer->setError(Tarn::eMissingSymbolTableRec, kodb::messageText(kodb::msg::shapeNumberFontMissing),
                            static_cast<int>(number));
            return Tarn::eMissingSymbolTableRec;
        },
        found);
}

} // namespace

// Fields are stored as their groups arrive, so a read that fails midway leaves the earlier ones
// changed, in contrast to zsfInFields.
Tarn::ErrorStatus KoDbShape::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShape"))
        return filer->filerStatus();
    KoDbImpShape* s = shapeImp();
    s->widthFactor = 1.0;
    bool havePosition = false;
    bool haveSize = false;
    bool nameFound = false;
    bool numberFound = false;
    // A shape may be read before it belongs to a database; the filer's database then supplies the
    // styles.
    KoDbDatabase* own = database() ? database() : filer->database();
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        const double* v = item.resval.rpoint;
        switch (item.restype) {
        case kGroupPosition:
            s->position.set(v[0], v[1], v[2]);
            havePosition = true;
            break;
        case kGroupSize:
            s->size = item.resval.rreal;
            haveSize = true;
            break;
        case kGroupWidth: s->widthFactor = item.resval.rreal; break;
        case kGroupRotation: s->rotation = item.resval.rreal; break;
        case kGroupOblique: s->oblique = item.resval.rreal; break;
        case kodb::ztx::kNormal: {
            const KoGeVector3d n(v[0], v[1], v[2]);
            // The stored normal must have unit length: (0, 0, 2) becomes (0, 0, 1), and a zero
            // vector, which has no direction, becomes the Z axis.
            s->normal = n.isZeroLength() ? KoGeVector3d::kZAxis : n.normal();
            break;
        }
        case kGroupName: {
            bool found = false;
            if (const Tarn::ErrorStatus walked = findShapeByName(filer, own, *s, item.resval.rstring, found);
                walked != Tarn::eOk)
                return walked;
            nameFound = nameFound || found;
            break;
        }
        case kGroupNumber: {
            // The number must be stored before the search, since findShapeByNumber takes it from
            // the shape.
            s->shapeNumber = item.resval.rint;
            bool found = false;
            if (const Tarn::ErrorStatus walked = findShapeByNumber(filer, own, *s, found); walked != Tarn::eOk)
                return walked;
            numberFound = numberFound || found;
            break;
        }
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // End of file is the normal way out of the loop; any other status is a failed read.
    if (status != Tarn::eEndOfFile)
        return status;
    // The thickness is fetched from the filer because the loop has no case for its group and would
    // refuse it.
    s->shapeThickness = filer->thickness();
    // Picks the group to name in the refusal. A shape that was found is enough to pass. Without
    // one, an empty record names 10, a record with just a position names 40, and one with position
    // and size names 2.
    std::int16_t missing = 0;
    if (!havePosition && !haveSize && !nameFound && !numberFound)
        missing = kGroupPosition;
    else if (!haveSize && !nameFound && !numberFound)
        missing = kGroupSize;
    else if (!nameFound && !numberFound)
        missing = kGroupName;
    if (missing != 0) {
        return kodb::refuseMissingZtxGroup(filer, missing);
    }
    return Tarn::eOk;
}

// The record holds the position in the plane's coordinates, with its z as the elevation, and the
// style as a table index. setFromLegacyRecord reads the same slots, so the two must change
// together.
Tarn::ErrorStatus KoDbShape::fillLegacyRecord(erstruc& record) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record); status != Tarn::eOk)
        return status;
    const KoDbImpShape* s = shapeImp();
    record.setKind(s->tcode());
    *record.erPoint(10) = s->position.x;
    *record.erPoint(11) = s->position.y;
    record.elevation = s->position.z;
    record.thickness = s->shapeThickness;
    *record.erReal(3) = s->size;
    *record.erReal(4) = s->rotation;
    *record.erReal(11) = s->widthFactor;
    *record.erReal(8) = s->oblique;
    *record.erInt(5) = s->shapeNumber;
    *record.erInt(6) = static_cast<std::int16_t>(getIndexFromId(s->styleId, kMemberTextStyle));
    record.extrusion[0] = s->normal.x;
    record.extrusion[1] = s->normal.y;
    record.extrusion[2] = s->normal.z;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShape::setFromLegacyRecord(const erstruc& record)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record); status != Tarn::eOk)
        return status;
    // The slot accessors need a non-const record; the slots are only read here.
    auto& slots = const_cast<erstruc&>(record);
    KoDbImpShape* s = shapeImp();
    s->position.set(*slots.erPoint(10), *slots.erPoint(11), record.elevation);
    s->shapeThickness = record.thickness;
    s->size = *slots.erReal(3);
    s->rotation = *slots.erReal(4);
    s->widthFactor = *slots.erReal(11);
    s->oblique = *slots.erReal(8);
    s->shapeNumber = *slots.erInt(5);
    // The index is looked up in the working database, so it has meaning only if it was taken from
    // that database's style table.
    s->styleId = getIdFromIndex(*slots.erInt(6), kMemberTextStyle, workingDatabase());
    s->normal.set(record.extrusion[0], record.extrusion[1], record.extrusion[2]);
    return Tarn::eOk;
}

void KoDbShape::list() const
{
    KoDbEntity::list();
    const KoDbImpShape* s = shapeImp();
    // The name line is left out when name() gives null; the rest of the listing does not depend on
    // it.
    if (char16_t* text = name()) {
        (void)aprintf(kodb::messageText(kodb::msg::listShapeName), u"", text);
        void* buffer = text;
        koutDelBuffer(buffer);
    }
    const KoGePoint3d world = s->worldPosition();
    double at[3] = {world.x, world.y, world.z};
    cvwtu(at, at);
    (void)aprintf(u"  %16s %s", kodb::messageText(kodb::msg::listShapeInsertion),
                  kodb::messageText(kodb::msg::listShapeAt));
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", at[0], at[1], at[2]);
    (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::listShapeSize), s->size);
    (void)aprintf(u"  %16s %s%6.20q2\n", kodb::messageText(kodb::msg::listShapeRotation), u"", s->rotation);
    double normal[3] = {s->normal.x, s->normal.y, s->normal.z};
    cvwtlv(normal, normal);
    cvltuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The test uses the converted normal, so whether the extrusion line appears depends on the
    // user's current coordinate system.
    if (!sameplane(normal, plusZ)) {
        (void)aprintf(kodb::messageText(kodb::msg::listShapeExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }
}

// A bad style is replaced by the first style of the shape's own database, never by one of another drawing.
Tarn::ErrorStatus KoDbShape::audit(KoDbAuditInfo* auditInfo)
{
    KoDbImpShape* s = shapeImp();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(*s, auditInfo);
    const bool fix = auditInfo->fixErrors();
    // Errors are gathered in two ways: count for those tallied here, other for helpers that answer
    // just whether they found something. settleAudit receives both.
    std::int32_t count = 0;
    bool other = false;
    if (kodb::auditPointCoordinates(auditInfo, s->position))
        ++count;
    // The helper stands before the ||, so it runs even when other is already true; swapped, the
    // first error would suppress the later checks.
    other = auditReal(auditInfo, s->size, u"mSize", this) || other;
    if (s->size <= 0.0) {
        ++count;
        auditInfo->printError(this, u"mSize", u"<= 0.0", u"0.18");
        if (fix)
            s->size = kDefaultSize;
    }
    other = auditAngleValue(auditInfo, s->rotation, this) || other;
    other = auditReal(auditInfo, s->widthFactor, u"mWidth factor", this) || other;
    const bool obliqueBad = auditAngleValue(auditInfo, s->oblique, this);
    other = obliqueBad || other;
    // The range is tested only if the angle check found nothing, so one bad angle is not reported
    // twice.
    if (!obliqueBad && s->oblique > kObliqueLow && s->oblique < kObliqueHigh) {
        ++count;
        auditInfo->printError(this, u"mObliquing angle", u"Out of range", u"0");
        if (fix)
            s->oblique = 0.0;
    }
    if (s->shapeNumber < 1) {
        ++count;
        auditInfo->printError(this, u"shape number", u"<= 0", u"1");
        if (fix)
            s->shapeNumber = 1;
    }
    // Index 0 counts as bad too, since the replacement is the style at index 1. A shape without a
    // database has its bad style reported but not replaced.
    if (getIndexFromId(s->styleId, kMemberTextStyle) < 1) {
        ++count;
        auditInfo->printError(this, u"shape index", u"<= 0", u"1");
        if (fix && database())
            s->styleId = getIdFromIndex(1, kMemberTextStyle, database());
    }
    other = auditUnitVector(auditInfo, s->normal, database()) || other;
    // The check works on a copy, so the stored thickness changes only when errors are to be fixed.
    double height = s->shapeThickness;
    if (auditThickness(auditInfo, height, this)) {
        ++count;
        if (fix)
            s->shapeThickness = height;
    }
    return kodb::settleAudit(auditInfo, base, count, other);
}
