// Release 12 exchange files written from a drawing: the header variables that release had, the linetypes, layers and
// text styles, the block definitions and the entities of both spaces. Each entity writes itself into the legacy
// entity record of its old kind; a class that release 12 lacks is decomposed into the entities it explodes into
// (an ellipse or spline into a polyline, MText into text, a hatch or multileader into what draws it), until every
// piece has an old kind.

#include "formats/release12/dimension_style_groups.h"
#include "formats/release12/exchange.h"
#include "formats/release12/exchange_types.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/legacy_view_records.h>
#include <kodb/symbols/views/ucs_plane.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

namespace kodb::release12 {

namespace {

// An entity is at depth 0 and what it explodes into is one deeper. Depths 0 to 3 may still be
// decomposed; a piece at depth 4 is written if it has an old kind and is dropped otherwise, which
// bounds the recursion in Writer::entity.
constexpr int kMostDecompositions = 4;
constexpr char16_t kVersionName[] = u"KO1009";

// The result is plain ASCII whatever the name suggests: u"é" (0x00E9) becomes the seven characters
// \U+00E9. The loop goes by UTF-16 unit, so a character outside the basic plane comes out as two
// escapes, one for each surrogate.
std::string utf8(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A character beyond ASCII is written in the escaped form that every code page reads back.
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\U+%04X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}

// The groups of the file, in its text form or its binary form.
class GroupWriter
{
public:
    // A negative precision selects the binary form; zero or more selects text with that many
    // decimals. The binary form opens with a 22-byte signature, 21 bytes of text plus a closing
    // zero, and it must come before any group, hence its place in the constructor.
    explicit GroupWriter(std::int32_t precision) : mPrecision(precision)
    {
        if (binary())
            mOut.append("Tarnkit Binary ZTX\r\n\x1a", 21).push_back('\0');
    }
    bool binary() const { return mPrecision < 0; }
    // Everything is gathered in memory and handed out once at the end, so the order of the calls
    // on this class is the order of the groups in the file.
    const std::string& bytes() const { return mOut; }

    // In binary form the value ends with a zero byte, in text form with a line break; there is no
    // length in either.
    void text(std::int16_t code, std::u16string_view value)
    {
        codeOf(code);
        if (binary()) {
            mOut += utf8(value);
            mOut.push_back('\0');
        } else {
            mOut += utf8(value) + "\r\n";
        }
    }
    // The binary form holds two bytes, low byte first, so the value has to fit 16 bits. A negative
    // one goes out in two's complement: -7 becomes F9 FF.
    void integer(std::int16_t code, std::int32_t value)
    {
        codeOf(code);
        if (binary()) {
            mOut.push_back(static_cast<char>(value & 0xFF));
            mOut.push_back(static_cast<char>((value >> 8) & 0xFF));
        } else {
            char line[24];
            std::snprintf(line, sizeof line, "%6d\r\n", value);
            mOut += line;
        }
    }
    // This differs from integer() in its binary width of four bytes. A reader tells the width from
    // the group code alone, so the choice between the two methods has to follow the code, not the
    // size of the value.
    void longInteger(std::int16_t code, std::int32_t value)
    {
        codeOf(code);
        if (binary()) {
            for (int i = 0; i < 4; ++i)
                mOut.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        } else {
            char line[24];
            std::snprintf(line, sizeof line, "%9d\r\n", value);
            mOut += line;
        }
    }
    // Angles are written in degrees.
    void real(std::int16_t code, double value)
    {
        // Callers pass radians for codes 50 to 59 and must not convert beforehand: pi / 2 under
        // code 50 is written as 90. An angle passed under any other code goes out in radians.
        if (code >= 50 && code <= 59)
            value = value * 180.0 / std::numbers::pi;
        codeOf(code);
        if (binary()) {
            std::uint64_t bits = 0;
            static_assert(sizeof bits == sizeof value);
            // The bits are copied into an integer so that the shifts below give the low byte first
            // whatever the byte order of the machine.
            std::memcpy(&bits, &value, sizeof value);
            for (int i = 0; i < 8; ++i)
                mOut.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        } else {
            char line[64];
            // The number of decimals is capped at 16, so a larger precision changes nothing more.
            std::snprintf(line, sizeof line, "%.*f\r\n", std::min(mPrecision, 16), value);
            mOut += line;
        }
    }
    // Coordinates of one point lie ten codes apart: code 11 gives x under 11 and y under 21, and
    // the overload with z adds 31. For 210 the codes are 210, 220 and 230.
    void point(std::int16_t code, double x, double y)
    {
        real(code, x);
        real(static_cast<std::int16_t>(code + 10), y);
    }
    void point(std::int16_t code, double x, double y, double z)
    {
        point(code, x, y);
        real(static_cast<std::int16_t>(code + 20), z);
    }

private:
    // Each value method calls this first, since a group is its code followed by its value. In
    // binary the code takes two bytes, low byte first: 1001 becomes E9 03.
    void codeOf(std::int16_t code)
    {
        if (binary()) {
            mOut.push_back(static_cast<char>(code & 0xFF));
            mOut.push_back(static_cast<char>((code >> 8) & 0xFF));
        } else {
            char line[16];
            std::snprintf(line, sizeof line, "%3d\r\n", code);
            mOut += line;
        }
    }

    std::int32_t mPrecision;
    std::string mOut;
};

// A record that cannot be opened or has no name yields an empty string instead of an error.
// Callers decide what that means: record() leaves the linetype group out, the layer table falls
// back to Continuous, and others write the empty name.
std::u16string nameOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead, true);
    const char16_t* name = nullptr;
    if (record.status() != Tarn::eOk || record->getName(name) != Tarn::eOk || !name)
        return {};
    return name;
}

// A layer or linetype of a reference carries the reference's name before a "|" and is marked as dependent on it.
std::int32_t referenceFlag(const std::u16string& name)
{
    return name.find(u'|') != std::u16string::npos ? 16 : 0;
}

// The points that stand for a curve that release 12 lacks: as many as make its shape plain, along its parameter.
constexpr int kCurveSegments = 64;

// Returns a new polyline that belongs to the caller, or null if the entity is no curve, has no
// parameter range, or fails to give a point. The test !(end > start) also turns away a range with
// a NaN in it. The polyline is created after the last point is read, so the early returns have
// nothing to free.
KoDbEntity* polylineAlong(const KoDbEntity& entity)
{
    const auto* curve = KoDbCurve::cast(&entity);
    double start = 0.0;
    double end = 0.0;
    if (!curve || curve->getStartParam(start) != Tarn::eOk || curve->getEndParam(end) != Tarn::eOk || !(end > start))
        return nullptr;
    const bool closed = curve->isClosed();
    KoArray<KoGePoint3d> points;
    // An open curve needs 65 points for its 64 segments. A closed one takes 64, because the point
    // at the end parameter would repeat the first and the closed flag of the polyline draws the
    // last segment.
    const int count = closed ? kCurveSegments : kCurveSegments + 1;
    for (int i = 0; i < count; ++i) {
        KoGePoint3d point;
        // The multiplication comes first so that the division is done in floating point; i /
        // kCurveSegments by itself would be an integer division and give 0 for each i below 64.
        // With a range of 0 to 2 pi, i = 16 gives pi / 2.
        if (curve->getPointAtParam(start + (end - start) * i / kCurveSegments, point) != Tarn::eOk)
            return nullptr;
        points.append(point);
    }
    auto* polyline = new KoDb3dPolyline(KoDb::k3dSimplePoly, points, closed);
    (void)polyline->setPropertiesFrom(&entity);
    return polyline;
}

// Holds one export: each method appends its groups to mOut, and write() calls them in file order
// and then stores the bytes. Since the buffer is not emptied, an object serves for one file.
class Writer
{
public:
    Writer(KoDbDatabase& database, std::int32_t precision) : mDatabase(database), mOut(precision) {}

    Tarn::ErrorStatus write(const char16_t* fileName);

private:
    void header();
    void tables();
    void blocks();
    void entitiesOf(KoDbObjectId block, bool paper);
    void entity(const KoDbEntity& entity, bool paper, int depth);
    void record(const KoDbEntity& entity, erstruc& record, int kind, bool paper);
    void extendedData(const resbuf* chain);
    void applications();
    void dimensionStyles();
    void views(SMIO_ENUM_TYPE kind, const char16_t* name);
    void section(const char16_t* name) { mOut.text(0, u"SECTION"), mOut.text(2, name); }
    void endSection() { mOut.text(0, u"ENDSEC"); }

    KoDbDatabase& mDatabase;
    GroupWriter mOut;
};

// Each variable is a group 9 with its name after "$", followed by its value under a code chosen
// from the variable's type.
void Writer::header()
{
    section(u"HEADER");
    mOut.text(9, u"$TARNVER");
    mOut.text(1, kVersionName);
    const KoDbHeader& header = headerOf(&mDatabase);
    using kodb::HeaderKey;
    // The order here is the order in the file. A key added to the list is written by its type
    // alone, so it needs a look at the switch below: an object id goes out as a layer name under
    // 8, and a real other than kAngbase goes out under 40 without conversion to degrees.
    const HeaderKey keys[] = {HeaderKey::kInsbase,   HeaderKey::kExtmin,    HeaderKey::kExtmax,    HeaderKey::kLimmin,
                              HeaderKey::kLimmax,    HeaderKey::kOrthomode, HeaderKey::kRegenmode, HeaderKey::kFillmode,
                              HeaderKey::kQtextmode, HeaderKey::kLtscale,   HeaderKey::kTextsize,  HeaderKey::kTracewid,
                              HeaderKey::kAttmode,   HeaderKey::kLunits,    HeaderKey::kLuprec,    HeaderKey::kAunits,
                              HeaderKey::kAuprec,    HeaderKey::kElevation, HeaderKey::kThickness, HeaderKey::kPdmode,
                              HeaderKey::kPdsize,    HeaderKey::kPlinewid,  HeaderKey::kAngbase,   HeaderKey::kAngdir,
                              HeaderKey::kDimscale,  HeaderKey::kDimasz,    HeaderKey::kDimtxt,    HeaderKey::kClayer};
    for (HeaderKey key : keys) {
        const kodb::HeaderVariable& variable = kodb::headerVariable(key);
        const kodb::HeaderValue& value = header.value(key);
        mOut.text(9, u"$" + std::u16string(variable.name));
        switch (variable.type) {
        case kodb::HeaderType::kPoint3d: mOut.point(10, value.real[0], value.real[1], value.real[2]); break;
        case kodb::HeaderType::kPoint2d: mOut.point(10, value.real[0], value.real[1]); break;
        // The base angle goes under 50 because that code makes real() turn it into degrees.
        case kodb::HeaderType::kReal: mOut.real(key == HeaderKey::kAngbase ? 50 : 40, value.real[0]); break;
        case kodb::HeaderType::kObjectId: mOut.text(8, nameOf(value.id)); break;
        default: mOut.integer(70, value.integer); break;
        }
    }
    endSection();
}

// Writes one of three tables, with name serving both as the table's name and as the name of each
// of its records. A kind other than kSmioView and kSmioUcs is handled as a viewport.
void Writer::views(SMIO_ENUM_TYPE kind, const char16_t* name)
{
    mOut.text(0, u"TABLE");
    mOut.text(2, name);
    const std::int32_t count = smct(&mDatabase, kind);
    for (std::int32_t index = 0; index < count; ++index) {
        KoDbLegacyViewRecord view;
        KoDbLegacyUcsRecord ucs;
        KoDbLegacyViewportRecord viewport;
        // getsm fills the record through a pointer to its common header, so the object behind the
        // pointer has to be the one that belongs to the kind. All three are made anew for each
        // index, so no value carries over from the record before.
        s_hdr* record = kind == kSmioView  ? static_cast<s_hdr*>(&view)
                        : kind == kSmioUcs ? static_cast<s_hdr*>(&ucs)
                                           : static_cast<s_hdr*>(&viewport);
        const Tarn::ErrorStatus read = getsm(&mDatabase, kind, index, record);
        // The name is taken over before the status is looked at, so that it is freed on the
        // continue below as well, and the record is left without a pointer to it.
        std::unique_ptr<char16_t, decltype(&std::free)> owned(record->name, &std::free);
        record->name = nullptr;
        // Erased records still count in the index range, so they are passed over here, as are
        // those that could not be read or have no name.
        if (read != Tarn::eOk || (record->flags & kLegacyErased) != 0 || !owned)
            continue;
        mOut.text(0, name);
        mOut.text(2, owned.get());
        // The mask lets bits 1, 2, 4, 8 and 64 through and drops the others: flags of 0x51 are
        // written as 0x41.
        mOut.integer(70, static_cast<std::int32_t>(record->flags & 0x4F));
        if (kind == kSmioView) {
            mOut.real(40, view.height);
            mOut.point(10, view.center.x, view.center.y);
            mOut.real(41, view.width);
            mOut.point(11, view.direction.x, view.direction.y, view.direction.z);
            mOut.point(12, view.target.x, view.target.y, view.target.z);
            mOut.real(42, view.lensLength);
            mOut.real(43, view.frontClip);
            mOut.real(44, view.backClip);
            // The twist is held in radians; code 50 brings it to degrees, as codes 50 and 51 do
            // for the two angles of a viewport below.
            mOut.real(50, view.twist);
            mOut.integer(71, view.viewMode);
        } else if (kind == kSmioUcs) {
            const KoGePoint3d origin = ucs.plane.origin();
            const KoGeVector3d x = ucs.plane.xAxis();
            const KoGeVector3d y = ucs.plane.yAxis();
            mOut.point(10, origin.x, origin.y, origin.z);
            mOut.point(11, x.x, x.y, x.z);
            mOut.point(12, y.x, y.y, y.z);
        } else {
            const KoDbLegacyViewportRecord& v = viewport;
            mOut.point(10, v.lowerLeft.x, v.lowerLeft.y);
            mOut.point(11, v.upperRight.x, v.upperRight.y);
            mOut.point(12, v.center.x, v.center.y);
            mOut.point(13, v.snapBase.x, v.snapBase.y);
            mOut.point(14, v.snapIncrements.x, v.snapIncrements.y);
            mOut.point(15, v.gridIncrements.x, v.gridIncrements.y);
            mOut.point(16, v.direction.x, v.direction.y, v.direction.z);
            mOut.point(17, v.target.x, v.target.y, v.target.z);
            mOut.real(40, v.height);
            mOut.real(41, v.aspectRatio);
            mOut.real(42, v.lensLength);
            mOut.real(43, v.frontClip);
            mOut.real(44, v.backClip);
            mOut.real(50, v.snapAngle);
            mOut.real(51, v.twist);
            mOut.integer(71, v.viewMode);
            mOut.integer(72, v.circleSides);
            mOut.integer(73, 1);
            mOut.integer(74, v.iconBits);
            mOut.integer(75, v.snapOn ? 1 : 0);
            mOut.integer(76, v.gridOn ? 1 : 0);
            mOut.integer(77, v.isometricSnap ? 1 : 0);
            mOut.integer(78, v.snapPair);
        }
    }
    mOut.text(0, u"ENDTAB");
}

// The style is first converted into a release 12 record, and the groups are then read from that
// record. A style that cannot be converted is left out, and the table is still closed with ENDTAB.
void Writer::dimensionStyles()
{
    mOut.text(0, u"TABLE");
    mOut.text(2, u"DIMSTYLE");
    KoDbObjectPointer<KoDbSymbolTable> table(mDatabase.dimStyleTableId(), KoDb::kForRead);
    KoDbSymbolTableIterator* raw = nullptr;
    // raw is used only when both the table and the iterator were obtained; otherwise the iterator
    // is null, the loop does not run and an empty table is written. The application, layer and
    // text style tables use the same form.
    std::unique_ptr<KoDbSymbolTableIterator> it(
        table.status() == Tarn::eOk && table->newIterator(raw) == Tarn::eOk ? raw : nullptr);
    for (; it && !it->done(); it->step()) {
        KoDbObjectId id;
        (void)it->getRecordId(id);
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(id, KoDb::kForRead);
        dv_ent entry;
        if (style.status() != Tarn::eOk || style->copyToR12Record(entry) != Tarn::eOk)
            continue;
        // The record's copy of the name is owned here and freed with each pass. The name that is
        // written comes from the table record through nameOf.
        std::unique_ptr<char16_t, decltype(&std::free)> owned(entry.header.name, &std::free);
        entry.header.name = nullptr;
        mOut.text(0, u"DIMSTYLE");
        mOut.text(2, nameOf(id));
        mOut.integer(70, 0);
        mOut.text(3, entry.dimpost);
        mOut.text(4, entry.dimapost);
        mOut.text(5, entry.dimblk);
        mOut.text(6, entry.dimblk1);
        mOut.text(7, entry.dimblk2);
        // The three lists pair a group code with a pointer to a member of the record, so a further
        // dimension variable needs an entry in the matching list and no change here. The real ones
        // pass through real(), where codes 50 to 59 are converted to degrees.
        for (const DimStyleRealGroup& group : kDimStyleReals)
            mOut.real(group.code, entry.*group.member);
        for (const DimStyleByteGroup& group : kDimStyleBytes)
            mOut.integer(group.code, entry.*group.member);
        for (const DimStyleShortGroup& group : kDimStyleShorts)
            mOut.integer(group.code, entry.*group.member);
    }
    mOut.text(0, u"ENDTAB");
}

void Writer::applications()
{
    mOut.text(0, u"TABLE");
    mOut.text(2, u"APPID");
    KoDbObjectPointer<KoDbSymbolTable> table(mDatabase.regAppTableId(), KoDb::kForRead);
    KoDbSymbolTableIterator* raw = nullptr;
    std::unique_ptr<KoDbSymbolTableIterator> it(
        table.status() == Tarn::eOk && table->newIterator(raw) == Tarn::eOk ? raw : nullptr);
    for (; it && !it->done(); it->step()) {
        KoDbObjectId id;
        (void)it->getRecordId(id);
        mOut.text(0, u"APPID");
        mOut.text(2, nameOf(id));
        mOut.integer(70, 0);
    }
    mOut.text(0, u"ENDTAB");
}

// Each table is framed by TABLE and ENDTAB even if it turns out empty. The record loops skip what
// they cannot open, so a damaged record costs its own entry and not the table.
void Writer::tables()
{
    section(u"TABLES");
    applications();
    views(kSmioViewport, u"VPORT");
    views(kSmioView, u"VIEW");
    views(kSmioUcs, u"UCS");
    dimensionStyles();
    {
        mOut.text(0, u"TABLE");
        mOut.text(2, u"LTYPE");
        KoDbObjectPointer<KoDbSymbolTable> table(mDatabase.linetypeTableId(), KoDb::kForRead);
        std::unique_ptr<KoDbSymbolTableIterator> it;
        if (table.status() == Tarn::eOk) {
            KoDbSymbolTableIterator* raw = nullptr;
            if (table->newIterator(raw) == Tarn::eOk)
                it.reset(raw);
        }
        for (; it && !it->done(); it->step()) {
            KoDbObjectId id;
            (void)it->getRecordId(id);
            KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
            // ByLayer and ByBlock stand for a linetype taken from elsewhere and have no pattern of
            // their own. Entities refer to them without a table entry: record() leaves the
            // linetype group out or writes BYBLOCK.
            if (linetype.status() != Tarn::eOk || id == mDatabase.byLayerLinetype() ||
                id == mDatabase.byBlockLinetype())
                continue;
            // At most 12 dashes are written. Group 73 and the loop over group 49 use this same
            // number, so the count always agrees with the dashes that follow: a pattern of 14
            // gives 73 = 12 and twelve groups 49.
            const std::int32_t dashes = std::min(linetype->numDashes(), 12);
            const char16_t* comments = nullptr;
            (void)linetype->comments(comments);
            mOut.text(0, u"LTYPE");
            mOut.text(2, nameOf(id));
            mOut.integer(70, referenceFlag(nameOf(id)));
            mOut.text(3, comments ? comments : u"");
            // The value is the character code of the letter, written as the integer 65.
            mOut.integer(72, 'A');
            mOut.integer(73, dashes);
            mOut.real(40, linetype->patternLength());
            for (std::int32_t i = 0; i < dashes; ++i)
                mOut.real(49, linetype->dashLengthAt(i));
        }
        mOut.text(0, u"ENDTAB");
    }
    {
        mOut.text(0, u"TABLE");
        mOut.text(2, u"LAYER");
        KoDbObjectPointer<KoDbSymbolTable> table(mDatabase.layerTableId(), KoDb::kForRead);
        KoDbSymbolTableIterator* raw = nullptr;
        std::unique_ptr<KoDbSymbolTableIterator> it(
            table.status() == Tarn::eOk && table->newIterator(raw) == Tarn::eOk ? raw : nullptr);
        for (; it && !it->done(); it->step()) {
            KoDbObjectId id;
            (void)it->getRecordId(id);
            KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
            if (layer.status() != Tarn::eOk)
                continue;
            const std::int16_t color = layer->color().colorIndex();
            // A colour without an index from 1 to 255 becomes 7. Zero could not be kept in any
            // case, because the sign of group 62 tells whether the layer is off and zero has no
            // sign.
            const std::int16_t shown = color >= 1 && color <= 255 ? color : 7;
            mOut.text(0, u"LAYER");
            mOut.text(2, nameOf(id));
            // The states add up as bits: a frozen and locked layer named u"REF|WALLS" gives 1 + 4
            // + 16 = 21.
            mOut.integer(70, (layer->isFrozen() ? 1 : 0) | (layer->isLocked() ? 4 : 0) | referenceFlag(nameOf(id)));
            // A layer of colour 3 is written as 3 when it is on and as -3 when it is off.
            mOut.integer(62, layer->isOff() ? -shown : shown);
            std::u16string linetype = nameOf(layer->linetypeObjectId());
            mOut.text(6, linetype.empty() ? u"Continuous" : linetype);
        }
        mOut.text(0, u"ENDTAB");
    }
    {
        mOut.text(0, u"TABLE");
        mOut.text(2, u"STYLE");
        KoDbObjectPointer<KoDbSymbolTable> table(mDatabase.textStyleTableId(), KoDb::kForRead);
        KoDbSymbolTableIterator* raw = nullptr;
        std::unique_ptr<KoDbSymbolTableIterator> it(
            table.status() == Tarn::eOk && table->newIterator(raw) == Tarn::eOk ? raw : nullptr);
        for (; it && !it->done(); it->step()) {
            KoDbObjectId id;
            (void)it->getRecordId(id);
            KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
            if (style.status() != Tarn::eOk)
                continue;
            // Both pointers start as null and the status of the calls is ignored, so a name that
            // was not delivered is written as an empty string below.
            const char16_t* file = nullptr;
            const char16_t* bigFont = nullptr;
            (void)style->fileName(file);
            (void)style->bigFontFileName(bigFont);
            mOut.text(0, u"STYLE");
            mOut.text(2, nameOf(id));
            mOut.integer(70, style->isShapeFile() ? 1 : 0);
            mOut.real(40, style->textSize());
            mOut.real(41, style->xScale());
            mOut.real(50, style->obliquingAngle());
            mOut.integer(71, style->flagBits());
            mOut.real(42, style->priorSize());
            mOut.text(3, file ? file : u"");
            mOut.text(4, bigFont ? bigFont : u"");
        }
        mOut.text(0, u"ENDTAB");
    }
    endSection();
}

// One field of a record as its groups.
void writeField(GroupWriter& out, erstruc& r, const KoDbLegacyGroupField& field, KoDbDatabase& database,
                bool zFromElevation)
{
    // The kind of the field decides where its value lies in the record and how it is written; the
    // code is passed through, except for the three index codes further down. A kind not listed
    // writes nothing.
    const std::int16_t code = field.code;
    const int slot = field.index;
    switch (field.kind) {
    case 1:
        // A flat point takes two neighbouring slots, x and then y. It has no z of its own, so the
        // caller says whether the record's elevation is to be added as the third coordinate.
        if (zFromElevation)
            out.point(code, *r.erPoint(slot), *r.erPoint(slot + 1), r.elevation);
        else
            out.point(code, *r.erPoint(slot), *r.erPoint(slot + 1));
        break;
    case 16: out.point(code, *r.er3dPoint(slot), *r.er3dPoint(slot + 1), *r.er3dPoint(slot + 2)); break;
    // The extrusion is a member of the record itself, so the slot of the field is not used.
    case 15: out.point(code, r.extrusion[0], r.extrusion[1], r.extrusion[2]); break;
    case 2:
    case 3:
    case 6:
    case 9:
    case 10:
    case 14:
    case 17: out.real(code, *r.erReal(slot)); break;
    case 12:
    case 13: out.real(code, *r.erFloat(slot)); break;
    case 5: out.text(code, *r.erString(slot) ? *r.erString(slot) : u""); break;
    case 4:
    case 7:
    case 8:
    case 18:
        // The record refers to blocks, text styles and dimension styles by index, which means
        // nothing outside the database. Codes 65, 64 and 63 mark such an index, and the name is
        // written instead, under 2, 7 and 3. The comparison also holds for attributes, since the
        // flags on their codes are stripped when the type table is built.
        if (code == 65)
            out.text(2, nameOf(getIdFromIndex(*r.erInt(slot), kMemberBlock, &database)));
        else if (code == 64)
            out.text(7, nameOf(getIdFromIndex(*r.erInt(slot), kMemberTextStyle, &database)));
        else if (code == 63)
            out.text(3, nameOf(getIdFromIndex(*r.erInt(slot), kMemberDimStyle, &database)));
        else
            out.integer(code, *r.erInt(slot));
        break;
    default: break;
    }
}

// Writes one entity in a fixed order: type name, layer, the common properties that differ from
// their default, the fields in the order of the type's list, and the extended data last. It takes
// the kind as a positive number, so callers drop the sign first.
void Writer::record(const KoDbEntity& entity, erstruc& r, int kind, bool paper)
{
    const ExchangeType& type = exchangeType(kind);
    mOut.text(0, type.name);
    mOut.text(8, nameOf(entity.layerId()));
    // 32767 means that there is nothing to write, and 32766 is written as BYBLOCK. For any other
    // index the name comes from the entity's linetype id; the index itself is not looked up.
    if (r.linetypeIndex != 32767) {
        const std::u16string linetype = r.linetypeIndex == 32766 ? u"BYBLOCK" : nameOf(entity.linetypeId());
        if (!linetype.empty())
            mOut.text(6, linetype);
    }
    // 256 is the colour taken from the layer and is expressed by leaving the group out.
    if (r.colorIndex != 256)
        mOut.integer(62, r.colorIndex);
    if (r.thickness != 0.0)
        mOut.real(39, r.thickness);
    if (paper)
        mOut.integer(67, 1);
    // Group 66 tells the reader that further records belong to this one, up to SEQEND. entity()
    // settles the flag for an INSERT before it calls here.
    if ((kind == 14 || kind == 19) && r.entitiesFollow)
        mOut.integer(66, 1);
    // The entities whose points are flat keep their elevation as the z of their first point.
    bool elevationWritten = false;
    for (const KoDbLegacyGroupField& field : type.fields) {
        // The z goes to the first flat point with a code from 10 to 19, and only if the elevation
        // is not zero. With an elevation of 5 and flat points under 10 and 11, the groups are 10,
        // 20, 30 = 5, 11, 21. Dimensions, kind 23, do not take it.
        const bool zHere = !elevationWritten && field.kind == 1 && r.elevation != 0.0 && field.code >= 10 &&
                           field.code <= 19 && kind != 23;
        if (zHere)
            elevationWritten = true;
        if (kind == 12 && field.code == 30)
            continue;
        writeField(mOut, r, field, mDatabase, zHere);
    }
    if (kind == 12)
        mOut.real(30, r.elevation);
    extendedData(r.xdata);
}

// Walks the chain without changing or freeing it, as it belongs to the record. Codes that are not
// listed are left out, and a null string is written as an empty one.
void Writer::extendedData(const resbuf* chain)
{
    for (const resbuf* node = chain; node; node = node->rbnext) {
        const std::int16_t code = node->restype;
        switch (code) {
        case 1000:
        case 1001:
        case 1002:
        case 1003:
        case 1005: mOut.text(code, node->resval.rstring ? node->resval.rstring : u""); break;
        // Binary data is written as text with two hexadecimal digits for each byte, the high half
        // first: the byte 0x3C gives "3C". The cast to an unsigned type keeps the shift from
        // producing a negative index for bytes of 0x80 and above.
        case 1004: {
            std::u16string hex;
            constexpr char16_t kDigits[] = u"0123456789ABCDEF";
            for (std::int16_t i = 0; i < node->resval.rbinary.clen; ++i) {
                const auto byte = static_cast<std::uint8_t>(node->resval.rbinary.buf[i]);
                hex.push_back(kDigits[byte >> 4]);
                hex.push_back(kDigits[byte & 0x0F]);
            }
            mOut.text(code, hex);
            break;
        }
        case 1010:
        case 1011:
        case 1012:
        case 1013:
            mOut.real(code, node->resval.rpoint[0]);
            mOut.real(static_cast<std::int16_t>(code + 10), node->resval.rpoint[1]);
            mOut.real(static_cast<std::int16_t>(code + 20), node->resval.rpoint[2]);
            break;
        case 1040:
        case 1041:
        case 1042: mOut.real(code, node->resval.rreal); break;
        case 1070: mOut.integer(code, node->resval.rint); break;
        // 1071 holds 32 bits, so it needs the four-byte form, whereas 1070 above fits the two-byte
        // one.
        case 1071: mOut.longInteger(code, node->resval.rlong); break;
        default: break;
        }
    }
}

// Either writes the entity under its old kind, followed by its sub-entities if it has them, or
// replaces it by simpler pieces and calls itself on each of them one level deeper. The paper flag
// is passed down unchanged, so pieces stay in the space of the entity they came from.
void Writer::entity(const KoDbEntity& entity, bool paper, int depth)
{
    erstruc r;
    const Tarn::ErrorStatus filled = entity.fillLegacyRecord(r);
    const int kind = std::abs(r.kind());
    // Release 12 knows the dimensions up to the ordinate one: an arc length or jogged radial dimension is written
    // as what it explodes into.
    constexpr int kDimensionKind = 23;
    constexpr int kDimensionFlags = 14;
    constexpr int kLastOldDimensionType = 6;
    // The low four bits hold the dimension's type and the higher ones are flags, so the flags are
    // masked off first: 38 (0x26) is type 6 and is kept, 40 (0x28) is type 8 and is decomposed.
    const bool newerDimension = kind == kDimensionKind && (*r.erInt(kDimensionFlags) & 0x0F) > kLastOldDimensionType;
    // Kinds 10 and 18 have no type, and 5 and 6 are the repeat marks, which are not written as
    // entities. The range has to be tested because exchangeType answers any number outside it with
    // the "Invalid" type.
    const bool known = filled == Tarn::eOk && kind >= 1 && kind <= 24 && kind != 5 && kind != 6 && kind != 10 &&
                       kind != 18 && !newerDimension && std::u16string_view(exchangeType(kind).name) != u"Invalid";
    if (!known) {
        // A class that release 12 lacks is written as what it explodes into.
        if (depth >= kMostDecompositions)
            return;
        // The pieces are new objects that stand in no database and belong to this function, so
        // each path below deletes them, including those left by an explode that reported failure.
        KoArray<KoDbEntity*> pieces;
        if (entity.explode(pieces) != Tarn::eOk || pieces.length() == 0) {
            for (int i = 0; i < pieces.length(); ++i)
                delete pieces[i];
            // A curve that explodes into nothing older, such as an ellipse or a spline, is written as the 3D
            // polyline through points along it.
            if (auto* polyline = polylineAlong(entity)) {
                // The polyline goes through entity() again, and so gets its vertices and SEQEND by
                // the same path as a polyline from the drawing.
                this->entity(*polyline, paper, depth + 1);
                delete polyline;
            }
            return;
        }
        for (int i = 0; i < pieces.length(); ++i) {
            // A piece may itself be of a newer class, so it is examined afresh and not written
            // directly.
            this->entity(*pieces[i], paper, depth + 1);
            delete pieces[i];
        }
        return;
    }
    if (kind == 14)
        r.entitiesFollow = r.entitiesFollow && KoDbSystemInternals::newKoDbObjectIteratorIfNonEmpty(&entity);
    record(entity, r, kind, paper);
    // Other kinds are complete with their one record. A polyline goes on to SEQEND even if it has
    // no vertices, while an INSERT does so only if attributes follow.
    if (kind != 19 && !(kind == 14 && r.entitiesFollow))
        return;
    // The vertices or attributes follow, then the sequence end.
    std::unique_ptr<KoDbObjectIterator> it(KoDbSystemInternals::newKoDbObjectIterator(&entity));
    for (; it && !it->done(); it->step()) {
        // The sub-entities of an entity made for the write stand in no database: the walk gives them as they are.
        const KoDbEntity* loose = it->objectId().isNull() ? it->entity() : nullptr;
        // Declared outside the test so that the opened sub-entity stays open until its record is
        // written at the end of this pass; the reference taken below depends on it.
        KoDbObjectPointer<KoDbEntity> sub;
        if (!loose) {
            (void)sub.open(it->objectId(), KoDb::kForRead);
            if (sub.status() != Tarn::eOk)
                continue;
        }
        const KoDbEntity& vertex = loose ? *loose : *sub.object();
        erstruc subRecord;
        // Sub-entities go straight to record() and are not decomposed: one that cannot fill an old
        // record is left out, and the sequence goes on.
        if (vertex.fillLegacyRecord(subRecord) == Tarn::eOk)
            record(vertex, subRecord, std::abs(subRecord.kind()), paper);
    }
    // The end mark has no record of its own and takes the layer of the entity that it closes.
    mOut.text(0, u"SEQEND");
    mOut.text(8, nameOf(entity.layerId()));
}

// Serves both the block definitions and the two spaces. A block that cannot be opened adds
// nothing, so the groups that the caller writes around it still form a valid pair.
void Writer::entitiesOf(KoDbObjectId blockId, bool paper)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (block->newIterator(raw) != Tarn::eOk)
        return;
    std::unique_ptr<KoDbBlockTableRecordIterator> it(raw);
    for (; !it->done(); it->step()) {
        KoDbEntity* entity = nullptr;
        if (it->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        // Entities of the drawing start at depth 0. Each is opened for reading by the iterator and
        // closed again before the next step.
        this->entity(*entity, paper, 0);
        (void)entity->close();
    }
}

void Writer::blocks()
{
    section(u"BLOCKS");
    KoDbObjectPointer<KoDbBlockTable> table(mDatabase.blockTableId(), KoDb::kForRead);
    KoDbBlockTableIterator* raw = nullptr;
    std::unique_ptr<KoDbBlockTableIterator> it(
        table.status() == Tarn::eOk && table->newIterator(raw) == Tarn::eOk ? raw : nullptr);
    for (; it && !it->done(); it->step()) {
        KoDbObjectId id;
        (void)it->getRecordId(id);
        const std::u16string name = nameOf(id);
        KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
        // Layout blocks are left out because the contents of model and paper space go into the
        // ENTITIES section. Blocks that come from an external reference are not written as
        // definitions either.
        if (block.status() != Tarn::eOk || block->isLayout() || block->isFromExternalReference())
            continue;
        const KoGePoint3d origin = block->origin();
        mOut.text(0, u"BLOCK");
        mOut.text(8, u"0");
        mOut.text(2, name);
        // The bits add up: an anonymous block with attribute definitions gives 3.
        mOut.integer(70, (block->isAnonymous() ? 1 : 0) | (block->hasAttributeDefinitions() ? 2 : 0));
        mOut.point(10, origin.x, origin.y, origin.z);
        (void)block.close();
        // The origin is read and the block closed before this call, since entitiesOf opens the
        // same block again by its id.
        entitiesOf(id, false);
        mOut.text(0, u"ENDBLK");
        mOut.text(8, u"0");
    }
    endSection();
}

// Builds the whole exchange in memory in the order HEADER, TABLES, BLOCKS, ENTITIES and EOF, and
// touches the disk afterwards. An early return on an unreadable block table therefore leaves an
// existing target as it was.
Tarn::ErrorStatus Writer::write(const char16_t* fileName)
{
    header();
    tables();
    blocks();
    section(u"ENTITIES");
    KoDbObjectId model;
    KoDbObjectId paper;
    {
        KoDbObjectPointer<KoDbBlockTable> table(mDatabase.blockTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        (void)table->getAt(u"*Model_Space", model);
        (void)table->getAt(u"*Paper_Space", paper);
    }
    entitiesOf(model, false);
    // The paper flag makes record() add group 67, the one thing that tells the two spaces apart,
    // as both share this section.
    entitiesOf(paper, true);
    endSection();
    mOut.text(0, u"EOF");
    // The file is written whole beside its target and only then takes its name.
    using namespace kodb::platform;
    const std::u16string target = fileName;
    const std::u16string partial = target + u".partial";
    File file;
    // createAlways replaces a partial file that an interrupted run may have left behind.
    if (file.open(partial, FileAccess::write, FileShare::none, FileDisposition::createAlways) != SystemError::success)
        return Tarn::eFileAccessErr;
    std::size_t written = 0;
    // A write that succeeds but stores fewer bytes than asked counts as a failure too.
    const bool wrote = file.write(mOut.bytes().data(), mOut.bytes().size(), written) == SystemError::success &&
                       written == mOut.bytes().size();
    // The file is closed whether or not the write succeeded, as it has to be closed before it is
    // removed or renamed. A failed close is treated like a failed write, because buffered data may
    // be lost at that point.
    const bool closed = file.close() == SystemError::success;
    if (!wrote || !closed) {
        (void)removeFile(partial);
        return Tarn::eFilerError;
    }
    // Up to here the target has not been touched. If it cannot take its new name, the partial file
    // is removed and the caller gets an error.
    if (renameFile(partial, target, true) != SystemError::success) {
        (void)removeFile(partial);
        return Tarn::eFileAccessErr;
    }
    return Tarn::eOk;
}

} // namespace

// A negative precision asks for the binary form, any other for text with that many decimals, up to
// 16. A fresh Writer is made for each call because its buffer holds one file.
Tarn::ErrorStatus writeR12Exchange(KoDbDatabase& database, const char16_t* fileName, std::int32_t precision)
{
    Writer writer(database, precision);
    return writer.write(fileName);
}

} // namespace kodb::release12
