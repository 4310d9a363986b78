// Exchange files older than the 2000 series: their header variables by name, the linetype, layer and text style
// tables into the old table interface, and their blocks and entities, each assembled group by group into a legacy
// entity record that becomes an entity of its class and is placed through the same streams as the entities of
// binary drawings of those releases.

#include "formats/release12/append_streams.h"
#include "formats/release12/dimension_style_groups.h"
#include "formats/release12/exchange.h"
#include "formats/release12/exchange_types.h"
#include "formats/release12/read_context.h"

#include "database/core/database_imp.h"
#include "database/entities/layer_facts.h"
#include "fonts/font_resolution.h"
#include "fonts/shape_store.h"
#include "formats/release12/messages.h"
#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_parser.h"
#include "foundation/basics/held_exception.h"
#include "foundation/strings/ascii_case.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/symbol_table_imp.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_fields.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/legacy/old_handles.h>
#include <kodb/database/objects/legacy_xdata.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fonts/text_style.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_legacy.h>
#include <kodb/symbols/linetypes/linetype_legacy.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_legacy.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/legacy_view_records.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace kodb::release12 {

namespace {

using kodb::ztx::RawGroup;

// Below this version the text of a dimension (type 23), and that of a type 7 record inside a
// dimension's block, goes through rewriteOldControlCodes before the entity is made. A file of
// version 14 itself keeps its texts as they are.
constexpr std::int32_t kFirstVersionWithNewCodes = 14;
// Files before this version kept no thickness on a 3DLINE and no linetype on a 3DLINE or 3DFACE.
constexpr std::int32_t kFirstVersionWithSpaceLinetypes = 12;

// Widening char by char is enough here because std::to_string yields plain digits. Messages use it
// for line numbers, byte offsets and group codes alike.
std::u16string lineText(std::uint64_t line)
{
    const std::string digits = std::to_string(line);
    return std::u16string(digits.begin(), digits.end());
}

// Names from the file pass through here before they are compared or looked up, so the literals
// they are compared with in this reader are written in capitals.
std::u16string upper(std::u16string_view text)
{
    return kodb::asciiUppercase(text);
}

// The index of the record of a name in a table; -1 when it has none or the record is erased.
std::int32_t indexOfName(KoDbObjectId tableId, const std::u16string& name)
{
    // The table is open for reading just while this function runs, so a caller may write the same
    // table straight afterwards. Callers treat -1 differently: a layer with an unknown linetype
    // fails the read, an entity with one falls back to its layer's, and an unknown text style
    // becomes index 0.
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    KoDbObjectId id;
    std::int32_t index = -1;
    if (table.status() == Tarn::eOk && table->getAt(name.c_str(), id) == Tarn::eOk && !id.isErased())
        (void)table->tableImp()->getIndex(id, index);
    return index;
}

// The eight bytes are taken with the highest first, each step moving the earlier ones up by eight
// bits. Bytes ending in 01 2F, with zeros before them, give 0x12F, which is 303.
std::uint64_t handleValue(const std::uint8_t (&bytes)[8])
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

// A block's name: a symbol name, or an anonymous block's, which a "*" begins.
bool isBlockName(const std::u16string& name)
{
    // The star is cut off before the check because it is no part of a symbol name: "*D12" is
    // tested as "D12". The view points into `name`, which outlives it.
    const std::u16string_view own = !name.empty() && name[0] == u'*' ? std::u16string_view(name).substr(1) : name;
    return kodb::validateSymbolName(std::u16string(own).c_str(), kNameAllowBar | kNameAllowWideLetters) == Tarn::eOk;
}

// Flag 16 of a layer or linetype record: it belongs to a reference, whose name its own begins with.
constexpr std::uint32_t kDependentOnReference = 16;

// The kind of the fields of an entity type's list that hold a point of two coordinates.
constexpr std::uint8_t kTwoDimensionalPoint = 1;
// Only fields of this kind are touched by fixTwoCoordinateZ, because only they have a third slot
// that a missing z group could leave open.
constexpr std::uint8_t kThreeDimensionalPoint = 16;

// A point field of codes 10 to 19 that came with x and y alone: a line, point, vertex or dimension takes the
// elevation as its z when the entity gave one, a line or face of three dimensions (and any of them without an
// elevation) takes 0, and the other kinds keep the z they had. False for any other field or count.
bool fixTwoCoordinateZ(erstruc& record, const KoDbLegacyGroupField& field, int coordinates, std::int32_t code,
                       bool elevationPresent)
{
    // The answer tells the caller whether to count the field as having all three coordinates; the
    // z itself is written just for the kinds that get past the next test. It reads
    // record.elevation, so the caller must have settled that before.
    if (code < 10 || code > 19 || field.kind != kThreeDimensionalPoint || coordinates != 2)
        return false;
    // Kinds 1, 2 and 20 to 23 go on to have their z written. Everything else returns true here
    // with its z untouched, which still lets the caller mark the point as complete.
    const int kind = record.kind();
    if (kind <= 0 || (kind >= 3 && kind <= 19) || kind > 23)
        return true;
    // With an elevation of 5, a point of kind 1 that came with x and y gets z = 5, while one of
    // kind 21 or 22 gets 0 whatever the elevation. The z lies two slots after the field's first
    // one.
    const bool atElevation = elevationPresent && (kind == 1 || kind == 2 || kind == 20 || kind == 23);
    *record.er3dPoint(field.index + 2) = atElevation ? record.elevation : 0.0;
    return true;
}

// The number of a shape by its name, in the shape files of the drawing's shape-file styles in their order; 0 when
// none has it.
std::int32_t shapeNumberOf(KoDbDatabase& database, const std::u16string& name)
{
    // The loop has no upper bound of its own: the first null id after index 0 ends it. A null id
    // at index 0 is stepped over, so an empty first place does not hide the styles behind it.
    for (std::int32_t index = 0;; ++index) {
        const KoDbObjectId id = getIdFromIndex(index, kMemberTextStyle, &database);
        if (id.isNull()) {
            if (index > 0)
                return 0;
            continue;
        }
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
        if (style.status() != Tarn::eOk || !style->isShapeFile() || id.isErased())
            continue;
        // findShape receives nothing but the name, so the style at this index has to be taken up
        // by getts first. A style that getts cannot provide is passed over and the search goes on
        // with the next one.
        if (kodb::getts(index, &database) <= 0)
            continue;
        const std::int32_t number = kodb::findShape(name);
        if (number > 0)
            return number;
    }
}

// A view of paper space looks straight down on the sheet, untwisted, unclipped and without perspective.
bool isPlainPaperSpaceView(const KoDbLegacyViewRecord& view)
{
    // The comparisons are exact, without a tolerance, so a view that is off by the smallest amount
    // does not count as plain. The direction must have been put right by views() before, since a
    // direction of no length would fail here.
    return view.direction == KoGeVector3d(0.0, 0.0, 1.0) && view.target == KoGePoint3d(0.0, 0.0, 0.0) &&
           view.twist == 0.0 && view.lensLength == 50.0 && view.frontClip == 0.0 && view.backClip == 0.0 &&
           (view.viewMode == 0 || view.viewMode == 8);
}

// Holds the state of one read. The methods share a one-group lookahead, mRaw: a method that reads
// records stops on the group of code 0 that ends them and leaves it for its caller, which must
// look at it before it reads on. Sections end on ENDSEC and tables on ENDTAB, and run() or
// tables() steps past these. Reading one group too many or too few in any method therefore shifts
// all that follows.
class KoDbR12ZtxInController
{
public:
    // The parser, the message and the read's record are kept as references and must outlive the
    // controller; readR12Exchange builds it on the stack for a single run. Handles count as absent
    // until the header's HANDLING says otherwise.
    KoDbR12ZtxInController(KoDbDatabase& database, kodb::ztx::KoDbZtxinParser& parser, std::u16string& message,
                           R12ExchangeRead& read)
        : mDatabase(&database), mParser(parser), mMessage(message), mRead(read)
    {
        mContext.database = &database;
        mContext.hasHandles = false;
    }

    Tarn::ErrorStatus run();

private:
    // Reads the next group into mRaw and mirrors it in mGroup for the legacy field filler. False
    // means that no further group came, and most callers turn that into an error.
    bool next()
    {
        if (!mParser.readGroup(mRaw))
            return false;
        // The union is cleared before it is filled, so that nothing of the group before shows
        // through in a member that this kind does not set.
        mGroup = resbuf{};
        mGroup.restype = static_cast<std::int16_t>(mRaw.code);
        // A text is lent and not copied: rstring points into mRaw.text and holds until the next
        // read. mGroup must therefore not be released like a chain that owns its strings, and
        // whoever keeps the text has to copy it.
        switch (mRaw.kind) {
        case RawGroup::Kind::kText: mGroup.resval.rstring = mRaw.text.data(); break;
        case RawGroup::Kind::kReal:
        case RawGroup::Kind::kAngle: mGroup.resval.rreal = mRaw.real; break;
        case RawGroup::Kind::kLong: mGroup.resval.rlong = mRaw.integer; break;
        default: mGroup.resval.rint = static_cast<std::int16_t>(mRaw.integer); break;
        }
        return true;
    }
    /// Whether the entities keep the handles that the file gives them.
    bool keepsHandles() const { return mHandling && !mEntitiesOnly; }
    void noteEntityRead(KoDbObjectId id, std::uint64_t fileHandle);
    // The file's text is put in capitals before the comparison but `text` is not, so it must be
    // given in capitals or it will not match.
    bool at(std::int32_t code, std::u16string_view text) const { return mRaw.code == code && upper(mRaw.text) == text; }
    /// Where the reading stands: the line of a text file, the byte of a binary one.
    std::u16string where() const
    {
        return mParser.binary() ? u", at byte " + lineText(mParser.offset()) : u", line " + lineText(mParser.line());
    }
    Tarn::ErrorStatus fail(Tarn::ErrorStatus status, std::u16string what)
    {
        // The first message stays, so the one made where the trouble was found is not covered by a
        // later one. A text that the caller of the read left in the message counts as first too.
        // The position is that of the parser at this moment, which can be a group past the faulty
        // one.
        if (mMessage.empty())
            mMessage = std::move(what) + where();
        return status;
    }
    Tarn::ErrorStatus ends() { return fail(Tarn::eBadZtxFile, u"The file ends inside a section"); }
    static bool brokenOff()
    {
        // Asked once for each table record and once for each entity record, so that a long read
        // can be stopped between records. Without host services the read cannot be broken off.
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        return host && host->userBreak(true);
    }

    Tarn::ErrorStatus header();
    Tarn::ErrorStatus tables();
    Tarn::ErrorStatus table(const std::u16string& name);
    Tarn::ErrorStatus applications();
    Tarn::ErrorStatus views(const std::u16string& name);
    Tarn::ErrorStatus dimensionStyles();
    Tarn::ErrorStatus entities(bool inBlocks);
    Tarn::ErrorStatus entity(int type, bool inBlocks);
    Tarn::ErrorStatus skipToNextRecord();
    Tarn::ErrorStatus checkRecord(SMIO_ENUM_TYPE kind, const std::u16string& name, std::uint32_t flags);
    std::int32_t shapeStyleIndex(const char16_t* fontFile);
    Tarn::ErrorStatus extendedData(erstruc& record);
    std::int32_t blockIndex(const std::u16string& name, KoDbObjectId& id, bool create);
    Tarn::ErrorStatus viewportHeader(std::int32_t viewportId, std::int32_t& index, KoDbObjectId& headerId);
    void warn(std::u16string what);

    // Goes through the pointer at each use because beginEntitiesOnly may turn it to the caller's
    // database in mid-read. A reference to the header or a table taken before that point would
    // still belong to the old one.
    KoDbDatabase& db() const { return *mDatabase; }
    Tarn::ErrorStatus beginEntitiesOnly();
    Tarn::ErrorStatus beginSpaces();
    Tarn::ErrorStatus takeCurrentRecords();
    void translateXDataHandles();

    /// The database read into: the caller's other database takes its place in an entities-only read that
    /// replaces it.
    KoDbDatabase* mDatabase;
    kodb::ztx::KoDbZtxinParser& mParser;
    std::u16string& mMessage;
    // The group read last, which is also the lookahead: at the end of a record it already holds
    // the 0 group of the next.
    RawGroup mRaw;
    // The same group as mRaw in the form that kodbFillLegacyField takes; its string belongs to
    // mRaw.
    resbuf mGroup{};
    R12ReadContext mContext;
    // The current records are named in the header but looked up in takeCurrentRecords, once the
    // tables exist. The layer's name is kept as the file spells it and put in capitals where it is
    // used; the other three are stored in capitals.
    std::u16string mCurrentLayer;
    std::u16string mCurrentTextStyle;
    std::u16string mCurrentLinetype;
    std::u16string mCurrentDimStyle;
    // The two spaces' streams live from beginSpaces to the end of run(), since the entities of
    // both may come mixed in one section.
    std::unique_ptr<AppendR12StreamNormal> mModel;
    std::unique_ptr<AppendR12StreamNormal> mPaper;
    // Set from a BLOCK record to its ENDBLK and null otherwise, so its presence is the test for
    // being inside a definition.
    std::unique_ptr<AppendR12StreamNormal> mBlock;
    // Borrowed from one of the three streams above while that stream has an owner open, such as a
    // polyline awaiting its vertices, and null at other times. While it is set, only vertices,
    // attributes and sequence ends may follow.
    AppendR12StreamNormal* mOwnerStream = nullptr;
    // The flags of the polyline read last. Its vertices come as records of their own and need them
    // to complete their own flags.
    std::int16_t mPolylineFlags = 0;
    // True between the BLOCK and ENDBLK of a dimension's block, where texts of old versions need
    // their control codes rewritten.
    bool mInDimensionBlock = false;
    /// The header's HANDLING: the entities carry handles that they keep.
    bool mHandling = false;
    /// The blocks that a BLOCK record defined, and those that an insert or dimension named before.
    std::set<std::u16string> mDefinedBlocks;
    std::set<std::u16string> mForwardBlocks;
    // The handles that entities of this file gave so far, filled while handles are kept. A second
    // use of one ends the read.
    std::set<std::uint64_t> mFileHandles;
    R12ExchangeRead& mRead;
    /// The file brought entities before any header: they take new handles, and the handles that their extended
    /// data names are translated to those once all are read.
    bool mHeaderRead = false;
    // Once set it stays set for the rest of the read, and keepsHandles() is false from then on
    // even if a header with HANDLING follows.
    bool mEntitiesOnly = false;
    // From a handle in the file to the entity that was read with it. The first entity to give a
    // handle keeps the entry.
    std::map<std::uint64_t, KoDbObjectId> mTranslation;
};

Tarn::ErrorStatus KoDbR12ZtxInController::header()
{
    // Each pass of the loop below starts on a group that is already read. The inner loop stops on
    // the next variable's 9 or on a 0 without consuming it, so the outer loop must not read again
    // after a variable.
    KoDbHeader& header = headerOf(&db());
    if (!next())
        return ends();
    while (!at(0, u"ENDSEC")) {
        // Groups that belong to no variable are stepped over one at a time until a 9 or the end of
        // the section comes.
        if (mRaw.code != 9) {
            if (!next())
                return ends();
            continue;
        }
        // The leading "$" is dropped where there is one, so "$ClAyer" and "CLAYER" both become
        // "CLAYER", the form in which the table of variables is searched.
        const std::u16string name = upper(mRaw.text.substr(mRaw.text.empty() || mRaw.text[0] != u'$' ? 0 : 1));
        // The count itself stands for "not found". An unknown variable is not refused; its groups
        // still have to be read by the loop below so that the next variable starts in the right
        // place.
        std::size_t found = kodb::kHeaderVariableCount;
        for (std::size_t key = 0; key < kodb::kHeaderVariableCount; ++key)
            if (name == kodb::headerVariable(static_cast<kodb::HeaderKey>(key)).name) {
                found = key;
                break;
            }
        kodb::HeaderValue value;
        bool seen = false;
        std::u16string text;
        bool more = false;
        while ((more = next()) && mRaw.code != 9 && mRaw.code != 0) {
            seen = true;
            // The tens of the code choose the coordinate: 10 goes to real[0], 20 to real[1], since
            // 20 / 10 - 1 = 1, and 30 to real[2]. This test comes before the one for reals because
            // coordinates are reals too and would otherwise all land in real[0].
            if (mRaw.code >= 10 && mRaw.code <= 39)
                value.real[(mRaw.code / 10) - 1] = mRaw.real;
            else if (mRaw.kind == RawGroup::Kind::kReal || mRaw.kind == RawGroup::Kind::kAngle)
                value.real[0] = mRaw.real;
            else if (mRaw.kind == RawGroup::Kind::kText)
                text = mRaw.text;
            else
                value.integer = mRaw.integer;
        }
        // The file ends inside the header: the group last read is no next variable, and the section has no end.
        if (!more)
            return ends();
        // HANDLING is no variable of later drawings: it says whether the entities keep the handles they give.
        if (name == u"HANDLING" && seen) {
            // The context is told at the same time, as the streams work from it and not from this
            // reader's own flag. Handling this before the test for unknown variables keeps it from
            // being skipped there.
            mHandling = value.integer != 0;
            mContext.hasHandles = mHandling;
            continue;
        }
        // A variable that the header does not know, or one whose name was followed by no group,
        // leaves the header as it was.
        if (found == kodb::kHeaderVariableCount || !seen)
            continue;
        const auto key = static_cast<kodb::HeaderKey>(found);
        const kodb::HeaderType type = kodb::headerVariable(key).type;
        // Of the variables that name a table record, four are remembered; the others are dropped
        // here, because a name cannot be stored as an id.
        if (type == kodb::HeaderType::kObjectId) {
            // A table record named in the header is found once the tables are read.
            if (key == kodb::HeaderKey::kClayer)
                mCurrentLayer = text;
            else if (key == kodb::HeaderKey::kTextstyle)
                mCurrentTextStyle = upper(text);
            else if (key == kodb::HeaderKey::kCeltype)
                mCurrentLinetype = upper(text);
            else if (key == kodb::HeaderKey::kDimstyle)
                mCurrentDimStyle = upper(text);
            continue;
        }
        // Beyond this point the value is complete apart from its string or colour. Dates and
        // handles are read like the rest but never stored, so the header keeps its own.
        if (type == kodb::HeaderType::kString)
            value.text = text;
        if (type == kodb::HeaderType::kColor)
            (void)value.color.setColorIndex(static_cast<std::uint16_t>(value.integer));
        // A value that no drawing may hold keeps the variable's initial one.
        if (type != kodb::HeaderType::kDate && type != kodb::HeaderType::kHandle &&
            kodb::checkHeaderValue(key, value) == Tarn::eOk)
            header.storeValue(key, value);
    }
    return Tarn::eOk;
}

// The extended data of an entity, from its first 1001 group up to the next record. Every application must be
// registered; braces must balance; data of 16,384 bytes or more is dropped whole, and the entity read without it.
Tarn::ErrorStatus KoDbR12ZtxInController::extendedData(erstruc& record)
{
    constexpr std::int32_t kMostBytes = 16384;
    // The chain grows here and belongs to this method until the record takes it over at the end.
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    std::int32_t braces = 0;
    // A node is linked as soon as it exists, before its value is filled in. Any failure afterwards
    // then releases it together with the rest of the chain.
    auto append = [&](resbuf* node) {
        if (!head)
            head = node;
        else
            tail->rbnext = node;
        tail = node;
    };
    // Keeps the address of `head` and not its value, so on leaving the method it sees what `head`
    // holds then: the whole chain after a failure or when the data is dropped, and null once the
    // record owns it.
    struct Release
    {
        ~Release() { (void)koutRelRb(*chain); }
        resbuf** chain;
    } release{&head};
    // The first pass works on the 1001 group that entity() has already read; reading before it
    // would lose the application's name. Later passes read for themselves and stop on the next
    // record's 0 group.
    for (bool first = true; first || (next() && mRaw.code != 0); first = false) {
        const std::int32_t code = mRaw.code;
        // A point is one node made by its x group, and the y and z groups fill that node instead
        // of making their own. Groups 1011, 1021 and 1031 become a single node of type 1011 with
        // three coordinates. A y or z that does not follow a point falls through to the switch and
        // is refused as unknown.
        if (tail && tail->restype >= 1010 && tail->restype <= 1019 &&
            ((code >= 1020 && code <= 1023) || (code >= 1030 && code <= 1033))) {
            tail->resval.rpoint[code < 1030 ? 1 : 2] = mRaw.real;
            continue;
        }
        resbuf* node = koutNewRb(code);
        if (!node)
            return fail(Tarn::eOutOfMemory, u"Extended data finds no memory");
        append(node);
        switch (code) {
        case 1000:
        case 1003:
        case 1005:
            // The text is parsed just to see that it is a handle; the node keeps the text. In an
            // entities-only read translateXDataHandles replaces it later.
            if (code == 1005) {
                std::uint8_t handle[8] = {};
                if (aschand(mRaw.text.c_str(), handle) != 1)
                    return fail(Tarn::eUnknownHandle, u"Extended data holds a handle that is no handle: " + mRaw.text);
            }
            if (koutNewString(mRaw.text.c_str(), node->resval.rstring) != Tarn::eOk)
                return fail(Tarn::eOutOfMemory, u"Extended data finds no memory");
            // Unlike the layer of an entity, a layer named here is not made when it is missing, so
            // it has to be there already.
            if (code == 1003) {
                KoDbObjectId layer;
                if (kodb::layerForName(&db(), upper(mRaw.text), false, layer) != Tarn::eOk || layer.isNull())
                    return fail(Tarn::eBadLayerName, u"Extended data names a layer that the file does not define");
            }
            break;
        case 1001: {
            if (braces != 0)
                return fail(Tarn::eBadlyNestedAppData, u"An application begins inside braces of extended data");
            // Registration comes from the APPID table, so a file must give that table before any
            // entity that carries data of the application.
            if (!isAppIDRegistered(&db(), upper(mRaw.text).c_str()))
                return fail(Tarn::eRegappIdNotFound, u"Extended data names an application that is not registered");
            if (koutNewString(upper(mRaw.text).c_str(), node->resval.rstring) != Tarn::eOk)
                return fail(Tarn::eOutOfMemory, u"Extended data finds no memory");
            break;
        }
        case 1002: {
            // "{POLY" opens a level just as "{" does. The sequence "{", "{POLY", "}", "}" counts
            // 1, 2, 1, 0 and is balanced; a "}" that would lead to -1 is refused at once, since a
            // later "{" must not make up for it.
            const std::u16string control = upper(mRaw.text);
            if (control != u"{" && control != u"}" && control != u"{POLY")
                return fail(Tarn::eInvalidZtxCode, u"Extended data holds an unknown control string");
            braces += control == u"}" ? -1 : 1;
            if (braces < 0)
                return fail(Tarn::eBadlyNestedAppData, u"Extended data closes a brace it did not open");
            if (koutNewString(control.c_str(), node->resval.rstring) != Tarn::eOk)
                return fail(Tarn::eOutOfMemory, u"Extended data finds no memory");
            break;
        }
        case 1004: {
            std::vector<std::uint8_t> bytes;
            // The parser hands over some chunks as bytes, which are taken as they are; anything
            // else is text and is decoded from pairs of hexadecimal digits.
            if (mRaw.kind == RawGroup::Kind::kChunk) {
                bytes = mRaw.bytes;
            } else {
                std::u16string hex = upper(mRaw.text);
                // An odd number of digits is made even by a zero at the end, so "ABC" is read as
                // "ABC0" and gives the bytes AB and C0.
                if (hex.size() % 2 != 0)
                    hex.push_back(u'0');
                for (std::size_t i = 0; i < hex.size(); i += 2) {
                    int value = 0;
                    // The first digit of a pair is the high one: "1F" gives 1 * 16 + 15 = 31.
                    for (char16_t c : {hex[i], hex[i + 1]}) {
                        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                                   : -1;
                        if (digit < 0)
                            return fail(Tarn::eInvalidZtxCode, u"Extended data holds a byte that is no hexadecimal");
                        value = value * 16 + digit;
                    }
                    bytes.push_back(static_cast<std::uint8_t>(value));
                }
            }
            void* buffer = nullptr;
            // An empty chunk gets no buffer: the node then holds a null pointer with the length 0,
            // and the copy is skipped as well.
            if (!bytes.empty() && koutNewBuffer(buffer, static_cast<std::int32_t>(bytes.size())) != Tarn::eOk)
                return fail(Tarn::eOutOfMemory, u"Extended data finds no memory");
            if (!bytes.empty())
                std::memcpy(buffer, bytes.data(), bytes.size());
            node->resval.rbinary.clen = static_cast<std::int16_t>(bytes.size());
            node->resval.rbinary.buf = static_cast<char*>(buffer);
            break;
        }
        // Just the x is stored here; y and z arrive as later groups and are caught at the top of
        // the loop.
        case 1010:
        case 1011:
        case 1012:
        case 1013: node->resval.rpoint[0] = mRaw.real; break;
        case 1040:
        case 1041:
        case 1042: node->resval.rreal = mRaw.real; break;
        case 1070: node->resval.rint = static_cast<std::int16_t>(mRaw.integer); break;
        case 1071: node->resval.rlong = mRaw.integer; break;
        default: return fail(Tarn::eUndefinedZtxGroupCode, u"Extended data holds a group of an unknown code");
        }
    }
    // Closing too much was refused on the way, so what is left here is a brace that was opened and
    // not closed before the record ended.
    if (braces != 0)
        return fail(Tarn::eBadlyNestedAppData, u"The braces of extended data do not balance");
    std::int32_t size = 0;
    // Both conditions must hold, so a chain whose size cannot be worked out is dropped like one
    // that is too large. Data of 16,383 bytes is kept, data of 16,384 is not.
    if (kodbXdSize(head, &size, &db()) == 5100 && size < kMostBytes) {
        (void)koutRelRb(record.xdata);
        // Ownership passes to the record, and clearing `head` right after is what keeps the
        // Release object from freeing a chain that the record now holds.
        record.xdata = head;
        head = nullptr;
    } else {
        warn(u"The extended data of an entity is too large to keep: the entity is read without it");
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbR12ZtxInController::skipToNextRecord()
{
    // The 0 group found is not consumed: it is the next record's type or the end of the section,
    // which the caller looks at.
    while (next())
        if (mRaw.code == 0)
            return Tarn::eOk;
    return ends();
}

// A record's name and flags: the active viewport and a shape file's nameless style stand as they are; only layers
// and linetypes may belong to a reference (a "|" in the name), and are then marked as dependent on it.
Tarn::ErrorStatus KoDbR12ZtxInController::checkRecord(SMIO_ENUM_TYPE kind, const std::u16string& name,
                                                      std::uint32_t flags)
{
    // The name is expected in capitals, as the callers make it; "*Active" in mixed case would not
    // be recognised as the active viewport below.
    const bool mayBelongToReference = kind == kSmioLayer || kind == kSmioLinetype;
    if (kind == kSmioTextStyle && name.empty()) {
        // A text style without a name can be found again by its font file alone, which makes sense
        // for a shape file and for nothing else.
        if ((flags & s_tstyle::kShapeFile) == 0)
            return fail(Tarn::eInvalidTextStyle, u"A text style without a name is no shape file");
        return Tarn::eOk;
    }
    // The star would fail the check of symbol names, so this one name has to be let through before
    // it.
    if (kind == kSmioViewport && name == u"*ACTIVE")
        return Tarn::eOk;
    // The names are those that the drawing's own rules allow, so that a drawing's records come back as written.
    const std::int32_t rules = kNameAllowWideLetters | (mayBelongToReference ? kNameAllowBar : 0);
    if (name.empty() || kodb::validateSymbolName(name.c_str(), rules) != Tarn::eOk)
        return fail(Tarn::eInvalidSymbolTableName, u"A table record's name is no symbol name: " + name);
    // A layer "SITE|WALLS" needs flag 16. The reverse is not asked for: a record with the flag but
    // no bar in its name passes. For the other kinds the bar itself was refused by the rules
    // above.
    if (mayBelongToReference && name.find(u'|') != std::u16string::npos && (flags & kDependentOnReference) == 0)
        return fail(Tarn::eInvalidSymTableFlag,
                    u"The record " + name + u" names a reference but is not marked dependent on it");
    return Tarn::eOk;
}

// The index of the shape-file style that loads a font file already; -1 when none does.
std::int32_t KoDbR12ZtxInController::shapeStyleIndex(const char16_t* fontFile)
{
    // The styles are walked by index because the caller needs the place and not the id: putsm then
    // writes the nameless style over the one found.
    KoDbObjectPointer<KoDbSymbolTable> styles(db().textStyleTableId(), KoDb::kForRead);
    if (styles.status() != Tarn::eOk)
        return -1;
    for (std::int32_t index = 0; index < styles->tableImp()->count(); ++index) {
        const KoDbObjectId id = styles->tableImp()->idAt(index);
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
        const char16_t* file = nullptr;
        if (style.status() == Tarn::eOk && !id.isErased() && style->isShapeFile() &&
            style->fileName(file) == Tarn::eOk && file && kodb::asciiUppercase(file) == upper(fontFile))
            return index;
    }
    return -1;
}

Tarn::ErrorStatus KoDbR12ZtxInController::table(const std::u16string& name)
{
    // On entry mRaw is the first group after the table's name, and on success it is the ENDTAB, in
    // the branches that hand over to another method as well.
    if (name == u"APPID")
        return applications();
    if (name == u"VIEW" || name == u"UCS" || name == u"VPORT")
        return views(name);
    if (name == u"DIMSTYLE")
        return dimensionStyles();
    const SMIO_ENUM_TYPE kind = name == u"LAYER"   ? kSmioLayer
                                : name == u"LTYPE" ? kSmioLinetype
                                : name == u"STYLE" ? kSmioTextStyle
                                                   : SMIO_ENUM_TYPE(0);
    // Groups up to the first record.
    while (mRaw.code != 0)
        if (!next())
            return ends();
    // A table that release 12 does not have is passed over; the table of another program's data says nothing.
    if (kind == 0 && name != u"ZSFMGR")
        kodb::printMessage(kodb::msg::r12UnknownTable, name.c_str());
    // The table is read to its ENDTAB group by group without a look at its records, so nothing in
    // it can fail the read except the end of the file.
    if (kind == 0) {
        while (!at(0, u"ENDTAB"))
            if (!next())
                return fail(Tarn::eMissingZtxField, u"The file ends inside a table that is passed over");
        return Tarn::eOk;
    }
    // The codes each record must give once, besides its name and flags.
    const std::vector<std::int32_t> required = kind == kSmioLayer ? std::vector<std::int32_t>{62, 6}
                                               : kind == kSmioLinetype
                                                   ? std::vector<std::int32_t>{3, 72, 73, 40}
                                                   : std::vector<std::int32_t>{40, 41, 50, 71, 42, 3};
    while (!at(0, u"ENDTAB")) {
        if (brokenOff())
            return fail(Tarn::eUserBreak, u"The read was broken off");
        if (mRaw.code != 0 || !at(0, name))
            return fail(Tarn::eInvalidZtxCode, u"The table holds a record of another type: " + mRaw.text);
        // All three old records are made and one of them is used. `record` points at the header
        // part of the one that fits the kind, so that name and flags are handled alike, while the
        // groups of a kind go into its own structure.
        s_layer layer;
        s_ltype linetype;
        s_tstyle style;
        s_hdr* record = kind == kSmioLayer      ? static_cast<s_hdr*>(&layer)
                        : kind == kSmioLinetype ? static_cast<s_hdr*>(&linetype)
                                                : static_cast<s_hdr*>(&style);
        std::u16string recordName;
        std::u16string description;
        // Counts how often each code came. It serves both checks after the record: no code twice,
        // and none of the required ones missing.
        std::map<std::int32_t, int> seen;
        int dashes = 0;
        // The number of dashes is the last integer read; no dash may come before one.
        std::int32_t lastInteger = -1;
        while (next() && mRaw.code != 0) {
            const std::int32_t code = mRaw.code;
            // Dashes repeat by nature, and the handles and class markers carry nothing for the old
            // records, so neither must trip the check for groups given twice.
            if (code != 49 && code != 5 && code != 100 && code != 105)
                ++seen[code];
            // Any integer group starts the dash count anew, not just 73. With 73 = 2 followed by
            // 40 and two 49 groups, the dashes fill slots 0 and 1; a third 49 finds dashes = 2 and
            // is refused. An integer between the count and its dashes would be taken for the
            // count.
            if (mRaw.kind == RawGroup::Kind::kShort || mRaw.kind == RawGroup::Kind::kLong) {
                lastInteger = mRaw.integer;
                dashes = 0;
            }
            switch (code) {
            case 2: recordName = upper(mRaw.text); break;
            // Just the low eight bits are kept, and of those 0x20 is cleared: flags of 0x70 become
            // 0x50.
            case 70: record->flags = static_cast<std::uint32_t>(mRaw.integer & 0xFF & ~0x20); break;
            case 62:
                if (kind != kSmioLayer)
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                // The sign is let through and stored, so -7 stays -7. Refused are 0 and everything
                // beyond 255 in either direction.
                if (std::abs(mRaw.integer) == 0 || std::abs(mRaw.integer) > 255)
                    return fail(Tarn::eBadColorIndex, u"A layer's colour is out of range");
                layer.color = static_cast<std::int16_t>(mRaw.integer);
                break;
            case 6: {
                if (kind != kSmioLayer)
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                // A linetype of a reference is the reference's affair unless the drawing keeps what it sets.
                const std::u16string linetypeName = upper(mRaw.text);
                // The variable comes from the header, so its value counts here if the HEADER
                // section came before the tables. With a value of 0 the layer gets the first
                // linetype and the name is not looked up at all.
                if (linetypeName.find(u'|') != std::u16string::npos &&
                    headerOf(&db()).value(kodb::HeaderKey::kVisretain).integer == 0) {
                    layer.linetypeIndex = 0;
                    break;
                }
                // The linetype must be in the drawing by now, which means that a file's LTYPE
                // table has to come before its LAYER table.
                const std::int32_t index = indexOfName(db().linetypeTableId(), linetypeName);
                if (index < 0)
                    return fail(Tarn::eUndefinedLineType, u"A layer names a linetype that the file does not define");
                layer.linetypeIndex = static_cast<std::int16_t>(index);
                break;
            }
            case 3:
                if (kind == kSmioLinetype)
                    description = mRaw.text;
                else if (kind == kSmioTextStyle)
                    std::u16string(mRaw.text).copy(style.fontFile, s_tstyle::kFileLength);
                else
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                break;
            case 4:
                if (kind != kSmioTextStyle)
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                std::u16string(mRaw.text).copy(style.bigFontFile, s_tstyle::kFileLength);
                break;
            case 72:
            case 73:
                if (kind != kSmioLinetype)
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                if (code == 72) {
                    linetype.alignment = static_cast<std::int16_t>(mRaw.integer);
                    break;
                }
                // The count is checked against the slots before it is narrowed to a byte; a
                // negative count becomes 0.
                if (mRaw.integer > s_ltype::kSlots)
                    return fail(Tarn::eExcessiveItemCount, u"A linetype has more than twelve dashes");
                linetype.dashCount = static_cast<std::uint8_t>(std::max(0, mRaw.integer));
                break;
            case 40:
                if (kind == kSmioLinetype)
                    linetype.patternLength = mRaw.real;
                else if (kind == kSmioTextStyle)
                    style.textSize = mRaw.real;
                else
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                break;
            case 49:
                if (kind != kSmioLinetype)
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                if (lastInteger < 0)
                    return fail(Tarn::eMissingZtxField, u"A linetype gives a dash before its number of dashes");
                // Two bounds are needed: the record's own count, and the number of slots, since
                // `lastInteger` may come from a group other than 73 that has no limit.
                if (dashes >= lastInteger || dashes >= s_ltype::kSlots)
                    return fail(Tarn::eDuplicateZtxField, u"A linetype has more dashes than it counts");
                linetype.dashLengths[dashes++] = mRaw.real;
                break;
            case 41:
            case 50:
            case 71:
            case 42:
                if (kind != kSmioTextStyle)
                    return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
                // The angle is brought into range by fixangle before it is stored; the other
                // values go in as the file has them.
                if (code == 41)
                    style.xScale = mRaw.real;
                else if (code == 50)
                    style.obliquingAngle = fixangle(mRaw.real);
                else if (code == 71)
                    style.flagBits = static_cast<std::uint8_t>(mRaw.integer);
                else
                    style.priorSize = mRaw.real;
                break;
            case 5:
            case 100:
            case 105: break;
            default: return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code");
            }
        }
        // Asking with [] puts a count of 0 into the map for a code that did not come. That does no
        // harm to the check for repeated groups below, which looks for counts above 1.
        if (seen[2] == 0)
            return fail(Tarn::eMissingZtxField, u"A table record has no name");
        if (seen[70] == 0)
            return fail(Tarn::eInvalidSymTableFlag, u"The record " + recordName + u" has no flags");
        for (const auto& [code, count] : seen)
            if (count > 1)
                return fail(Tarn::eDuplicateZtxField, u"The record " + recordName + u" gives a group twice: " +
                                                          lineText(static_cast<std::uint64_t>(code)));
        for (const std::int32_t code : required)
            if (seen[code] == 0)
                return fail(Tarn::eMissingZtxField, u"The record " + recordName + u" lacks its group " +
                                                        lineText(static_cast<std::uint64_t>(code)));
        // Can run only after the loop over the groups, because name and flags may come in any
        // order and are judged together.
        if (const Tarn::ErrorStatus named = checkRecord(kind, recordName, record->flags); named != Tarn::eOk)
            return named;
        // A nameless shape-file style shares the index of one that loads the same file; any other record takes
        // the place of the record of its name, or comes at the end.
        const KoDbObjectId tableId = kind == kSmioLayer      ? db().layerTableId()
                                     : kind == kSmioLinetype ? db().linetypeTableId()
                                                             : db().textStyleTableId();
        // The index is looked for by font file just for a shape-file style whose bit 0x80 is
        // clear. All others are matched by name.
        const bool shapeEntry =
            kind == kSmioTextStyle && (record->flags & s_tstyle::kShapeFile) != 0 && (record->flags & 0x80) == 0;
        std::int32_t index = shapeEntry ? shapeStyleIndex(style.fontFile) : -1;
        // A nameless style is not looked up by name. If no style loads its font file either, it
        // goes to a new place at the end.
        if (index < 0 && !recordName.empty())
            index = indexOfName(tableId, recordName);
        if (index < 0)
            index = smct(&db(), kind);
        // The first linetype keeps its definition; the others have plain dashes.
        if (kind == kSmioLinetype && index == 0 && linetype.dashCount > 0)
            continue;
        // The file format of these releases gives no scales for the dashes. Left at another value
        // they would alter the pattern, so all slots are set, used or not.
        for (double& scale : linetype.scales)
            scale = 1.0;
        // Needs the current layer's name from the header and is silent when none was read. The
        // layer is stored frozen all the same; this is a warning and not an error.
        if (kind == kSmioLayer && (record->flags & s_layer::kFrozen) != 0 && !mCurrentLayer.empty() &&
            upper(mCurrentLayer) == recordName)
            warn(u"The current layer " + recordName + u" is frozen");
        // The old record borrows the buffer of `recordName` for the length of the putsm call. The
        // pointer is set back to null right after, on success and failure alike, so that nothing
        // is left pointing at a string that goes away with this pass.
        record->name = recordName.data();
        KoDbObjectId id;
        const Tarn::ErrorStatus stored = putsm(&db(), kind, index, record, id);
        record->name = nullptr;
        if (stored != Tarn::eOk)
            return fail(stored, u"A table record cannot be stored");
        // The old record is given no description by this reader, so it is set on the stored
        // linetype afterwards through the id that putsm returned. A linetype that cannot be opened
        // stays without one, and the read goes on.
        if (kind == kSmioLinetype && !description.empty()) {
            KoDbObjectPointer<KoDbLinetypeTableRecord> added(id, KoDb::kForWrite);
            if (added.status() == Tarn::eOk)
                (void)added->setComments(description.c_str());
        }
    }
    return Tarn::eOk;
}

// The views, coordinate systems and tiled viewports: each record's groups by code, then its record.
Tarn::ErrorStatus KoDbR12ZtxInController::views(const std::u16string& name)
{
    // The three tables share one loop: a record's values are first gathered by group code, then
    // checked as a whole, and only then laid into the old record of their kind.
    const SMIO_ENUM_TYPE kind = name == u"VIEW" ? kSmioView : name == u"UCS" ? kSmioUcs : kSmioViewport;
    while (mRaw.code != 0)
        if (!next())
            return ends();
    // The codes of each kind's records, and those of them that a record may leave out.
    static const std::set<std::int32_t> kViewCodes{40, 10, 20, 41, 11, 21, 31, 12, 22, 32, 42, 43, 44, 50, 71};
    // What remains as required for a view is its height (40) and its centre (10 and 20). A
    // coordinate system needs its group 10 alone.
    static const std::set<std::int32_t> kViewOptional{11, 21, 12, 22, 31, 41, 42, 32, 43, 44, 50, 71};
    static const std::set<std::int32_t> kUcsCodes{10, 20, 30, 11, 21, 31, 12, 22, 32};
    static const std::set<std::int32_t> kUcsOptional{20, 30, 11, 21, 31, 12, 22, 32};
    static const std::set<std::int32_t> kViewportCodes{10, 20, 11, 21, 12, 22, 13, 23, 14, 24, 15,
                                                       25, 16, 26, 36, 17, 27, 37, 40, 41, 42, 43,
                                                       44, 50, 51, 71, 72, 73, 74, 75, 76, 77, 78};
    // The empty set makes every code of a viewport required, so the same check serves all three
    // kinds.
    static const std::set<std::int32_t> kNone;
    const std::set<std::int32_t>& codes = kind == kSmioView  ? kViewCodes
                                          : kind == kSmioUcs ? kUcsCodes
                                                             : kViewportCodes;
    const std::set<std::int32_t>& optional = kind == kSmioView  ? kViewOptional
                                             : kind == kSmioUcs ? kUcsOptional
                                                                : kNone;
    while (!at(0, u"ENDTAB")) {
        if (brokenOff())
            return fail(Tarn::eUserBreak, u"The read was broken off");
        if (mRaw.code != 0 || !at(0, name))
            return fail(Tarn::eInvalidZtxCode, u"The table holds a record of another type: " + mRaw.text);
        std::u16string recordName;
        std::uint32_t flags = 0;
        std::map<std::int32_t, int> seen;
        bool flagged = false;
        std::map<std::int32_t, double> reals;
        std::map<std::int32_t, std::int32_t> integers;
        while (next() && mRaw.code != 0) {
            const std::int32_t code = mRaw.code;
            // These groups are dropped before the check for unknown codes, which would otherwise
            // refuse them, and may repeat. For viewports 68 and 69 are dropped as well.
            if (code == 5 || code == 100 || code == 105 || (kind == kSmioViewport && (code == 68 || code == 69)))
                continue;
            if (code != 2 && code != 70 && codes.count(code) == 0)
                return fail(Tarn::eUndefinedZtxGroupCode, u"A table record holds a group of an unknown code: " +
                                                              lineText(static_cast<std::uint64_t>(code)));
            // Counting happens after the skipped codes and covers name and flags too, so a
            // repeated 2 or 70 ends the read like any other repeated group.
            if (++seen[code] > 1)
                return fail(Tarn::eDuplicateZtxField,
                            u"A table record gives a group twice: " + lineText(static_cast<std::uint64_t>(code)));
            if (code == 2)
                recordName = upper(mRaw.text);
            else if (code == 70) {
                flags = static_cast<std::uint32_t>(mRaw.integer & 0xFF & ~0x20);
                flagged = true;
            } else if (mRaw.kind == RawGroup::Kind::kReal || mRaw.kind == RawGroup::Kind::kAngle) {
                // Codes 50 to 59 are angles and are brought into range by fixangle; the remaining
                // reals are kept as they came.
                reals[code] = code >= 50 && code <= 59 ? fixangle(mRaw.real) : mRaw.real;
            } else if (mRaw.kind == RawGroup::Kind::kShort || mRaw.kind == RawGroup::Kind::kLong) {
                integers[code] = mRaw.integer;
            }
        }
        if (seen[2] == 0)
            return fail(Tarn::eMissingZtxField, u"A table record has no name");
        if (!flagged)
            return fail(Tarn::eInvalidSymTableFlag, u"The record " + recordName + u" has no flags");
        for (const std::int32_t code : codes)
            if (seen[code] == 0 && optional.count(code) == 0)
                return fail(Tarn::eMissingZtxField, u"The record " + recordName + u" lacks its group " +
                                                        lineText(static_cast<std::uint64_t>(code)));
        if (const Tarn::ErrorStatus named = checkRecord(kind, recordName, flags); named != Tarn::eOk)
            return named;
        // Gives the value of a code or, when the record left it out, the default that the caller
        // names. The map is searched with find so that asking adds no entry.
        auto real = [&](std::int32_t code, double missing) {
            const auto found = reals.find(code);
            return found != reals.end() ? found->second : missing;
        };
        auto integer = [&](std::int32_t code, std::int32_t missing) {
            const auto found = integers.find(code);
            return found != integers.end() ? found->second : missing;
        };
        KoDbLegacyViewRecord view;
        KoDbLegacyUcsRecord ucs;
        KoDbLegacyViewportRecord viewport;
        s_hdr* record = nullptr;
        std::int32_t index = -1;
        if (kind == kSmioView) {
            view.height = real(40, 1.0);
            view.center = KoGePoint2d(real(10, 0.0), real(20, 0.0));
            view.width = real(41, 1.0);
            view.direction = KoGeVector3d(real(11, 0.0), real(21, 0.0), real(31, 1.0));
            view.target = KoGePoint3d(real(12, 0.0), real(22, 0.0), real(32, 0.0));
            view.lensLength = real(42, 1.0);
            view.frontClip = real(43, 0.0);
            view.backClip = real(44, 0.0);
            view.twist = real(50, 0.0);
            view.viewMode = static_cast<std::int16_t>(integer(71, 0));
            // A direction along the z axis (or of no length) looks straight down.
            if (std::abs(view.direction.x) < 1e-10 && std::abs(view.direction.y) < 1e-10 && view.direction.z >= 0.0 &&
                view.direction.z < 1e-10)
                view.direction.z = 1.0;
            // Checked after the direction was put right above, so a paper-space view without a
            // direction or with one of no length still counts as looking straight down.
            if ((flags & KoDbLegacyViewRecord::kPaperSpace) != 0 && !isPlainPaperSpaceView(view))
                return fail(Tarn::eBadPaperspaceView, u"A paper-space view is not a plain view from above");
            record = &view;
            index = indexOfName(db().viewTableId(), recordName);
        } else if (kind == kSmioUcs) {
            // The defaults are the x and y axes of the world: a record that gives nothing but its
            // origin describes a system that is shifted and not turned.
            const KoGeVector3d x(real(11, 1.0), real(21, 0.0), real(31, 0.0));
            const KoGeVector3d y(real(12, 0.0), real(22, 1.0), real(32, 0.0));
            if (ucs.plane.setUcs(KoGePoint3d(real(10, 0.0), real(20, 0.0), real(30, 0.0)), x, y) != Tarn::eOk)
                return fail(Tarn::eBadUCS, u"A coordinate system's axes do not make one");
            record = &ucs;
            index = indexOfName(db().UCSTableId(), recordName);
        } else {
            viewport.lowerLeft = KoGePoint2d(real(10, 0.0), real(20, 0.0));
            viewport.upperRight = KoGePoint2d(real(11, 1.0), real(21, 1.0));
            viewport.center = KoGePoint2d(real(12, 0.0), real(22, 0.0));
            viewport.snapBase = KoGePoint2d(real(13, 0.0), real(23, 0.0));
            viewport.snapIncrements = KoGePoint2d(real(14, 1.0), real(24, 1.0));
            viewport.gridIncrements = KoGePoint2d(real(15, 0.0), real(25, 0.0));
            viewport.direction = KoGeVector3d(real(16, 0.0), real(26, 0.0), real(36, 1.0));
            viewport.target = KoGePoint3d(real(17, 0.0), real(27, 0.0), real(37, 0.0));
            viewport.height = real(40, 1.0);
            viewport.aspectRatio = real(41, 1.0);
            viewport.lensLength = real(42, 50.0);
            viewport.frontClip = real(43, 0.0);
            viewport.backClip = real(44, 0.0);
            viewport.snapAngle = real(50, 0.0);
            viewport.twist = real(51, 0.0);
            viewport.viewMode = static_cast<std::int16_t>(integer(71, 0));
            viewport.circleSides = static_cast<std::uint16_t>(integer(72, 100));
            viewport.iconBits = static_cast<std::int16_t>(integer(74, 1));
            viewport.snapOn = integer(75, 0) != 0;
            viewport.gridOn = integer(76, 0) != 0;
            viewport.isometricSnap = integer(77, 0) != 0;
            viewport.snapPair = static_cast<std::int16_t>(integer(78, 0));
            record = &viewport;
            // Viewports of one name are many: each comes at the end, but the active one replaces its own.
            index = recordName == u"*ACTIVE" ? indexOfName(db().viewportTableId(), u"*Active") : -1;
            // Done after the check of the name and the lookup. The spelling "*Active" is the one
            // that the end of tables() searches for to decide whether a viewport has to be made.
            if (recordName == u"*ACTIVE")
                recordName = u"*Active";
        }
        // No index means a new record: a name not met before or, for viewports, any but an active
        // one that is there already.
        if (index < 0)
            index = smct(&db(), kind);
        record->flags = flags;
        // As with the other old records, the name is lent for the call alone and taken back
        // whatever putsm answers.
        record->name = recordName.data();
        KoDbObjectId id;
        const Tarn::ErrorStatus stored = putsm(&db(), kind, index, record, id);
        record->name = nullptr;
        if (stored != Tarn::eOk)
            return fail(stored, u"A table record cannot be stored");
    }
    return Tarn::eOk;
}

// The dimension styles: each record's variables into the old record, which makes or fills the style of its name.
// The variables that a record lacks take the defaults of the release that first had them.
Tarn::ErrorStatus KoDbR12ZtxInController::dimensionStyles()
{
    while (mRaw.code != 0)
        if (!next())
            return ends();
    // The codes of a record: the texts, then the variables' own; those that came later than release 12 may be missing.
    std::set<std::int32_t> codes{3, 4, 5, 6, 7};
    // The codes come from the same lists that assign the values further down, so a variable added
    // there is at once known and required here unless `optional` excuses it.
    for (const DimStyleRealGroup& group : kDimStyleReals)
        codes.insert(group.code);
    for (const DimStyleByteGroup& group : kDimStyleBytes)
        codes.insert(group.code);
    for (const DimStyleShortGroup& group : kDimStyleShorts)
        codes.insert(group.code);
    // A code named here may be missing from a record without an error; the entry then keeps the
    // value it was set up with, and the gap is worked out from the text height.
    auto optional = [](std::int32_t code) { return (code >= 270 && code <= 288) || code == 147 || code == 340; };
    while (!at(0, u"ENDTAB")) {
        if (brokenOff())
            return fail(Tarn::eUserBreak, u"The read was broken off");
        if (mRaw.code != 0 || !at(0, u"DIMSTYLE"))
            return fail(Tarn::eInvalidZtxCode, u"The table holds a record of another type: " + mRaw.text);
        dv_ent entry;
        std::map<std::int32_t, int> seen;
        // These are set before the groups are read, so a group in the file overwrites them and a
        // missing one leaves them.
        entry.dimunit = 2;
        entry.dimdec = 4;
        entry.dimtdec = 4;
        entry.dimaltu = 2;
        entry.dimalttd = 2;
        entry.dimtolj = 1;
        entry.dimfit = 3;
        bool gapSeen = false;
        std::u16string recordName;
        while (next() && mRaw.code != 0) {
            const std::int16_t code = static_cast<std::int16_t>(mRaw.code);
            // Repeated class markers and 105 groups are let through. The count is raised inside
            // the condition, so the codes handled by the switch and those from the lists are both
            // covered.
            if (code != 100 && code != 105 && ++seen[code] > 1)
                return fail(Tarn::eDuplicateZtxField,
                            u"A dimension style gives a group twice: " + lineText(static_cast<std::uint64_t>(code)));
            // Says whether the switch dealt with the code. What it did not take is looked up in
            // the three lists of variables, and a code in none of them ends the read.
            bool taken = true;
            switch (code) {
            case 2: recordName = upper(mRaw.text); break;
            case 70: entry.header.flags = static_cast<std::uint32_t>(mRaw.integer & 0xFF & ~0x20); break;
            // The copies are limited to 120 characters for the two affixes and 256 for the block
            // names; anything longer is cut off.
            case 3: mRaw.text.copy(entry.dimpost, 120); break;
            case 4: mRaw.text.copy(entry.dimapost, 120); break;
            case 5: mRaw.text.copy(entry.dimblk, 256); break;
            case 6: mRaw.text.copy(entry.dimblk1, 256); break;
            case 7: mRaw.text.copy(entry.dimblk2, 256); break;
            case 100:
            case 105:
            case 340: break;
            default: taken = false; break;
            }
            if (taken)
                continue;
            bool found = false;
            for (const DimStyleRealGroup& group : kDimStyleReals)
                if (group.code == code) {
                    // The member is chosen through the pointer in the list's row, so no variable
                    // needs a case of its own. Code 147 is noted as well, because its absence has
                    // to be told from a gap of 0.
                    entry.*group.member = mRaw.real;
                    gapSeen = gapSeen || code == 147;
                    found = true;
                }
            for (const DimStyleByteGroup& group : kDimStyleBytes)
                if (group.code == code) {
                    entry.*group.member = static_cast<std::uint8_t>(mRaw.integer);
                    found = true;
                }
            for (const DimStyleShortGroup& group : kDimStyleShorts)
                if (group.code == code) {
                    entry.*group.member = static_cast<std::int16_t>(mRaw.integer);
                    found = true;
                }
            if (!found)
                return fail(Tarn::eUndefinedZtxGroupCode, u"A dimension style holds a group of an unknown code");
        }
        if (seen[2] == 0)
            return fail(Tarn::eMissingZtxField, u"A dimension style has no name");
        if (seen[70] == 0)
            return fail(Tarn::eInvalidSymTableFlag, u"The dimension style " + recordName + u" has no flags");
        for (const std::int32_t code : codes)
            if (seen[code] == 0 && !optional(code))
                return fail(Tarn::eMissingZtxField, u"The dimension style " + recordName + u" lacks its group " +
                                                        lineText(static_cast<std::uint64_t>(code)));
        if (const Tarn::ErrorStatus named = checkRecord(kSmioDimStyle, recordName, entry.header.flags);
            named != Tarn::eOk)
            return named;
        // Without group 147 the gap is half the text height: a height of 0.18 gives 0.09. A gap
        // that the file gives stays, even when it is 0.
        if (!gapSeen)
            entry.dimgap = entry.dimtxt / 2.0;
        KoDbObjectPointer<KoDbDimStyleTable> table(db().dimStyleTableId(), KoDb::kForWrite);
        if (table.status() != Tarn::eOk)
            return fail(table.status(), u"The dimension style table cannot be opened");
        // A style of this name is opened and filled; otherwise `record` stays null, and
        // kodbDimStyleFromLegacyEntry is left to make a new one.
        KoDbObjectId existing;
        KoDbDimStyleTableRecord* record = nullptr;
        if (table->getAt(recordName.c_str(), existing) == Tarn::eOk &&
            kodbOpenKoDbObject(record, existing, KoDb::kForWrite) != Tarn::eOk)
            return fail(Tarn::eInvalidDimStyle, u"A dimension style cannot be opened");
        entry.header.name = recordName.data();
        Tarn::ErrorStatus status = kodbDimStyleFromLegacyEntry(&db(), entry, record);
        entry.header.name = nullptr;
        // A null id tells that the record is new and in no table yet. One that was opened from the
        // table has its id and must not be added again.
        if (status == Tarn::eOk && record->objectId().isNull())
            status = table->add(record);
        // The same test decides who frees the record. Without an id it was not taken by the table
        // and is deleted here; with one it belongs to the database and is closed, also when the
        // step before failed.
        if (record && record->objectId().isNull())
            delete record;
        else if (record)
            (void)record->close();
        if (status != Tarn::eOk)
            return fail(status, u"A dimension style cannot be stored");
    }
    return Tarn::eOk;
}

// The registered applications: each record's name, registered unless it is there.
Tarn::ErrorStatus KoDbR12ZtxInController::applications()
{
    while (mRaw.code != 0)
        if (!next())
            return ends();
    while (!at(0, u"ENDTAB")) {
        if (brokenOff())
            return fail(Tarn::eUserBreak, u"The read was broken off");
        if (mRaw.code != 0 || !at(0, u"APPID"))
            return fail(Tarn::eInvalidZtxCode, u"The table holds a record of another type: " + mRaw.text);
        std::u16string name;
        std::map<std::int32_t, int> seen;
        while (next() && mRaw.code != 0) {
            if (mRaw.code == 5 || mRaw.code == 100 || mRaw.code == 105)
                continue;
            if (mRaw.code != 2 && mRaw.code != 70)
                return fail(Tarn::eUndefinedZtxGroupCode, u"An application record holds a group of an unknown code");
            if (++seen[mRaw.code] > 1)
                return fail(Tarn::eDuplicateZtxField, u"An application record gives its name or flags twice");
            if (mRaw.code == 2)
                name = upper(mRaw.text);
        }
        if (seen[2] == 0)
            return fail(Tarn::eMissingZtxField, u"An application record has no name");
        if (seen[70] == 0)
            return fail(Tarn::eInvalidSymTableFlag, u"The application record " + name + u" has no flags");
        // The flags are passed as 0, since checkRecord looks at them just for text styles, layers
        // and linetypes.
        if (const Tarn::ErrorStatus named = checkRecord(kSmioRegApp, name, 0); named != Tarn::eOk)
            return named;
        // regAppNameAddSymbol hands the record back open, so it is closed before the next name is
        // registered.
        KoDbRegAppTableRecord* record = nullptr;
        if (const Tarn::ErrorStatus status = regAppNameAddSymbol(record, name.c_str(), &db()); status != Tarn::eOk)
            return fail(status, u"An application cannot be registered");
        (void)record->close();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbR12ZtxInController::tables()
{
    if (!next())
        return ends();
    // On each pass mRaw is the group of code 0 that opens a table or ends the section.
    for (;;) {
        if (at(0, u"ENDSEC"))
            break;
        if (!at(0, u"TABLE"))
            return fail(Tarn::eMissingZtxSection, u"A table was expected");
        if (!next())
            return ends();
        // Groups that may stand between TABLE and the table's name are stepped over, since table()
        // is chosen by the name alone.
        while (mRaw.code == 5 || mRaw.code == 70 || mRaw.code == 100 || mRaw.code == 105)
            if (!next())
                return ends();
        // A 0 group is told apart from other wrong codes so that the message says what is missing
        // and not merely what was found.
        if (mRaw.code == 0)
            return fail(Tarn::eInvalidSymbolTableName, u"A table has no name");
        if (mRaw.code != 2)
            return fail(Tarn::eInvalidZtxCode,
                        u"A table begins with a group of code " + lineText(static_cast<std::uint64_t>(mRaw.code)));
        const std::u16string name = upper(mRaw.text);
        if (!next())
            return ends();
        if (const Tarn::ErrorStatus status = table(name); status != Tarn::eOk)
            return status;
        // table() leaves mRaw on the ENDTAB, and this steps to the next TABLE or the ENDSEC.
        // Without it the loop would take the ENDTAB for a table that was expected.
        if (!next())
            return ends();
    }
    // Every text style's fonts must load, or take a substitute.
    {
        KoDbObjectPointer<KoDbSymbolTable> styles(db().textStyleTableId(), KoDb::kForRead);
        const std::int32_t count = styles.status() == Tarn::eOk ? styles->tableImp()->count() : 0;
        // The ids are copied and the table is closed before any font is loaded, so the table is
        // not held open while the styles themselves are opened.
        std::vector<KoDbObjectId> ids;
        for (std::int32_t i = 0; i < count; ++i)
            ids.push_back(styles->tableImp()->idAt(i));
        (void)styles.close();
        for (KoDbObjectId id : ids) {
            KoGiTextStyle style;
            if (id.isErased() || fromKoDbTextStyle(style, id) != Tarn::eOk)
                continue;
            const std::int32_t loaded = style.loadStyleRec();
            // Bits 2 and 4 of the answer report the font and the big font as not loaded, and bits
            // 8 and 16 that a substitute took their place. An answer of 2 ends the read; 2 + 8 =
            // 10 does not.
            const bool fontLost = (loaded & 2) != 0 && (loaded & 8) == 0;
            const bool bigFontLost = (loaded & 4) != 0 && (loaded & 16) == 0;
            if (fontLost || bigFontLost) {
                // When both fonts are lost, the message names the main one.
                const char16_t* font = fontLost ? style.fileName() : style.bigFontFileName();
                return fail(Tarn::eInvalidSymbolTableName,
                            u"The font " + std::u16string(font ? font : u"") + u" can be neither loaded nor replaced");
            }
        }
    }
    // Every drawing has an active viewport.
    KoDbObjectPointer<KoDbViewportTable> viewports(db().viewportTableId(), KoDb::kForWrite);
    KoDbObjectId active;
    // Looked up by the spelling that views() stores, so an active viewport from the file is found
    // and no second one is made.
    if (viewports.status() == Tarn::eOk && viewports->getAt(u"*Active", active) != Tarn::eOk) {
        auto* record = new KoDbViewportTableRecord;
        (void)record->setName(u"*Active");
        // The table takes ownership when the record is added, and then it is closed; a record that
        // was refused is still ours and is deleted.
        if (viewports->add(record) == Tarn::eOk)
            (void)record->close();
        else
            delete record;
    }
    return Tarn::eOk;
}

void KoDbR12ZtxInController::warn(std::u16string what)
{
    // Prints and lets the read go on. The message for the caller is left alone, as it is meant for
    // the reason of a failure.
    kodb::hostPrint(what + where());
}

// The records of the viewport entity headers are named by the decimal text of the viewport ids that the file gives.
// The first two stand for no entity; a viewport of an id met before takes over its record, or gets one of its own
// when that record stands for an entity already (the second record's former entity goes).
Tarn::ErrorStatus KoDbR12ZtxInController::viewportHeader(std::int32_t viewportId, std::int32_t& index,
                                                         KoDbObjectId& headerId)
{
    KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(db()), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    KoDbImpSymbolTable& imp = *table->tableImp();
    // Makes a record at the end of the table and reports its id and place through the method's
    // output parameters. A record that fails before it gets an id is deleted here.
    auto append = [&](const std::u16string& name) {
        auto* record = new KoDbVXTableRecord;
        KoDbObjectId id;
        Tarn::ErrorStatus status = name.empty() ? Tarn::eOk : record->setName(name.c_str());
        if (status == Tarn::eOk) {
            // The count is taken before the record is added, so it is 1 for the second record
            // alone: that one starts switched on, the others off.
            record->setIsOn(imp.count() == 1);
            status = table->add(id, record);
        }
        if (status != Tarn::eOk) {
            if (record->objectId().isNull())
                delete record;
            return status;
        }
        headerId = id;
        index = imp.count() - 1;
        return record->close();
    };
    // From an empty table this adds two records without a name, so the first viewport of a file
    // lands at index 2. The output parameters set on the way are overwritten below.
    while (imp.count() < 2)
        if (const Tarn::ErrorStatus made = append(u""); made != Tarn::eOk)
            return made;
    const std::string digits = std::to_string(viewportId);
    const std::u16string name(digits.begin(), digits.end());
    // Starts at 1, so the record at index 0 is never matched. Records of other names are passed
    // over.
    for (std::int32_t at = 1; at < imp.count(); ++at) {
        KoDbObjectPointer<KoDbVXTableRecord> record(imp.idAt(at), KoDb::kForRead);
        const char16_t* own = nullptr;
        if (record.status() != Tarn::eOk || record->getName(own) != Tarn::eOk || !own || name != own)
            continue;
        const KoDbObjectId entity = record->viewportId();
        // The second record is used again in any case, after the entity that it stood for is
        // erased. Further on, a record that has an entity already ends the search, and the
        // viewport gets a new record with the same name: two viewports of id 2 end up in two
        // records named "2".
        if (at == 1) {
            if (!entity.isNull() && !entity.isErased()) {
                KoDbObjectPointer<KoDbEntity> before(entity, KoDb::kForWrite);
                if (before.status() == Tarn::eOk)
                    (void)before->erase();
            }
        } else if (!entity.isNull()) {
            break;
        }
        headerId = imp.idAt(at);
        index = at;
        return Tarn::eOk;
    }
    return append(name);
}

std::int32_t KoDbR12ZtxInController::blockIndex(const std::u16string& name, KoDbObjectId& id, bool create)
{
    KoDbObjectPointer<KoDbBlockTable> table(db().blockTableId(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return -1;
    // `id` is set whether the block was found or made. Callers have checked the name with
    // isBlockName, so a failure to set it here is not expected from a bad spelling.
    if (table->getAt(name.c_str(), id) != Tarn::eOk) {
        if (!create)
            return -1;
        // A block named before its definition gets its place now; its BLOCK record fills it.
        auto* block = new KoDbBlockTableRecord;
        // If the block got no id it is still owned here and deleted; once the table has it,
        // deleting it would leave the table with a dead entry.
        if (block->setName(name.c_str()) != Tarn::eOk || table->add(id, block) != Tarn::eOk) {
            if (block->objectId().isNull())
                delete block;
            return -1;
        }
        (void)block->close();
    }
    std::int32_t index = -1;
    (void)table->tableImp()->getIndex(id, index);
    return index;
}

Tarn::ErrorStatus KoDbR12ZtxInController::entity(int type, bool inBlocks)
{
    // The list of fields for the type drives the filling, the repair of points and the final
    // check. Groups common to all entities and those that need a lookup are handled by hand in the
    // loop before they reach it.
    const ExchangeType& description = exchangeType(type);
    erstruc record;
    record.setKind(static_cast<std::int16_t>(type));
    // Counts what came for each field and remembers the z values, which the steps after the loop
    // need to settle the elevation.
    KoDbLegacyFieldState state;
    bool hasLayer = false;
    bool hasElevation = false;
    double elevation = 0.0;
    std::u16string blockName;
    std::int16_t blockFlags = 0;
    bool hasBlockFlags = false;
    bool hasHandle = false;
    bool hasExtrusion = false;
    bool hasPolylineZ = false;
    // Whether a z group (30 to 39) went to a point of two coordinates.
    bool flatPointGotZ = false;
    std::int32_t viewportStatus = 0;
    while (next() && mRaw.code != 0) {
        // A copy, because the cases below turn names into indexes by changing code and value. The
        // string, where there is one, still points into mRaw.
        resbuf group = mGroup;
        switch (mRaw.code) {
        case 8: {
            if (hasLayer)
                return fail(Tarn::eDuplicateLayerName, u"An entity names its layer twice");
            KoDbObjectId layer;
            // The `true` lets a layer that no table defined be made on the spot, so an entity does
            // not fail for a missing layer.
            if (kodb::layerForName(&db(), upper(mRaw.text), true, layer) != Tarn::eOk)
                return fail(Tarn::eBadLayerName, u"An entity names a layer that cannot be made");
            record.layerIndex = static_cast<std::int16_t>(kodb::layerIndexOf(layer));
            hasLayer = true;
            continue;
        }
        case 6: {
            const std::u16string name = upper(mRaw.text);
            if (name == u"BYLAYER") {
                // Two indexes at the top of the 16-bit range stand for "by layer" and "by block".
                // A named linetype that the drawing lacks is also read as by layer, and no warning
                // is given.
                record.linetypeIndex = 32767;
            } else if (name == u"BYBLOCK") {
                record.linetypeIndex = 32766;
            } else {
                if (kodb::validateSymbolName(name.c_str(), kNameAllowBar | kNameAllowWideLetters) != Tarn::eOk)
                    return fail(Tarn::eBadLinetypeName, u"An entity's linetype name is no symbol name: " + name);
                const std::int32_t index = indexOfName(db().linetypeTableId(), name);
                record.linetypeIndex = static_cast<std::int16_t>(index >= 0 ? index : 32767);
            }
            continue;
        }
        case 62:
            // 0 and 256 are allowed here, unlike the colour of a layer, and negative numbers are
            // not.
            if (mRaw.integer < 0 || mRaw.integer > 256)
                return fail(Tarn::eBadColorIndex, u"An entity's colour is out of range");
            record.setColorIndex(static_cast<std::uint16_t>(mRaw.integer));
            continue;
        case 38:
            // Held apart from the record for now: whether it counts depends on the type and on z
            // groups that may come later.
            hasElevation = true;
            elevation = mRaw.real;
            continue;
        case 39: record.thickness = mRaw.real; continue;
        case 60: record.invisible = mRaw.integer != 0; continue;
        case 67: record.inPaperSpace = mRaw.integer != 0; continue;
        case 48:
            // A scale of 0 or less is dropped without an error, and the record keeps the scale it
            // started with.
            if (mRaw.real > 0.0)
                record.linetypeScale = mRaw.real;
            continue;
        case 5: {
            if (hasHandle)
                return fail(Tarn::eHandleExists, u"An entity gives its handle twice");
            // The bytes are parsed even when handles are not kept, because an entities-only read
            // needs the handle in the file for its translation.
            if (aschand(mRaw.text.c_str(), record.handle) != 1)
                return fail(Tarn::eBrokenHandle, u"An entity's handle is not a handle");
            hasHandle = true;
            // The file's handles are reserved as they come: one that the file gave before is refused. The objects
            // that every drawing holds took theirs before the file's came; an entity whose handle one of them
            // holds takes another, with a warning.
            if (keepsHandles() && !mFileHandles.insert(handleValue(record.handle)).second)
                return fail(Tarn::eHandleInUse, u"An entity's handle is another's already");
            continue;
        }
        case 100: continue;
        case 66:
            // A 66 group of 0 is harmless for every type but the polyline, which cannot do without
            // vertices.
            if (mRaw.integer != 0 && type != 14 && type != 19)
                return fail(Tarn::eInvalidZtxCode, u"Only inserts and polylines have entities following");
            if (mRaw.integer == 0 && type == 19)
                return fail(Tarn::eInvalidZtxCode, u"A polyline without vertices following");
            record.entitiesFollow = mRaw.integer != 0;
            continue;
        case 1001:
            // extendedData reads up to the next record's 0 group. Going round the loop again would
            // read past that group and lose a record, hence the jump out.
            if (const Tarn::ErrorStatus status = extendedData(record); status != Tarn::eOk)
                return status;
            goto done;
        default: break;
        }
        // Name and flags of a block are no fields of the old record. They are kept aside and used
        // when the block is opened after the loop.
        if (type == 12 && mRaw.code == 2) {
            if (!blockName.empty())
                return fail(Tarn::eDuplicateBlockName, u"A block definition gives its name twice");
            blockName = upper(mRaw.text);
            if (!isBlockName(blockName))
                return fail(Tarn::eInvalidBlockName, u"A block definition's name is no block name");
            continue;
        }
        if (type == 12 && mRaw.code == 70) {
            if (hasBlockFlags)
                return fail(Tarn::eDuplicateZtxField, u"A block definition gives its flags twice");
            blockFlags = static_cast<std::int16_t>(mRaw.integer);
            hasBlockFlags = true;
            continue;
        }
        // A polyline's x and y carry nothing and are ignored. Its 30 group is the elevation, which
        // goes straight into the record, so the later step for elevations leaves type 19 alone.
        if (type == 19 && (mRaw.code == 10 || mRaw.code == 20))
            continue;
        if (type == 19 && mRaw.code == 30) {
            record.elevation = mRaw.real;
            hasPolylineZ = true;
            continue;
        }
        if (type == 24 && mRaw.code == 68) {
            // A status beyond the number of viewports that may be on is off.
            const std::int32_t most = headerOf(&db()).value(kodb::HeaderKey::kMaxactvp).integer;
            viewportStatus = mRaw.integer > most ? -1 : mRaw.integer;
            continue;
        }
        if (mRaw.code == 210 || (mRaw.code >= 220 && mRaw.code <= 239))
            hasExtrusion = true;
        // Code 30 belongs to the point of code 10 and 31 to that of 11, so 20 is taken off to find
        // the field. The mask keeps the part of the field's code that is the group code.
        if (mRaw.code >= 30 && mRaw.code <= 39 && type != 12)
            for (const KoDbLegacyGroupField& field : description.fields)
                if ((field.code & 0x1FFF) == mRaw.code - 20 && field.kind == kTwoDimensionalPoint)
                    flatPointGotZ = true;
        if (type == 23 && mRaw.code == 2 && mEntitiesOnly) {
            // Entities alone bring no blocks: a dimension's block is made anew from the dimension.
            group.restype = 65;
            group.resval.rint = -1;
        } else if ((type == 14 || type == 23) && mRaw.code == 2) {
            KoDbObjectId block;
            const std::u16string name = upper(mRaw.text);
            if (!isBlockName(name))
                return fail(Tarn::eInvalidSymbolTableName, u"An insert or dimension names no block name");
            if (mDefinedBlocks.count(name) == 0 && blockIndex(name, block, false) < 0)
                mForwardBlocks.insert(name);
            // The old record refers to a block by index and not by name. A block that is not there
            // yet is made empty to have an index, and its BLOCK record fills it later, so inserts
            // may come before definitions.
            group.restype = 65;
            group.resval.rint = static_cast<std::int16_t>(blockIndex(name, block, true));
        } else if (type == 23 && mRaw.code == 3) {
            const std::u16string name = upper(mRaw.text);
            if (kodb::validateSymbolName(name.c_str(), kNameAllowWideLetters) != Tarn::eOk)
                return fail(Tarn::eInvalidDimStyle, u"A dimension's style name is no symbol name: " + name);
            // A style the file does not define is the drawing's current one.
            std::int32_t index = indexOfName(db().dimStyleTableId(), name);
            if (index < 0) {
                KoDbObjectPointer<KoDbSymbolTable> styles(db().dimStyleTableId(), KoDb::kForRead);
                const KoDbObjectId current = headerOf(&db()).value(kodb::HeaderKey::kDimstyle).id;
                if (styles.status() != Tarn::eOk || current.isNull() ||
                    styles->tableImp()->getIndex(current, index) != Tarn::eOk)
                    index = 0;
            }
            group.restype = 63;
            group.resval.rint = static_cast<std::int16_t>(std::max(index, 0));
        } else if (type == 4 && mRaw.code == 2) {
            // Searching needs the text styles with their shape files, so the STYLE table must have
            // been read before a shape that gives its name.
            const std::int32_t number = shapeNumberOf(db(), upper(mRaw.text));
            if (number <= 0)
                return fail(Tarn::eUndefineShapeName, u"A shape names no shape of the drawing's shape files");
            group.restype = 70;
            group.resval.rint = static_cast<std::int16_t>(number);
        } else if ((type == 7 || type == 15 || type == 16) && mRaw.code == 7) {
            const std::int32_t index = indexOfName(db().textStyleTableId(), upper(mRaw.text));
            // A text style that the drawing does not have is read as the first one, at index 0,
            // without a warning.
            group.restype = 64;
            group.resval.rint = static_cast<std::int16_t>(std::max(index, 0));
        } else if (group.restype >= 220 && group.restype <= 239) {
            // The extrusion's y and z come as 220 and 230.
        }
        // Everything that was not dealt with above must be a field of the type. A group that fits
        // none ends the read, so a new group code has to be added to the type's list or handled
        // before this line.
        if (!kodbFillLegacyField(record, description.fields, group, state))
            return fail(Tarn::eNotZtxHeaderGroupCode, u"An entity holds a group that its type does not take");
    }
done:
    // A block's begin and end and the end of a sequence are markers that need no layer. Types 5
    // and 6 are listed for completeness of the rule; entities() passes over them and does not call
    // this method.
    const bool needsLayer = type != 5 && type != 6 && type != 12 && type != 13 && type != 17;
    if (needsLayer && !hasLayer)
        return fail(Tarn::eLayerGroupCodeMissing, u"An entity has no layer");
    // Inside the BLOCKS section a missing handle is accepted even when the drawing keeps handles.
    if (keepsHandles() && !mBlock && !inBlocks && !hasHandle)
        return fail(Tarn::eNullHandle, u"An entity of a drawing with handles has none");
    // An entity that lies in three dimensions takes its elevation from its z values, not from its 38 group.
    const bool vertexIn3d = type == 20 && (state.hasZ30 || (*record.erInt(13) & (32 | 64 | 128)) != 0);
    // Serves the warning alone; which elevation the entity gets is decided in the lines after it.
    const bool threeDimensional = hasExtrusion || flatPointGotZ || (type == 19 && hasPolylineZ) || vertexIn3d ||
                                  (type == 2 && state.hasZ30) || (type == 1 && state.hasZ30 && state.hasZ31) ||
                                  (type == 12 && state.hasZ30 && !hasElevation);
    if (threeDimensional && hasElevation)
        warn(kodb::formatMessage(kodb::msg::r12ElevationOfThreeDimensionalEntity));
    // Points given with two coordinates take the elevation; the entities with flat points take the z of the first.
    const bool flat = type == 3 || type == 4 || type == 7 || type == 8 || type == 9 || type == 11 || type == 14 ||
                      type == 15 || type == 16;
    // The order from here on matters. First comes the 38 group, then a z of the first point for
    // flat entities, then for blocks; each later step overrides the one before.
    if (type != 19)
        record.elevation = hasElevation ? elevation : 0.0;
    // For these types the z of the first point wins over a 38 group: with 38 = 2 and 30 = 5 the
    // elevation is 5.
    if (flat && state.hasZ30)
        record.elevation = state.z30;
    if (type == 12)
        record.elevation = state.hasZ30 ? state.z30 : record.elevation;
    // Must come after the elevation is settled, because the z values are taken from it, and before
    // the completeness check, which would find two coordinates where three belong. The second
    // bound keeps the index within the counts that the state holds.
    for (std::size_t i = 0; i < description.fields.size() && i < std::size_t{KoDbLegacyFieldState::kMaxFields}; ++i)
        if (fixTwoCoordinateZ(record, description.fields[i], state.seen[i], description.fields[i].code & 0x1FFF,
                              hasElevation))
            state.seen[i] = 3;
    if (const Tarn::ErrorStatus completed = kodbCompleteLegacyFields(record, description.fields, state);
        completed != Tarn::eOk)
        return fail(completed, u"An entity lacks a field that its type needs, or holds one twice");
    // These kinds carry their height in their points. The elevation is cleared just now and not
    // earlier, since the loop above still needed it for points without a z.
    if (type == 1 || type == 2 || type == 22)
        record.elevation = 0.0;
    const double length =
        std::sqrt(record.extrusion[0] * record.extrusion[0] + record.extrusion[1] * record.extrusion[1] +
                  record.extrusion[2] * record.extrusion[2]);
    // An extrusion of length 0 is left as it is, which avoids a division by zero; any other is
    // brought to length 1, so (0, 0, 2) becomes (0, 0, 1).
    if (length > 0.0)
        for (double& axis : record.extrusion)
            axis /= length;
    // Only a radius below 0 is replaced; a radius of 0 passes unchanged.
    if ((type == 3 || type == 8) && *record.erReal(0) < 0.0) {
        const std::string radius = std::to_string(*record.erReal(0));
        warn(u"A negative radius " + std::u16string(radius.begin(), radius.end()) + u" is read as 1");
        *record.erReal(0) = 1.0;
    }
    if (state.zeroScaleWarnings > 0)
        warn(u"An insert's scale of 0 is read as 1");
    // Types 21 and 22 are the line and the face of three dimensions. What an older file gives here
    // has no meaning for it and is replaced by the first linetype and, for the line, no thickness.
    if ((type == 21 || type == 22) && mParser.version() < kFirstVersionWithSpaceLinetypes) {
        record.linetypeIndex = 0;
        if (type == 21)
            record.thickness = 0.0;
    }
    if (((type == 7 && mInDimensionBlock) || type == 23) && mParser.version() < kFirstVersionWithNewCodes) {
        std::u16string text = *record.erString(0) ? *record.erString(0) : u"";
        // The record's string is replaced only when the rewriting reports a change. A null string
        // is treated as empty.
        if (rewriteOldControlCodes(text))
            record.setString(0, text.c_str());
    }

    // The stream the entity goes to.
    AppendR12StreamNormal* stream = nullptr;
    if (type == 12) {
        if (!inBlocks)
            return fail(Tarn::eBlockDefInEntitySection, u"A block definition stands among the entities");
        if (mBlock)
            return fail(Tarn::eCannotNestBlockDefs, u"A block definition stands inside another");
        if (blockName.empty())
            return fail(Tarn::eMissingBlockName, u"A block definition has no name");
        // Flag 1 and the star must agree both ways: an anonymous block without the star is
        // refused, and so is a starred name without the flag. The name was found not to be empty
        // just before, so its first character exists.
        if (((blockFlags & 1) != 0) != (blockName[0] == u'*'))
            return fail(Tarn::eInvalidBlockName, u"An anonymous block's name does not begin with *");
        if (mDefinedBlocks.count(blockName) != 0)
            return fail(Tarn::eDuplicateBlockDefinition, u"A block is defined twice");
        // A block that an insert named before its definition has its place already; the definition fills it.
        KoDbObjectId blockId;
        // Finds the place that an earlier insert made for the block or makes it now; either way
        // the definition is read into it.
        if (blockIndex(blockName, blockId, true) < 0)
            return fail(Tarn::eInvalidBlockName, u"A block cannot be made");
        mDefinedBlocks.insert(blockName);
        mForwardBlocks.erase(blockName);
        // From here on the entities that follow go to this stream, and the BLOCK record itself is
        // the first thing appended to it.
        mBlock = std::make_unique<AppendR12StreamNormal>(mContext);
        if (const Tarn::ErrorStatus begun = mBlock->begin(blockId, true); begun != Tarn::eOk)
            return fail(begun, u"A block definition cannot begin");
        mInDimensionBlock = isDimensionBlockName(blockName.c_str());
        stream = mBlock.get();
    } else if (type == 13) {
        if (!mBlock)
            return fail(Tarn::eNoBlockBegin, u"A block ends that did not begin");
        // Also protects mOwnerStream, which would otherwise point into the block's stream after
        // that is freed at the end of this method.
        if (mBlock->hasOpenOwner())
            return fail(Tarn::eIncompleteComplexObject, u"A block ends inside a polyline or insert");
        stream = mBlock.get();
    } else if (type == 20 || type == 16 || type == 17) {
        // These records belong to the polyline or insert that is open and go wherever it went,
        // whatever space they name themselves.
        stream = mOwnerStream;
        if (!stream)
            return fail(Tarn::eBadZtxSequence, u"A vertex, attribute or sequence end follows no owner");
        if (type == 20) {
            std::int16_t& flags = *record.erInt(13);
            // A vertex takes its kind from the polyline, as files may leave it out. Polyline flag
            // 8 adds 32 and flag 16 adds 64; flag 64 adds 192, unless the vertex has 128 already
            // and so states its own kind. The first match wins.
            if (mPolylineFlags & 8)
                flags = static_cast<std::int16_t>(flags | 32);
            else if (mPolylineFlags & 16)
                flags = static_cast<std::int16_t>(flags | 64);
            else if ((mPolylineFlags & 64) && !(flags & 128))
                flags = static_cast<std::int16_t>(flags | 192);
        }
    } else {
        if (mOwnerStream)
            return fail(Tarn::eIncompleteComplexObject, u"An entity stands inside a polyline or insert");
        // Inside a block the flag for paper space has no say: the block's stream takes the entity.
        stream = mBlock ? mBlock.get() : record.inPaperSpace ? mPaper.get() : mModel.get();
    }
    // Kept for the vertex records that follow, which are read by later calls of this method.
    if (type == 19)
        mPolylineFlags = *record.erInt(12);
    // A paper-space viewport of the drawing (not of a block) takes a viewport entity header by its id.
    KoDbObjectId viewportHeaderId;
    // The file's viewport id is turned into the index of its header record, and that index
    // replaces the id in the old record before the entity is made from it.
    if (type == 24 && record.inPaperSpace && !mBlock) {
        std::int32_t index = 0;
        if (const Tarn::ErrorStatus tracked = viewportHeader(*record.erInt(24), index, viewportHeaderId);
            tracked != Tarn::eOk)
            return fail(tracked, u"A viewport's header record cannot be made");
        *record.erInt(24) = static_cast<std::int16_t>(index);
    }
    KoDbEntity* made = nullptr;
    // Until a stream has placed it, the new entity belongs to this method.
    if (const Tarn::ErrorStatus status = KoDbSystemInternals::newKoDbEntityFromErstruc(made, record);
        status != Tarn::eOk)
        return fail(status, u"An entity cannot be made from its groups");
    // A handle that an object of the drawing holds already cannot be the entity's.
    bool heldHandle = false;
    // Has to be asked before the entity is placed: afterwards the handle might be found because
    // the entity itself holds it. The warning waits until the entity is placed.
    if (keepsHandles() && hasHandle) {
        KoDbObjectId holder;
        heldHandle = db().getKoDbObjectId(holder, false, KoDbHandle(handleValue(record.handle))) == Tarn::eOk &&
                     !holder.isNull();
    }
    const bool isViewport = type == 24;
    // A viewport is left open so that its view settings can be converted below; the other entities
    // are closed by the stream.
    const Tarn::ErrorStatus appended = stream->append(made, !isViewport, record);
    if (appended != Tarn::eOk) {
        if (made->objectId().isNull())
            delete made;
        return fail(appended, u"An entity cannot be placed");
    }
    // Worked out anew after every record, so a polyline or insert opens the state and the end of
    // its sequence clears it without a case for either.
    mOwnerStream = stream->hasOpenOwner() ? stream : nullptr;
    if (mEntitiesOnly)
        noteEntityRead(made->objectId(), hasHandle ? handleValue(record.handle) : 0);
    if (heldHandle) {
        char16_t text[KoDbHandle::kTextCapacity];
        KoDbHandle(handleValue(record.handle)).getIntoAsciiBuffer(text);
        warn(kodb::formatMessage(kodb::msg::r12HandleNotKept, text));
    }
    if (isViewport) {
        const KoDbObjectId viewportId = made->objectId();
        const Tarn::ErrorStatus converted = convertR12Viewport(made);
        // Closed before the result of the conversion is looked at, so that a failed conversion
        // does not leave the viewport open.
        if (const Tarn::ErrorStatus closed = made->close(); closed != Tarn::eOk)
            KODB_FATAL(closed);
        if (converted != Tarn::eOk)
            return fail(converted, u"A viewport's view settings cannot be read");
        if (!viewportHeaderId.isNull()) {
            // Ties the header record to the entity, which could not be done when the record was
            // made because the entity had no id then.
            KoDbObjectPointer<KoDbVXTableRecord> header(viewportHeaderId, KoDb::kForWrite);
            if (header.status() != Tarn::eOk)
                return fail(header.status(), u"A viewport's header record cannot be written");
            header->setIsOn(viewportStatus != 0);
            header->setViewportId(viewportId);
            // The viewport of status 1 is the one that the drawing's header points to as the
            // topmost.
            if (viewportStatus == 1)
                headerOf(&db()).setTopvpind(viewportHeaderId);
        }
    }
    // Runs after the ENDBLK was appended, as that record still belongs in the block. Dropping the
    // stream is what marks the definition as finished for the next entity.
    if (type == 13) {
        (void)mBlock->end();
        mBlock.reset();
        mInDimensionBlock = false;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbR12ZtxInController::entities(bool inBlocks)
{
    if (!next())
        return ends();
    // Each pass finds a 0 group in mRaw, since entity() and skipToNextRecord() both stop on one;
    // nothing is read here between records.
    while (true) {
        if (brokenOff())
            return fail(Tarn::eUserBreak, u"The read was broken off");
        if (mRead.meter)
            kodb::callHost([&] { mRead.meter->meterProgress(); });
        if (mRaw.code != 0)
            return fail(Tarn::eInvalidZtxCode, u"An entity was expected");
        const std::u16string name = upper(mRaw.text);
        // A section may not end with something open. The next section would otherwise add its
        // entities to a block or polyline that was meant to be over.
        if (name == u"ENDSEC") {
            if (mBlock)
                return fail(Tarn::eIncompleteBlockDefinition, u"The section ends inside a block definition");
            if (mOwnerStream)
                return fail(Tarn::eIncompleteComplexObject, u"The section ends inside a polyline or insert");
            return Tarn::eOk;
        }
        // 0 is the answer for a name of no known type. Such a record is skipped whole, including
        // any extended data, which is therefore not checked.
        const int type = exchangeTypeNamed(name);
        if (type == 5 || type == 6 || type == 0) {
            // REPEAT records and types of no old kind are passed over.
            if (const Tarn::ErrorStatus s = skipToNextRecord(); s != Tarn::eOk)
                return s;
            continue;
        }
        if (const Tarn::ErrorStatus status = entity(type, inBlocks); status != Tarn::eOk)
            return status;
    }
}

// The model and paper space streams of the database read into.
Tarn::ErrorStatus KoDbR12ZtxInController::beginSpaces()
{
    // On the first call there is nothing to end. On the second, from beginEntitiesOnly, the
    // streams still belong to the database read before and are ended before new ones take their
    // place.
    if (mModel)
        (void)mModel->end();
    if (mPaper)
        (void)mPaper->end();
    KoDbObjectId model;
    KoDbObjectId paper;
    {
        // The inner scope closes the block table before the streams begin on the two blocks.
        KoDbObjectPointer<KoDbBlockTable> table(db().blockTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        (void)table->getAt(u"*Model_Space", model);
        (void)table->getAt(u"*Paper_Space", paper);
    }
    mModel = std::make_unique<AppendR12StreamNormal>(mContext);
    mPaper = std::make_unique<AppendR12StreamNormal>(mContext);
    (void)mModel->begin(model, false);
    (void)mPaper->begin(paper, false);
    return Tarn::eOk;
}

// The current layer, text style, linetype and dimension style that the header names, once the tables are read.
// A text style or linetype that the file does not define is made, the linetype drawn solid.
Tarn::ErrorStatus KoDbR12ZtxInController::takeCurrentRecords()
{
    KoDbHeader& header = headerOf(&db());
    if (!mCurrentLayer.empty()) {
        KoDbObjectId layer;
        // Unlike a text style or linetype, a missing layer is not made: the header keeps the
        // current layer it has.
        if (kodb::layerForName(&db(), upper(mCurrentLayer), false, layer) == Tarn::eOk && !layer.isNull())
            header.storeValue(kodb::HeaderKey::kClayer, kodb::HeaderValue::ofId(layer));
    }
    // Finds the record of a name and stores its id in the header under `key`. `made` is a fresh
    // record to add when there is none, or null when a missing record is simply to be left.
    auto currentOf = [&](KoDbObjectId tableId, const std::u16string& name, KoDbSymbolTableRecord* made,
                         kodb::HeaderKey key) {
        // Taken over before anything can return, so `made` is freed on every path where it is not
        // needed: when the name exists, when the table cannot be opened or when adding fails.
        std::unique_ptr<KoDbSymbolTableRecord> owned(made);
        KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForWrite);
        if (table.status() != Tarn::eOk)
            return table.status();
        KoDbObjectId id;
        if (table->getAt(name.c_str(), id) != Tarn::eOk || id.isErased()) {
            if (!owned)
                return Tarn::eOk;
            if (const Tarn::ErrorStatus status = owned->setName(name.c_str()); status != Tarn::eOk)
                return status;
            // After a successful add the database owns the record, so it is released from the
            // pointer and closed instead of being deleted.
            if (const Tarn::ErrorStatus status = table->add(id, owned.get()); status != Tarn::eOk)
                return status;
            (void)owned.release()->close();
        }
        header.storeValue(key, kodb::HeaderValue::ofId(id));
        return Tarn::eOk;
    };
    if (!mCurrentTextStyle.empty()) {
        // The name check's own answer ends the read: eStringTooLong for a name too long.
        if (const Tarn::ErrorStatus valid =
                kodbValidateName(mCurrentTextStyle.c_str(), kNameAllowBar | kNameAllowWideLetters);
            valid != Tarn::eOk)
            return fail(valid, u"The header's current text style is no symbol name");
        if (const Tarn::ErrorStatus status = currentOf(db().textStyleTableId(), mCurrentTextStyle,
                                                       new KoDbTextStyleTableRecord, kodb::HeaderKey::kTextstyle);
            status != Tarn::eOk)
            return fail(status, u"The header's current text style cannot be made");
    }
    // These two are asked of the database directly and not searched by name, so no ordinary
    // linetype is made under their names.
    if (mCurrentLinetype == u"BYLAYER" || mCurrentLinetype == u"BYBLOCK") {
        const KoDbObjectId marker = mCurrentLinetype == u"BYLAYER" ? db().byLayerLinetype() : db().byBlockLinetype();
        if (!marker.isNull())
            header.storeValue(kodb::HeaderKey::kCeltype, kodb::HeaderValue::ofId(marker));
    } else if (!mCurrentLinetype.empty()) {
        if (kodbValidateName(mCurrentLinetype.c_str(), kNameAllowBar | kNameAllowWideLetters) != Tarn::eOk)
            return fail(Tarn::eBadLinetypeName, u"The header's current linetype is no symbol name");
        // Built before it is known whether it will be needed; currentOf frees it when a linetype
        // of the name exists.
        auto* solid = new KoDbLinetypeTableRecord;
        (void)solid->setComments(u"Solid line");
        solid->setIsScaledToFit(false);
        if (const Tarn::ErrorStatus status =
                currentOf(db().linetypeTableId(), mCurrentLinetype, solid, kodb::HeaderKey::kCeltype);
            status != Tarn::eOk)
            return fail(status, u"The header's current linetype cannot be made");
    }
    // With null for the record to make, a style that the tables lack is no error and the header
    // stays as it is.
    if (!mCurrentDimStyle.empty())
        if (const Tarn::ErrorStatus status =
                currentOf(db().dimStyleTableId(), mCurrentDimStyle, nullptr, kodb::HeaderKey::kDimstyle);
            status != Tarn::eOk)
            return fail(status, u"The header's current dimension style cannot be found");
    return Tarn::eOk;
}

// Entities that came before any header go into the caller's other database when it replaces this one, or into
// this one once the other's tables are merged into it.
Tarn::ErrorStatus KoDbR12ZtxInController::beginEntitiesOnly()
{
    // Set before anything can fail, as it changes how handles are treated from the first entity on
    // and tells the caller what kind of file this was.
    mEntitiesOnly = true;
    mRead.entitiesOnly = true;
    KoDbDatabase* other = mRead.otherDatabase;
    if (!other || other == mDatabase)
        return Tarn::eOk;
    // The tables are merged before any entity is read, so that the layers, linetypes and styles
    // that the entities name can be found.
    if (!mRead.replaceDatabase) {
        if (const Tarn::ErrorStatus status = kodbiMergeZtxSymbolTables(db(), *other); status != Tarn::eOk)
            return fail(status, u"The symbol tables of the other database cannot be merged into the one read");
        return Tarn::eOk;
    }
    if (!KoDbImpDatabase::of(other))
        return fail(Tarn::eNoDatabase, u"The database to read the entities into has no contents");
    // The reader and the context of the streams are switched together; if one were left behind,
    // names would be looked up in one database and entities placed in the other.
    mDatabase = other;
    mContext.database = other;
    mCurrentLayer.clear();
    // The working database that was set before the read is put back by readR12Exchange, so it need
    // not be remembered here.
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        host->setWorkingDatabase(other);
    // The streams made at the start of run() point at the spaces of the first database and have to
    // be made again for this one.
    if (const Tarn::ErrorStatus status = beginSpaces(); status != Tarn::eOk)
        return fail(status, u"The spaces of the database to read the entities into cannot be opened");
    return Tarn::eOk;
}

// An entity of an entities-only read: kept for the caller, and its handle in the file tied to the one it took.
void KoDbR12ZtxInController::noteEntityRead(KoDbObjectId id, std::uint64_t fileHandle)
{
    // Every entity goes into the caller's list, also those without a handle in the file, for which
    // 0 is passed.
    mRead.entitiesRead.push_back(id);
    if (fileHandle == 0)
        return;
    // emplace does not overwrite, so a handle that the file gives twice goes on standing for its
    // first entity; the warning shows the handle and the one that the later entity took.
    if (mTranslation.emplace(fileHandle, id).second)
        return;
    char16_t given[KoDbHandle::kTextCapacity];
    char16_t taken[KoDbHandle::kTextCapacity];
    KoDbHandle(fileHandle).getIntoAsciiBuffer(given);
    id.handle().getIntoAsciiBuffer(taken);
    warn(kodb::formatMessage(kodb::msg::ztxRepeatedHandle, given, taken));
}

// The handles that the extended data of the entities read names become those that their entities took.
void KoDbR12ZtxInController::translateXDataHandles()
{
    // Done after all sections are read because extended data may name an entity that comes later
    // in the file.
    for (const KoDbObjectId id : mRead.entitiesRead) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        if (entity.status() != Tarn::eOk)
            continue;
        // Held until the end, so that a failed allocation while the data is set loses nothing.
        const resbufPointer held(entity->xData());
        resbuf* chain = held.get();
        bool changed = false;
        for (resbuf* item = chain; item; item = item->rbnext) {
            if (item->restype != 1005 || !item->resval.rstring)
                continue;
            const KoDbHandle handle(item->resval.rstring);
            // A null handle, or one that no entity of the file gave, stays as it is. If the entity
            // that had handle 2A in the file was given 1F3, the text "2A" becomes "1F3".
            const auto found = handle.isNull() ? mTranslation.end() : mTranslation.find(handle.value());
            if (found == mTranslation.end())
                continue;
            char16_t text[KoDbHandle::kTextCapacity];
            found->second.handle().getIntoAsciiBuffer(text);
            // The new string is made before the old one is given up, so a failure leaves the item
            // with its old text and not with none.
            char16_t* replaced = nullptr;
            if (koutNewString(text, replaced) != Tarn::eOk)
                continue;
            std::free(item->resval.rstring);
            item->resval.rstring = replaced;
            changed = true;
        }
        // Entities in which nothing was replaced are not written again.
        if (changed)
            (void)entity->setXData(chain);
    }
}

Tarn::ErrorStatus KoDbR12ZtxInController::run()
{
    // Everything after this relies on the database's contents, so a database without any is
    // refused before the first group is read.
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&db());
    if (!imp)
        return Tarn::eNoDatabase;
    (void)imp->buildDefaultZsf(true);
    // The streams are opened before the first section, because the file may bring its entities in
    // any order relative to header and tables.
    if (const Tarn::ErrorStatus status = beginSpaces(); status != Tarn::eOk)
        return status;
    if (!next())
        return ends();
    for (;;) {
        if (at(0, u"EOF"))
            break;
        if (!at(0, u"SECTION"))
            return fail(Tarn::eMissingZtxSection, u"A section was expected");
        if (!next())
            return ends();
        // The section's name decides who reads on. Each reader consumes its section up to the
        // ENDSEC, and the read at the foot of the loop steps past it.
        const std::u16string name = upper(mRaw.text);
        Tarn::ErrorStatus status = Tarn::eOk;
        if (name == u"HEADER") {
            status = header();
            mHeaderRead = true;
        } else if (name == u"TABLES") {
            status = tables();
        } else if (name == u"BLOCKS") {
            status = entities(true);
        } else if (name == u"ENTITIES") {
            // A file may have more than one ENTITIES section; the second condition keeps the
            // switch to the other database from happening twice.
            if (!mHeaderRead && !mEntitiesOnly)
                status = beginEntitiesOnly();
            if (status == Tarn::eOk)
                status = entities(false);
        } else {
            // Unknown sections are passed over without an error. If the file ends inside one, the
            // read below finds no group either and ends the loop.
            while (next() && !at(0, u"ENDSEC")) {
            }
        }
        if (status != Tarn::eOk)
            return status;
        // A file that stops after a complete section without its EOF is accepted as it is.
        if (!next())
            break;
    }
    (void)mModel->end();
    (void)mPaper->end();
    // Runs before the early return below, so the translation also reaches entities that went into
    // the caller's database.
    if (mEntitiesOnly)
        translateXDataHandles();
    // A database of the caller that took the entities keeps its own header.
    if (mDatabase == mRead.otherDatabase)
        return Tarn::eOk;
    // Last of all, because it needs the tables, and because it may add records that the entities
    // had no need of.
    if (const Tarn::ErrorStatus status = takeCurrentRecords(); status != Tarn::eOk)
        return status;
    headerOf(&db()).storeValue(kodb::HeaderKey::kPstylemode, kodb::HeaderValue::ofInt(1));
    return setupPlotStyleForR14AndOlder(&db());
}

} // namespace

Tarn::ErrorStatus readR12Exchange(KoDbDatabase& database, kodb::ztx::KoDbZtxinParser& parser, std::u16string& message,
                                  R12ExchangeRead& read)
{
    // The working database is changed for the length of the read and put back whatever status the
    // read returns, also when beginEntitiesOnly has changed it again in between. Without host
    // services both steps are left out.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* before = host ? host->workingDatabase() : nullptr;
    if (host)
        host->setWorkingDatabase(&database);
    // One controller serves one read: it keeps the lookahead, the blocks and the handles of this
    // file and is not meant to be run again.
    KoDbR12ZtxInController reader(database, parser, message, read);
    const Tarn::ErrorStatus status = reader.run();
    if (host)
        host->setWorkingDatabase(before);
    return status;
}

} // namespace kodb::release12
