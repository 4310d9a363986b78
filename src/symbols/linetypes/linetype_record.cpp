/*
 * Implements the linetype record: a pattern of dash elements, of which some carry a shape or a
 * text, and the ways this pattern enters and leaves memory. The public methods work through
 * state() on one implementation object, which owns the elements and keeps a running total of the
 * room their texts take. The binary form packs the texts into one shared area and files each
 * position as the element's shape number, the exchange form gives a text its own group, and the
 * old procedural form uses fixed slots. The count of elements must be set before an element can be
 * addressed, and setting it discards the old elements. Readers and writers mirror each other field
 * by field, so a change to one needs the same change in the other.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/linetypes/linetype_record.h>

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/linetypes/linetype_legacy.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/little_endian.h"
#include "foundation/strings/ascii_case.h"
#include "foundation/strings/text_copy.h"
#include "symbols/linetypes/messages.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbLinetypeTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"LTYPE", .appName = u"Plexibase Classes")

KoDbLinetypeDashSpec::~KoDbLinetypeDashSpec()
{
    delete[] text;
}

namespace {

// The highest element count that ztxInFields accepts in group 73: 12 passes, while 13 ends the
// read with eExcessiveItemCount.
constexpr int kMaxExchangeDashes = 12;

// Counts UTF-16 units without the closing zero, and gives 0 for null. The text accounting adds one
// for the zero, so "GAS" takes 4 places.
std::int32_t lengthOf(const char16_t* text)
{
    return text ? static_cast<std::int32_t>(std::char_traits<char16_t>::length(text)) : 0;
}

// The state behind a linetype record. Its main rule is that textAreaUsed equals the sum of length
// plus one over the texts held, so code that sets or frees a dash's text must adjust the total
// too.
class KoDbImpLinetypeTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpLinetypeTableRecord(KoDbLinetypeTableRecord* owner) : KoDbImpSymbolTableRecord(owner) {}

    // The records at the reserved places of the table keep their names; letter case may change.
    Tarn::ErrorStatus setName(const char16_t* name) override
    {
        const char16_t* reserved = nullptr;
        // The record's place in the table decides, not its present name. At the ByLayer place
        // "BYLAYER" is accepted, while "Dashed" or null gets eDuplicateRecordName.
        switch (index()) {
        case 0: reserved = u"Continuous"; break;
        case KoDbLinetypeTable::kByBlockIndex: reserved = u"ByBlock"; break;
        case KoDbLinetypeTable::kByLayerIndex: reserved = u"ByLayer"; break;
        default: break;
        }
        if (reserved != nullptr) {
            record()->assertWriteEnabled();
            if (name == nullptr || !kodb::equalsAsciiNoCase(name, reserved))
                return Tarn::eDuplicateRecordName;
        }
        return KoDbImpSymbolTableRecord::setName(name);
    }

    // A name given after reading or recovery must still be a valid linetype name, '|' allowed inside.
    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName, const char16_t* newName) const override
    {
        std::int32_t reported = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
        if (kodb::validateSymbolName(newName, kNameAllowBar) != Tarn::eOk) {
            KoString line;
            kodb::reportAuditLine(
                audit, line.format(kodb::messageText(kodb::msg::linetypeInvalidNameAfterRename), oldName).kwszPtr());
            // Added to the base method's count, so that the caller's total covers both kinds of
            // finding.
            ++reported;
        }
        return reported;
    }

    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override;

    // Replaces the whole list and carries nothing over. The old texts are freed by the destructor
    // of the elements, which is why the total can simply return to 0. References obtained from
    // at() are dead afterwards.
    void makeDashes(int n)
    {
        dashes.clear();
        for (int i = 0; i < n; ++i)
            dashes.push_back(std::make_unique<KoDbLinetypeDashSpec>());
        textAreaUsed = 0;
    }
    // An index outside the pattern is a fatal error here, not a status. Callers of the indexed
    // methods must therefore stay below numDashes(); setTextAt makes its own check and returns
    // eInvalidInput instead.
    KoDbLinetypeDashSpec& at(int index)
    {
        if (index < 0 || index >= static_cast<int>(dashes.size()))
            KODB_FATAL(u"a linetype element index outside the pattern");
        return *dashes[static_cast<std::size_t>(index)];
    }
    // Asks the flags, not the text pointers: zsfInFields has to know whether a text area follows
    // before it has loaded a single text. zsfOutFields uses the same test, so both sides agree on
    // whether the area is there.
    bool anyText() const
    {
        return std::any_of(dashes.begin(), dashes.end(),
                           [](const auto& dash) { return (dash->flags & KoDbLinetypeDashSpec::kHasText) != 0; });
    }
    // Frees the text and gives back its length plus one, so it expects a text that the total
    // already includes. Without a text the total stays as it is. The shape mark is not touched;
    // the caller decides what the element becomes.
    void dropText(KoDbLinetypeDashSpec& dash)
    {
        if (dash.text != nullptr)
            textAreaUsed = static_cast<std::int16_t>(textAreaUsed - (lengthOf(dash.text) + 1));
        delete[] dash.text;
        dash.text = nullptr;
        dash.flags = static_cast<std::uint16_t>(dash.flags & ~KoDbLinetypeDashSpec::kHasText);
    }

    double patternLength = 0.0;
    bool scaledToFit = false;
    // The graphics system's node for this linetype: set and read by it, never filed or owned.
    KoGsNode* graphicsNode = nullptr;
    // The elements in pattern order. The size of the list is the dash count, so there is no second
    // number to keep in step with it.
    std::vector<std::unique_ptr<KoDbLinetypeDashSpec>> dashes;
    // The room taken by all texts with their closing zeros: "GAS" and "HW" together make 4 + 3 =
    // 7.
    std::int16_t textAreaUsed = 0;
};

// The cast holds because the record's constructor creates this very type. The state comes back
// writable even from a const record, which zsfOutFields needs to note text positions in the
// elements.
KoDbImpLinetypeTableRecord& state(const KoDbLinetypeTableRecord& record)
{
    return *static_cast<KoDbImpLinetypeTableRecord*>(record.recordImp());
}

// The code page of the drawing's multibyte texts, which the filer carries.
std::uint32_t drawingCodePageOf(const KoDbZsfFiler* filer)
{
    const std::uint32_t codePage = filer->controller().codePage;
    // A code page of 0 means that the filer has none to give, and the system's takes its place.
    return codePage != 0 ? codePage : kodb::systemCodePage();
}

// The text area of the old binary formats: 256 bytes in the drawing's code page, with escapes for what it lacks.
void encodeArea(const std::array<char16_t, 256>& area, std::uint32_t codePage, std::uint8_t (&bytes)[256])
{
    std::memset(bytes, 0, sizeof bytes);
    const kodb::CodePageTable* table = kodb::codePageTable(codePage);
    std::size_t out = 0;
    // At most 255 bytes are written, so the last one keeps its zero from the memset and the final
    // text is closed.
    for (std::size_t i = 0; i < area.size() && out < 255; ++i) {
        const char16_t c = area[i];
        const std::size_t left = 255 - out;
        if (c < 128) {
            bytes[out++] = static_cast<std::uint8_t>(c);
            continue;
        }
        const std::uint16_t code = table ? table->encode(c) : 0;
        if (code != 0) {
            const std::size_t need = code > 0xFF ? 2 : 1;
            // A two-byte character is not split at the end. With 253 bytes out, 2 are left, and
            // the loop stops rather than fill them both.
            if (left <= need)
                break;
            if (need == 2)
                bytes[out++] = static_cast<std::uint8_t>(code >> 8);
            bytes[out++] = static_cast<std::uint8_t>(code & 0xFF);
            continue;
        }
        // A character without a code in the page becomes seven bytes, such as \U+4E2D for 0x4E2D.
        // Eight must be free, or the area ends before the escape instead of inside it.
        if (left < 8)
            break;
        static const char hex[] = "0123456789ABCDEF";
        const char escape[7] = {'\\',       'U', '+', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15],
                                hex[c & 15]};
        std::memcpy(bytes + out, escape, 7);
        out += 7;
    }
}

// Gives -1 for a byte that is no hexadecimal digit, which makes decodeArea drop its attempt at an
// escape.
int hexValue(std::uint8_t c)
{
    std::int32_t value = 0;
    return kodb::hexDigitValue(c, value) ? value : -1;
}

// Undoes encodeArea. Text positions count characters, not bytes, so a two-byte character or a
// seven-byte escape must shrink back to one unit before the positions fit again. Zero bytes are
// carried over like others, since they separate the texts.
void decodeArea(const std::uint8_t (&bytes)[256], std::uint32_t codePage, std::array<char16_t, 256>& area)
{
    area.fill(0);
    const kodb::CodePageTable* table = kodb::codePageTable(codePage);
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < 256 && out < 256) {
        const std::uint8_t b = bytes[in];
        if (b >= 128) {
            if (table != nullptr && table->isLeadByte(b)) {
                // A lead byte in the last place has no partner to read; decoding stops and the
                // rest of the area stays zero.
                if (in == 255)
                    break;
                area[out++] = table->decode(b, bytes[in + 1]);
                in += 2;
            } else {
                // With no table for the code page, the byte value itself is used as the character.
                area[out++] = table ? table->decode(b) : static_cast<char16_t>(b);
                ++in;
            }
            continue;
        }
        // An escape must lie wholly inside the area: \U+00B0 takes seven bytes and gives the
        // single unit 0x00B0. If one of the four digits is wrong, control falls through and the
        // backslash is kept as an ordinary character.
        if (b == '\\' && in + 7 <= 256 && (bytes[in + 1] == 'U' || bytes[in + 1] == 'u') && bytes[in + 2] == '+') {
            int value = 0;
            bool ok = true;
            for (int k = 3; k < 7 && ok; ++k) {
                const int digit = hexValue(bytes[in + static_cast<std::size_t>(k)]);
                ok = digit >= 0;
                value = value * 16 + digit;
            }
            if (ok) {
                area[out++] = static_cast<char16_t>(value);
                in += 7;
                continue;
            }
        }
        area[out++] = static_cast<char16_t>(b);
        ++in;
    }
}

// The old procedural form

KoDbSymbolTable* openTextStyleTable(const KoDbDatabase* database)
{
    // Null covers both a missing database and a failed open. A table that is returned is open for
    // reading, and the caller has to close it.
    if (!database)
        return nullptr;
    const KoDbObjectId id = kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kTextStyleTable);
    KoDbSymbolTable* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    return object;
}

// The style of an element as the old form names it: its place in the text style table. An erased style of a live
// linetype gives way to the live style of its name, or is brought back when there is none.
bool legacyStyleIndex(KoDbLinetypeTableRecord& linetype, int element, std::int16_t& index)
{
    KoDbObjectId styleId = linetype.shapeStyleAt(element);
    KoDbSymbolTableRecord* style = nullptr;
    // The last argument lets an erased style be opened too; otherwise the replacement below could
    // not be reached.
    if (kodbOpenKoDbObject(style, styleId, KoDb::kForRead, true) != Tarn::eOk)
        return false;
    if (!linetype.isErased() && style->isErased()) {
        KoDbSymbolTable* table = openTextStyleTable(linetype.database());
        KoDbObjectId live;
        const bool found = table && table->getAt(style->recordImp()->name(), live, false) == Tarn::eOk;
        if (table)
            (void)table->close();
        // A live style under the same name takes over, and the element is changed to point to it.
        // The erased style is closed before the linetype is touched, and the live one is then
        // opened in its place to supply the index.
        if (found && live != styleId) {
            (void)style->close();
            // The linetype may be open for reading only, as this runs from the const
            // getLegacyRecord. It is raised to write for the one change and lowered again; if it
            // cannot be raised, the element counts as having no style.
            const bool wasRead = !linetype.isWriteEnabled();
            if (wasRead && linetype.upgradeOpen() != Tarn::eOk)
                return false;
            linetype.setShapeStyleAt(element, live);
            if (wasRead)
                (void)linetype.downgradeOpen();
            styleId = live;
            if (kodbOpenKoDbObject(style, styleId, KoDb::kForRead) != Tarn::eOk)
                return false;
        } else if (!found && style->upgradeOpen() == Tarn::eOk) {
            (void)style->erase(false);
        }
    }
    index = static_cast<std::int16_t>(style->recordImp()->index());
    (void)style->close();
    return true;
}

} // namespace

KoDbLinetypeTableRecord::KoDbLinetypeTableRecord() : KoDbSymbolTableRecord(new KoDbImpLinetypeTableRecord(this)) {}

KoDbLinetypeTableRecord::~KoDbLinetypeTableRecord() = default;

int KoDbLinetypeTableRecord::numDashes() const
{
    return static_cast<int>(state(*this).dashes.size());
}

// Sets the count and with it throws away all element data, even if the number is the same as
// before. Lengths, styles and texts must be set after this call. Zero gives a pattern without
// elements.
Tarn::ErrorStatus KoDbLinetypeTableRecord::setNumDashes(int n)
{
    // The count is filed as one byte.
    if (n < 0 || n > 127)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    state(*this).makeDashes(n);
    return Tarn::eOk;
}

double KoDbLinetypeTableRecord::patternLength() const
{
    return state(*this).patternLength;
}

// The length is stored as given and is not compared with the sum of the dashes.
void KoDbLinetypeTableRecord::setPatternLength(double length)
{
    assertWriteEnabled();
    state(*this).patternLength = length;
}

bool KoDbLinetypeTableRecord::isScaledToFit() const
{
    return state(*this).scaledToFit;
}

void KoDbLinetypeTableRecord::setIsScaledToFit(bool scaledToFit)
{
    assertWriteEnabled();
    state(*this).scaledToFit = scaledToFit;
}

// An empty description comes back as null together with eOk, so the caller has to test the pointer
// and not the status. The text still belongs to the record.
Tarn::ErrorStatus KoDbLinetypeTableRecord::comments(const char16_t*& text) const
{
    const char16_t* stored = recordImp()->comments();
    text = stored[0] != 0 ? stored : nullptr;
    return Tarn::eOk;
}

// The caller owns the copy and frees it with delete[]; a record without a description gives null.
Tarn::ErrorStatus KoDbLinetypeTableRecord::comments(char16_t*& text) const
{
    const char16_t* stored = nullptr;
    (void)comments(stored);
    text = stored ? kodb::newTextCopy(stored) : nullptr;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLinetypeTableRecord::setComments(const char16_t* text)
{
    assertWriteEnabled();
    recordImp()->setComments(text);
    return Tarn::eOk;
}

double KoDbLinetypeTableRecord::dashLengthAt(int index) const
{
    return state(*this).at(index).dashLength;
}

void KoDbLinetypeTableRecord::setDashLengthAt(int index, double length)
{
    assertWriteEnabled();
    state(*this).at(index).dashLength = length;
}

KoDbObjectId KoDbLinetypeTableRecord::shapeStyleAt(int index) const
{
    return state(*this).at(index).shapeStyle;
}

// A null id turns the element into a plain dash and takes its text with it. Another id marks the
// element as a shape just when it is neither text nor shape yet, so a text element can change its
// style and keep its text.
void KoDbLinetypeTableRecord::setShapeStyleAt(int index, KoDbObjectId id)
{
    assertWriteEnabled();
    KoDbImpLinetypeTableRecord& imp = state(*this);
    KoDbLinetypeDashSpec& dash = imp.at(index);
    dash.shapeStyle = id;
    if (id.isNull()) {
        // A plain dash keeps no text: free it and give its room back.
        imp.dropText(dash);
        dash.flags = static_cast<std::uint16_t>(dash.flags & ~KoDbLinetypeDashSpec::kHasShape);
    } else if ((dash.flags & (KoDbLinetypeDashSpec::kHasText | KoDbLinetypeDashSpec::kHasShape)) == 0) {
        dash.flags = static_cast<std::uint16_t>(dash.flags | KoDbLinetypeDashSpec::kHasShape);
    }
}

int KoDbLinetypeTableRecord::shapeNumberAt(int index) const
{
    return state(*this).at(index).shapeNumber;
}

// The number is kept in 16 bits. For an element with a text it does not last: zsfOutFields
// overwrites it with the position of the text.
void KoDbLinetypeTableRecord::setShapeNumberAt(int index, int number)
{
    assertWriteEnabled();
    state(*this).at(index).shapeNumber = static_cast<std::int16_t>(number);
}

KoGeVector2d KoDbLinetypeTableRecord::shapeOffsetAt(int index) const
{
    return state(*this).at(index).shapeOffset;
}

void KoDbLinetypeTableRecord::setShapeOffsetAt(int index, const KoGeVector2d& offset)
{
    assertWriteEnabled();
    state(*this).at(index).shapeOffset = offset;
}

double KoDbLinetypeTableRecord::shapeScaleAt(int index) const
{
    return state(*this).at(index).shapeScale;
}

void KoDbLinetypeTableRecord::setShapeScaleAt(int index, double scale)
{
    assertWriteEnabled();
    state(*this).at(index).shapeScale = scale;
}

double KoDbLinetypeTableRecord::shapeRotationAt(int index) const
{
    return state(*this).at(index).shapeRotation;
}

void KoDbLinetypeTableRecord::setShapeRotationAt(int index, double rotation)
{
    assertWriteEnabled();
    state(*this).at(index).shapeRotation = rotation;
}

bool KoDbLinetypeTableRecord::shapeIsUcsOrientedAt(int index) const
{
    return (state(*this).at(index).flags & KoDbLinetypeDashSpec::kUcsOriented) != 0;
}

// Changes this one bit and leaves the text and shape marks alone, so it may be called before or
// after the style and text are set.
void KoDbLinetypeTableRecord::setShapeIsUcsOrientedAt(int index, bool ucsOriented)
{
    assertWriteEnabled();
    KoDbLinetypeDashSpec& dash = state(*this).at(index);
    dash.flags = static_cast<std::uint16_t>(ucsOriented ? dash.flags | KoDbLinetypeDashSpec::kUcsOriented
                                                        : dash.flags & ~KoDbLinetypeDashSpec::kUcsOriented);
}

std::uint16_t KoDbLinetypeTableRecord::flagsAt(int index) const
{
    return state(*this).at(index).flags;
}

// Both the mark and the pointer must be there; a shape or plain dash gives eNotApplicable and
// null. The returned text belongs to the record and is gone once the element's text is replaced or
// the count is set.
Tarn::ErrorStatus KoDbLinetypeTableRecord::textAt(int index, const char16_t*& text) const
{
    text = nullptr;
    const KoDbLinetypeDashSpec& dash = state(*this).at(index);
    if ((dash.flags & KoDbLinetypeDashSpec::kHasText) == 0 || dash.text == nullptr)
        return Tarn::eNotApplicable;
    text = dash.text;
    return Tarn::eOk;
}

// Passes on the status of the form above. The copy is the caller's to free with delete[], and is
// null when there is no text.
Tarn::ErrorStatus KoDbLinetypeTableRecord::textAt(int index, char16_t*& text) const
{
    const char16_t* stored = nullptr;
    const Tarn::ErrorStatus status = textAt(index, stored);
    text = stored ? kodb::newTextCopy(stored) : nullptr;
    return status;
}

// Makes the element a text element, or with null takes its text away. An empty string is still a
// text and takes one place for its end. The style is not set here, so setShapeStyleAt has to
// supply it.
Tarn::ErrorStatus KoDbLinetypeTableRecord::setTextAt(int index, const char16_t* text)
{
    KoDbImpLinetypeTableRecord& imp = state(*this);
    if (index < 0 || index >= static_cast<int>(imp.dashes.size()))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbLinetypeDashSpec& dash = *imp.dashes[static_cast<std::size_t>(index)];
    if (text != nullptr) {
        // The old text's room counts as free for the new one. With 10 places used, replacing a
        // text of 3 characters by one of 5 gives 10 - 4 + 6 = 12. A total that reaches
        // kTextAreaSize is refused, and the old text stays.
        const std::int32_t present = dash.text ? lengthOf(dash.text) + 1 : 0;
        const std::int32_t total = imp.textAreaUsed - present + lengthOf(text) + 1;
        if (total >= kTextAreaSize)
            return Tarn::eStringTooLong;
        // Copied before the old text is freed, so that a caller may pass the pointer it got from
        // textAt for the same element.
        char16_t* copy = kodb::newTextCopy(text);
        delete[] dash.text;
        dash.text = copy;
        imp.textAreaUsed = static_cast<std::int16_t>(total);
        dash.flags = static_cast<std::uint16_t>((dash.flags & ~KoDbLinetypeDashSpec::kHasShape) |
                                                KoDbLinetypeDashSpec::kHasText);
    } else if (dash.text != nullptr) {
        // The style outlives the text: with a style the element becomes a shape, without one a
        // plain dash.
        imp.dropText(dash);
        if (!dash.shapeStyle.isNull())
            dash.flags = static_cast<std::uint16_t>(dash.flags | KoDbLinetypeDashSpec::kHasShape);
    }
    return Tarn::eOk;
}

int KoDbLinetypeTableRecord::textAreaUsed() const
{
    return state(*this).textAreaUsed;
}

KoGsNode* KoDbLinetypeTableRecord::gsNode() const
{
    return state(*this).graphicsNode;
}

// Unlike the setters of the pattern, this asks for no write access, so a node can be attached to a
// record that is open for reading.
void KoDbLinetypeTableRecord::setGsNode(KoGsNode* node)
{
    state(*this).graphicsNode = node;
}

// A linetype has nothing to draw. It hands its id to the traits, if there are some, and reports
// itself as invisible.
std::uint32_t KoDbLinetypeTableRecord::setAttributes(KoGiDrawableTraits* traits)
{
    if (traits)
        traits->setLineType(objectId());
    return kKoGiDrawableIsInvisible;
}

Tarn::ErrorStatus KoDbLinetypeTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x0D555CE0, 0x304A, 0x47A6, {0x85, 0x8B, 0xB1, 0x45, 0x20, 0x9A, 0x39, 0x82}};
    return Tarn::eOk;
}

// Refuses to erase the database's current linetype and the one named Continuous, in whatever
// letter case. Bringing a record back, a record without a database and a dependent record are
// exempt and get the base result.
Tarn::ErrorStatus KoDbLinetypeTableRecord::subErase(bool erasing)
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::subErase(erasing);
    const KoDbDatabase* db = database();
    if (status != Tarn::eOk || !erasing || !db || isDependent())
        return status;
    if (objectId() == db->celtype() || kodb::equalsAsciiNoCase(recordImp()->name(), u"Continuous"))
        return Tarn::eCannotBeErasedByCaller;
    return Tarn::eOk;
}

// Files the fields in the order in which zsfInFields reads them. The results of the single writes
// are dropped, and filerStatus() at the end speaks for them all.
Tarn::ErrorStatus KoDbLinetypeTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpLinetypeTableRecord& imp = state(*this);
    (void)filer->writeString(imp.comments());
    (void)filer->writeDouble(imp.patternLength);
    (void)filer->writeUInt8(imp.scaledToFit ? 'S' : 'A');
    (void)filer->writeUInt8(static_cast<std::uint8_t>(imp.dashes.size()));

    // Each text goes into the area at its position, which the element keeps as its shape number. The area is
    // bounded: a text that would not fit with its end is cut.
    std::array<char16_t, 256> area{};
    // Texts stand one after another with a zero between them, which the zero-filled area supplies:
    // "GAS" goes to 0, "HW" to 4, and the next text would start at 7.
    std::size_t position = 0;
    for (const auto& dash : imp.dashes) {
        if ((dash->flags & KoDbLinetypeDashSpec::kHasText) == 0 || dash->text == nullptr)
            continue;
        // This changes the element although the method is const. It has to happen before the loop
        // below, which files shapeNumber.
        dash->shapeNumber = static_cast<std::int16_t>(std::min<std::size_t>(position, 255));
        // Place 255 is kept as the closing zero. A text that starts there gets length 0 and reads
        // back as empty.
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::size_t>(lengthOf(dash->text)), position < 255 ? 255 - position : 0);
        std::copy_n(dash->text, length, area.begin() + static_cast<std::ptrdiff_t>(position));
        position = std::min<std::size_t>(position + length + 1, 255);
    }
    for (const auto& dash : imp.dashes) {
        (void)filer->writeDouble(dash->dashLength);
        (void)filer->writeHardPointerId(KoDbHardPointerId(dash->shapeStyle));
        (void)filer->writeInt16(dash->shapeNumber);
        (void)filer->writeVector2d(dash->shapeOffset);
        (void)filer->writeDouble(dash->shapeScale);
        (void)filer->writeDouble(dash->shapeRotation);
        (void)filer->writeUInt16(dash->flags);
    }
    // These defaults stand if the filer cannot tell its version, so the current format is then
    // written.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    // Up to kZsf2007 the 256 bytes are written even for a pattern without texts; later formats
    // write 512 bytes, and only when an element is marked as text. The reader makes the same
    // choice, and a difference between the two would shift everything filed after it.
    if (version <= KoDb::kZsf2007) {
        std::uint8_t bytes[256];
        encodeArea(area, drawingCodePageOf(filer), bytes);
        (void)filer->writeBytes(bytes, sizeof bytes);
    } else if (imp.anyText()) {
        std::uint8_t bytes[512];
        // Stored with the low byte first on any machine: u'A' becomes 41 00 in hexadecimal, which
        // loadLe16 puts together again.
        for (std::size_t i = 0; i < area.size(); ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(area[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(area[i] >> 8);
        }
        (void)filer->writeBytes(bytes, sizeof bytes);
    }
    return filer->filerStatus();
}

// Reads in two stages: first the elements with their flags and text positions, then the area from
// which the texts are cut. A failure midway leaves the record partly changed, so the status must
// be heeded.
Tarn::ErrorStatus KoDbLinetypeTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpLinetypeTableRecord& imp = state(*this);
    KoString description;
    double length = 0.0;
    std::uint8_t alignment = 0;
    std::uint8_t count = 0;
    (void)filer->readString(description);
    (void)filer->readDouble(&length);
    (void)filer->readUInt8(&alignment);
    // The count is checked at once, because it sizes the list and bounds the loop of elements
    // below.
    if (filer->readUInt8(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The count is one byte; the elements are kept as a signed one, so a larger count is refused.
    if (count > 127) {
        filer->setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    imp.setComments(description.isEmpty() ? nullptr : description.kwszPtr());
    imp.patternLength = length;
    imp.scaledToFit = alignment == 'S';
    // With an equal count the present elements are used again. This is why the loop frees their
    // old texts itself and the total is reset separately further down.
    if (count != imp.dashes.size())
        imp.makeDashes(count);
    const bool countsInvalid = filer->isFileFiler() && filer->getAuditInfo() == nullptr;
    for (const auto& dash : imp.dashes) {
        delete[] dash->text;
        dash->text = nullptr;
        KoDbHardPointerId style;
        (void)filer->readDouble(&dash->dashLength);
        (void)filer->readHardPointerId(&style);
        (void)filer->readInt16(&dash->shapeNumber);
        (void)filer->readVector2d(&dash->shapeOffset);
        (void)filer->readDouble(&dash->shapeScale);
        (void)filer->readDouble(&dash->shapeRotation);
        (void)filer->readUInt16(&dash->flags);
        dash->shapeStyle = style;
        // A drawing file read outside an audit counts a dash length that is no real; the value stays as read.
        double probe = dash->dashLength;
        if (countsInvalid && !KoUtil::checkRealValue(probe, 0.0, nullptr, nullptr))
            if (KoDbImpDatabase* db = KoDbImpDatabase::of(database()))
                db->countError();
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();

    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    const bool oldRelease = KoDb::isPreR13Version(version, maintenance);
    if (oldRelease)
        for (const auto& dash : imp.dashes) {
            // Old releases can hold a rotation that is no usable number; it becomes 0 so that it
            // does not spread into calculations.
            if (!std::isfinite(dash->shapeRotation) || std::fabs(dash->shapeRotation) > 1e100)
                dash->shapeRotation = 0.0;
            // The three known bits add up to 7 at most. A larger value from an old release is
            // taken as no flags at all, and this must come before anyText() looks at them.
            if (dash->flags > 7)
                dash->flags = 0;
        }

    imp.textAreaUsed = 0;
    std::array<char16_t, 256> area{};
    const bool anyText = imp.anyText();
    // The older area has to be read even if no element has a text, to keep the filer's position
    // right. It is decoded only if a text needs it.
    if (version <= KoDb::kZsf2007) {
        std::uint8_t bytes[256];
        if (filer->readBytes(bytes, sizeof bytes) != Tarn::eOk)
            return filer->filerStatus();
        if (anyText)
            decodeArea(bytes, drawingCodePageOf(filer), area);
    } else if (anyText) {
        std::uint8_t bytes[512];
        if (filer->readBytes(bytes, sizeof bytes) != Tarn::eOk)
            return filer->filerStatus();
        for (std::size_t i = 0; i < area.size(); ++i)
            area[i] = static_cast<char16_t>(kodb::loadLe16(bytes + 2 * i));
    }
    area[255] = 0; // every text ends inside the area
    for (const auto& dash : imp.dashes) {
        if ((dash->flags & KoDbLinetypeDashSpec::kHasText) == 0)
            continue;
        // A text position outside the area is damage: the read fails rather than reach past it.
        if (dash->shapeNumber < 0 || dash->shapeNumber > 255) {
            filer->setFilerStatus(Tarn::eFilerError);
            return Tarn::eFilerError;
        }
        // The shape number of a text element is its position: with "GAS" and "HW" in the area, 4
        // points to "HW". At 255 the text is the closing zero, and so empty.
        const char16_t* text = area.data() + dash->shapeNumber;
        const std::int32_t textLength = lengthOf(text);
        // In an old release an empty text means a plain dash, so the marks are cleared and no text
        // is stored.
        if (oldRelease && textLength == 0) {
            dash->flags = 0;
            continue;
        }
        // Elements may point to the same or overlapping places, so the copies can need more room
        // than the area itself. The total is therefore checked before each copy.
        if (imp.textAreaUsed + textLength + 1 >= kTextAreaSize) {
            filer->setFilerStatus(Tarn::eFilerError);
            return Tarn::eFilerError;
        }
        dash->text = kodb::newTextCopy(text);
        imp.textAreaUsed = static_cast<std::int16_t>(imp.textAreaUsed + textLength + 1);
    }
    return filer->filerStatus();
}

namespace {

// The group codes of a linetype record in the exchange format.
namespace group {
enum : std::int16_t {
    kName = kodb::ztx::kSymbolName,
    kFlags = kodb::ztx::kSymbolFlags,
    kDescription = 3,
    kAlignment = 72, // 'A', or 'S' for scaled to fit
    kElementCount = 73,
    kPatternLength = 40,
    kDashLength = 49, // the first group of each element
    kElementFlags = 74,
    kShapeNumber = 75,
    kShapeStyleId = 340,
    kShapeScale = 46,
    kShapeRotation = 50,
    kShapeOffsetX = 44,
    kShapeOffsetY = 45,
    kElementText = 9,
};
} // namespace group

} // namespace

Tarn::ErrorStatus KoDbLinetypeTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    // A dependent record is not written to a file when its id belongs to another database than the
    // one it is in.
    if (isDependent() && filer->filerType() == KoDb::kFileFiler && database() != nullptr &&
        objectId().database() != database())
        return Tarn::eXRefDependent;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    const KoDbImpLinetypeTableRecord& imp = state(*this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLinetypeTableRecord");
    (void)filer->writeString(group::kName, imp.name());
    (void)filer->writeInt16(group::kFlags, imp.legacyFlags());
    (void)filer->writeString(group::kDescription, std::u16string(imp.comments()).substr(0, 249).c_str());
    (void)filer->writeInt16(group::kAlignment, imp.scaledToFit ? 'S' : 'A');
    (void)filer->writeInt16(group::kElementCount, static_cast<std::int16_t>(imp.dashes.size()));
    (void)filer->writeDouble(group::kPatternLength, imp.patternLength);

    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    const bool known = filer->zsfVersion(version, maintenance) == Tarn::eOk;
    // A known later version gets 0 as the number of each text. An old or unknown version gets the
    // real position.
    const bool positionsAreZero = known && !KoDb::isPreR13Version(version, maintenance);
    // Positions in the exchange form start at 1, not at 0 as in the binary area: "GAS" and "HW"
    // get 1 and 5.
    std::int32_t position = 1;
    for (const auto& dash : imp.dashes) {
        (void)filer->writeDouble(group::kDashLength, dash->dashLength);
        (void)filer->writeInt16(group::kElementFlags, static_cast<std::int16_t>(dash->flags));
        // A plain dash ends after its length and flags. readElement stops at the same point when
        // it meets flags of 0.
        if (dash->flags == 0)
            continue;
        const bool hasText = (dash->flags & KoDbLinetypeDashSpec::kHasText) != 0 && dash->text != nullptr;
        std::int16_t number = dash->shapeNumber;
        if (hasText) {
            number = static_cast<std::int16_t>(positionsAreZero ? 0 : position);
            position += lengthOf(dash->text) + 1;
        }
        (void)filer->writeInt16(group::kShapeNumber, number);
        (void)filer->writeObjectId(group::kShapeStyleId, dash->shapeStyle);
        (void)filer->writeDouble(group::kShapeScale, dash->shapeScale);
        (void)filer->writeDouble(group::kShapeRotation, dash->shapeRotation);
        (void)filer->writeDouble(group::kShapeOffsetX, dash->shapeOffset.x);
        (void)filer->writeDouble(group::kShapeOffsetY, dash->shapeOffset.y);
        if (hasText)
            (void)filer->writeString(group::kElementText, dash->text);
    }
    return filer->filerStatus();
}

namespace {

// Reads the next group, which must carry the code; reports message 6805 otherwise.
bool readGroup(KoDbZtxFiler* filer, std::int16_t code, resbuf& item)
{
    if (filer->readResBuf(&item) == Tarn::eOk && item.restype == code)
        return true;
    if (filer->filerStatus() == Tarn::eOk)
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::linetypeElementGroupMissing), code);
    return false;
}

// One element, its groups in their fixed order.
bool readElement(KoDbZtxFiler* filer, KoDbLinetypeDashSpec& dash)
{
    resbuf item{};
    if (!readGroup(filer, group::kDashLength, item))
        return false;
    dash.dashLength = item.resval.rreal;
    if (!readGroup(filer, group::kElementFlags, item))
        return false;
    const auto flags = static_cast<std::uint16_t>(item.resval.rint);
    // Bits above the lowest three are refused: 7 is accepted, 8 ends the read with
    // eBadZtxSequence.
    if ((flags & ~7u) != 0) {
        filer->setError(Tarn::eBadZtxSequence, kodb::messageText(kodb::msg::linetypeBadElementFlags), flags);
        return false;
    }
    dash.flags = flags;
    if (flags == 0)
        return true;
    // The remaining groups are read past before the error is set: number, style, scale, rotation
    // and two offsets make 6, and a text makes 7.
    if (filer->filerType() == KoDb::kBagFiler) {
        // Lists of the result-buffer interface carry no embedded elements.
        const int groups = (flags & KoDbLinetypeDashSpec::kHasText) ? 7 : 6;
        for (int i = 0; i < groups; ++i)
            (void)filer->readResBuf(&item);
        dash.flags = static_cast<std::uint16_t>(dash.flags & ~KoDbLinetypeDashSpec::kHasText);
        filer->setError(Tarn::eInvalidInput, kodb::messageText(kodb::msg::linetypeBadElementFlags), flags);
        return false;
    }
    if (!readGroup(filer, group::kShapeNumber, item))
        return false;
    dash.shapeNumber = item.resval.rint;
    if (!readGroup(filer, group::kShapeStyleId, item))
        return false;
    // A value of 0 stands for no style and gives the null id.
    const auto value = static_cast<std::uint64_t>(item.resval.rlname[0]);
    dash.shapeStyle = value != 0 ? KoDbObjectId::fromCheckedValue(value) : KoDbObjectId();
    if (!readGroup(filer, group::kShapeScale, item))
        return false;
    dash.shapeScale = item.resval.rreal;
    if (!readGroup(filer, group::kShapeRotation, item))
        return false;
    dash.shapeRotation = item.resval.rreal;
    if (!readGroup(filer, group::kShapeOffsetX, item))
        return false;
    dash.shapeOffset.x = item.resval.rreal;
    if (!readGroup(filer, group::kShapeOffsetY, item))
        return false;
    dash.shapeOffset.y = item.resval.rreal;
    if ((flags & KoDbLinetypeDashSpec::kHasText) != 0) {
        if (!readGroup(filer, group::kElementText, item))
            return false;
        // A missing string becomes an empty text. The total is not touched here; ztxInFields adds
        // the text once it knows that it fits.
        dash.text = kodb::newTextCopy(item.resval.rstring ? item.resval.rstring : u"");
    }
    return true;
}

} // namespace

// Reads groups in a free order at the top level, while the groups of one element must follow their
// fixed order in readElement. What has to be present is noted on the way and checked after the
// loop, when the values are already in the record; the filer's status tells whether they form a
// valid linetype.
Tarn::ErrorStatus KoDbLinetypeTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Without this record's own section nothing is changed, and the result is whatever the filer
    // reports.
    if (!filer->atSubclassData(u"KoDbLinetypeTableRecord"))
        return filer->filerStatus();
    KoDbImpLinetypeTableRecord& imp = state(*this);
    bool named = false;
    bool flagged = false;
    bool counted = false;
    std::size_t read = 0;
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case group::kName: {
            const char16_t* name = item.resval.rstring ? item.resval.rstring : u"";
            if (kodb::validateSymbolName(name, imp.nameRules()) != Tarn::eOk) {
                filer->setError(Tarn::eBadZtxSequence, kodb::messageText(kodb::msg::linetypeBadExchangeName), name);
                return filer->filerStatus();
            }
            imp.assignName(name);
            named = true;
            break;
        }
        case group::kDescription: imp.setComments(item.resval.rstring); break;
        case group::kPatternLength: imp.patternLength = item.resval.rreal; break;
        case group::kFlags: {
            // Bit 0x20 is removed before the flags are used, so 0x30 is taken as 0x10.
            const auto flags = static_cast<std::uint8_t>(item.resval.rint & ~0x20);
            // For a dependent record fed from a list, the flags are tested and not stored: bit
            // 0x10 must be set, and the record keeps the flags it has.
            if (filer->filerType() == KoDb::kBagFiler && imp.isDependent()) {
                if ((flags & 0x10) == 0) {
                    filer->setError(Tarn::eInvalidSymTableFlag, kodb::messageText(kodb::msg::linetypeBadDependentFlags),
                                    item.resval.rint);
                    return filer->filerStatus();
                }
            } else {
                imp.setLegacyFlags(flags);
            }
            flagged = true;
            break;
        }
        case group::kAlignment: imp.scaledToFit = item.resval.rint == 'S'; break;
        case group::kElementCount: {
            // A negative count or one above the file limit is refused.
            const std::int16_t count = item.resval.rint;
            if (count < 0 || count > kMaxExchangeDashes) {
                filer->setError(Tarn::eExcessiveItemCount, kodb::messageText(kodb::msg::linetypeTooManyDashes), count);
                return filer->filerStatus();
            }
            // An equal count keeps the elements, whose old texts are then released one at a time
            // as the new elements arrive.
            if (static_cast<std::size_t>(count) != imp.dashes.size())
                imp.makeDashes(count);
            counted = true;
            break;
        }
        // This group opens an element. It is pushed back after the checks, since readElement
        // expects to read the length itself as the first group.
        case group::kDashLength: {
            // Before the count is known there may be no elements to fill, or those of an earlier
            // pattern.
            if (!counted) {
                filer->setError(Tarn::eBadZtxSequence, kodb::messageText(kodb::msg::linetypeElementBeforeCount));
                return filer->filerStatus();
            }
            // With a count of 3, a fourth group 49 is refused here, before the index could run
            // past the list.
            if (read >= imp.dashes.size()) {
                filer->setError(Tarn::eTooManyLineTypeElements, kodb::messageText(kodb::msg::linetypeExtraElement));
                return filer->filerStatus();
            }
            (void)filer->pushBackItem();
            KoDbLinetypeDashSpec& dash = *imp.dashes[read++];
            // Releases the text of an earlier pattern and its room. readElement overwrites the
            // pointer and would otherwise lose that text.
            imp.dropText(dash);
            if (!readElement(filer, dash))
                return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eBadZtxSequence;
            if (dash.text != nullptr) {
                const std::int32_t used = imp.textAreaUsed + lengthOf(dash.text) + 1;
                if (used >= kTextAreaSize) {
                    imp.dropText(dash);
                    filer->setError(Tarn::eStringTooLong, kodb::messageText(kodb::msg::linetypeTextsTooLong));
                    return filer->filerStatus();
                }
                imp.textAreaUsed = static_cast<std::int16_t>(used);
            }
            break;
        }
        default: break;
        }
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The first fault found is the one reported. With a count of 3 and two elements read,
    // eTooFewLineTypeElements is set with 2 and 3. A '|' in the name is accepted only for a
    // dependent record.
    if (read < imp.dashes.size())
        filer->setError(Tarn::eTooFewLineTypeElements, kodb::messageText(kodb::msg::linetypeMissingElements),
                        static_cast<int>(read), static_cast<int>(imp.dashes.size()));
    else if (!named)
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::linetypeWithoutName));
    else if (!flagged)
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::linetypeWithoutFlags), imp.name());
    else if (std::u16string_view(imp.name()).find(u'|') != std::u16string_view::npos && !imp.isDependent())
        filer->setError(Tarn::eBadZtxSequence, kodb::messageText(kodb::msg::linetypeBarOutsideXref), imp.name());
    return filer->filerStatus();
}

// The old procedural form of the record

Tarn::ErrorStatus KoDbImpLinetypeTableRecord::getLegacyRecord(s_hdr& common) const
{
    // The slots hold twelve elements; a longer pattern has no old form and nothing of it is written.
    if (dashes.size() > static_cast<std::size_t>(s_ltype::kSlots))
        return Tarn::eInvalidInput;
    // The base part comes first, but only after the length check above, so a pattern that is too
    // long leaves the caller's structure untouched.
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    auto& out = static_cast<s_ltype&>(common);
    auto& linetype = *static_cast<KoDbLinetypeTableRecord*>(record());
    out.alignment = scaledToFit ? 'S' : 'A';
    out.dashCount = static_cast<std::uint8_t>(dashes.size());
    out.patternLength = patternLength;
    // The next free place in the text area. "GAS" is copied to 0 with its zero, and the next text
    // then starts at 4.
    std::int32_t textAt = 0;
    for (int i = 0; i < s_ltype::kSlots; ++i) {
        out.dashLengths[i] = 0.0;
        out.styleIndexes[i] = 0;
        out.shapeNumbers[i] = 0;
        out.offsetsX[i] = 0.0;
        out.offsetsY[i] = 0.0;
        out.scales[i] = 1.0;
        out.rotations[i] = 0.0;
        out.flags[i] = 0;
        if (i >= static_cast<int>(dashes.size()))
            continue;
        const KoDbLinetypeDashSpec& dash = *dashes[static_cast<std::size_t>(i)];
        out.dashLengths[i] = dash.dashLength;
        std::int16_t styleIndex = 0;
        // An element whose style has no index is given out as a plain dash: its length is already
        // set, and the other values stay at the defaults above. The lookup can also change the
        // linetype or bring back a style.
        if (dash.flags == 0 || !legacyStyleIndex(linetype, i, styleIndex))
            continue;
        out.styleIndexes[i] = styleIndex;
        out.shapeNumbers[i] = dash.shapeNumber;
        if ((dash.flags & KoDbLinetypeDashSpec::kHasText) != 0 && dash.text != nullptr) {
            // Each text takes its length and one for its end; what would not fit the area is left out.
            const std::int32_t length = lengthOf(dash.text);
            if (textAt + length + 1 <= s_ltype::kTextArea) {
                std::char_traits<char16_t>::copy(out.textArea + textAt, dash.text,
                                                 static_cast<std::size_t>(length) + 1);
                out.shapeNumbers[i] = static_cast<std::int16_t>(textAt);
                textAt += length + 1;
            }
        }
        out.offsetsX[i] = dash.shapeOffset.x;
        out.offsetsY[i] = dash.shapeOffset.y;
        out.scales[i] = dash.shapeScale;
        out.rotations[i] = dash.shapeRotation;
        out.flags[i] = static_cast<std::int16_t>(dash.flags);
    }
    // Clears what is left of the area, so that no old content of the caller's structure remains
    // behind the texts.
    std::fill(out.textArea + textAt, out.textArea + s_ltype::kTextArea, char16_t{0});
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLinetypeTableRecord::setFromLegacyRecord(const s_hdr& common)
{
    const auto& in = static_cast<const s_ltype&>(common);
    if (in.dashCount > s_ltype::kSlots)
        return Tarn::eInvalidInput;
    // Every style must be found before anything changes, so that a bad index leaves the record as it was.
    KoDbObjectId styles[s_ltype::kSlots];
    // The style table is opened only if an element needs it, so a pattern of plain dashes can be
    // set on a record that is in no database.
    const bool needsStyles = std::any_of(in.flags, in.flags + in.dashCount, [](std::int16_t f) { return f != 0; });
    if (needsStyles) {
        KoDbSymbolTable* table = openTextStyleTable(database());
        if (!table)
            return Tarn::eNotInDatabase;
        bool allFound = true;
        for (int i = 0; i < in.dashCount; ++i) {
            if (in.flags[i] == 0)
                continue;
            // Indexes are turned into ids here and kept by slot. The loop that fills the elements
            // then has no lookup left that could fail.
            styles[i] = table->tableImp()->idAt(in.styleIndexes[i]);
            allFound = allFound && !styles[i].isNull();
        }
        (void)table->close();
        if (!allFound)
            return Tarn::eInvalidIndex;
    }
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    scaledToFit = in.alignment == 'S';
    patternLength = in.patternLength;
    // Elements are used again only if the count fits and no text is held; otherwise the list is
    // made anew and the total starts at 0.
    if (static_cast<int>(dashes.size()) != in.dashCount || textAreaUsed != 0)
        makeDashes(in.dashCount);
    for (int i = 0; i < in.dashCount; ++i) {
        KoDbLinetypeDashSpec& dash = *dashes[static_cast<std::size_t>(i)];
        dash.dashLength = in.dashLengths[i];
        if (in.flags[i] == 0) {
            dropText(dash);
            dash.shapeStyle = KoDbObjectId::kNull;
            dash.shapeNumber = 0;
            dash.shapeOffset = KoGeVector2d(0.0, 0.0);
            dash.shapeScale = 1.0;
            dash.shapeRotation = 0.0;
            dash.flags = 0;
            continue;
        }
        dropText(dash);
        dash.shapeStyle = styles[i];
        dash.shapeNumber = in.shapeNumbers[i];
        dash.shapeOffset = KoGeVector2d(in.offsetsX[i], in.offsetsY[i]);
        dash.shapeScale = in.scales[i];
        dash.shapeRotation = in.rotations[i];
        // Keeps the three known bits and drops whatever else the incoming value has set.
        dash.flags =
            static_cast<std::uint16_t>(in.flags[i]) &
            (KoDbLinetypeDashSpec::kUcsOriented | KoDbLinetypeDashSpec::kHasText | KoDbLinetypeDashSpec::kHasShape);
        if ((dash.flags & KoDbLinetypeDashSpec::kHasText) == 0)
            continue;
        // The text at its position, bounded by the area; a position outside it makes the element a plain shape.
        const std::int32_t at = in.shapeNumbers[i];
        std::int32_t length = 0;
        // Looks for the closing zero without leaving the area. With "HW" at position 4, the length
        // becomes 2 and the text will take 3 places.
        while (at >= 0 && at + length < s_ltype::kTextArea && in.textArea[at + length] != 0)
            ++length;
        // Besides a bad start, this catches a text that runs to the end of the area without a
        // zero, and one that the record has no room for.
        if (at < 0 || at + length >= s_ltype::kTextArea ||
            textAreaUsed + length + 1 >= KoDbLinetypeTableRecord::kTextAreaSize) {
            dash.flags = static_cast<std::uint16_t>((dash.flags & ~KoDbLinetypeDashSpec::kHasText) |
                                                    KoDbLinetypeDashSpec::kHasShape);
            continue;
        }
        dash.text = kodb::newTextCopy(std::u16string_view(in.textArea + at, static_cast<std::size_t>(length)));
        // The position had a meaning only in the incoming area; the text now belongs to the
        // element.
        dash.shapeNumber = 0;
        textAreaUsed = static_cast<std::int16_t>(textAreaUsed + length + 1);
    }
    return Tarn::eOk;
}

namespace {

// The text style that an element whose style is lost takes.
KoDbObjectId standardTextStyleOf(KoDbDatabase* database)
{
    KoDbTextStyleTable* table = nullptr;
    // Without a database or an open table there is no replacement, and audit() then leaves the
    // text element's error unfixed.
    if (!database || database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    (void)table->getAt(u"Standard", id);
    (void)table->close();
    return id;
}

} // namespace

Tarn::ErrorStatus KoDbLinetypeTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    // The pattern is checked once, in the first pass, as the layer's references are; a second look would report
    // and count every finding again.
    if (!auditInfo || base == Tarn::eUnrecoverableErrors || auditInfo->auditPass() != KoDbAuditInfo::PASS1)
        return base;
    // Write access is asked for before the first check, because the repairs below write straight
    // into the state and bypass the setters.
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    // Taken after the base audit, so that the differences at the end cover just the findings on
    // the pattern.
    const std::int32_t errorsBefore = auditInfo->numErrors();
    const std::int32_t fixesBefore = auditInfo->numFixes();
    KoDbImpLinetypeTableRecord& imp = state(*this);
    // A pattern of one plain dash is no pattern, and a continuous line has no length: both become continuous.
    // The count of dashes is the list of elements itself, so elements cannot be missing behind a count.
    const bool oneDash =
        imp.dashes.size() == 1 &&
        (imp.dashes.front()->flags & (KoDbLinetypeDashSpec::kHasText | KoDbLinetypeDashSpec::kHasShape)) == 0;
    const char16_t* finding = nullptr;
    const char16_t* value = nullptr;
    const char16_t* fix = nullptr;
    if (oneDash) {
        finding = u"Dash Count";
        value = u"Less than 2";
        fix = u"Continuous";
    } else if (imp.dashes.empty() && imp.patternLength != 0.0) {
        finding = u"Continuous Pattern Length";
        value = u"Not Zero";
        fix = u"0.0";
    }
    if (finding) {
        auditInfo->printError(this, finding, value, fix);
        auditInfo->errorsFound(1);
        if (auditInfo->fixErrors()) {
            // All three values are reset together, as a continuous line has no elements, no length
            // and nothing to scale.
            imp.patternLength = 0.0;
            imp.makeDashes(0);
            imp.scaledToFit = false;
            auditInfo->errorsFixed(1);
        }
    }
    // Each real of the pattern must be finite; the element's text style must be one. A pattern found to be none
    // above is one finding, not one more for each of its numbers.
    if (!finding)
        (void)auditReal(auditInfo, imp.patternLength, u"Pattern Length", this);
    for (const auto& dash : imp.dashes) {
        // Matters when errors are reported but not fixed: the single dash is then still in the
        // list and would be reported a second time.
        if (finding)
            break;
        (void)auditReal(auditInfo, dash->dashLength, u"Linetype Dash Length", this);
        (void)auditReal(auditInfo, dash->shapeOffset.x, u"Shape Offset X", this);
        (void)auditReal(auditInfo, dash->shapeOffset.y, u"Shape Offset Y", this);
        (void)auditReal(auditInfo, dash->shapeScale, u"Shape Scale", this);
        (void)auditReal(auditInfo, dash->shapeRotation, u"Shape Rotation", this);
        if ((dash->flags & (KoDbLinetypeDashSpec::kHasText | KoDbLinetypeDashSpec::kHasShape)) == 0)
            continue;
        KoDbObject* style = nullptr;
        // The class is part of the request, so a null id, a lost object and an object of another
        // class all end up as a missing style.
        const Tarn::ErrorStatus opened =
            kodbOpenKoDbObject(style, dash->shapeStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc());
        if (opened == Tarn::eOk) {
            (void)style->close();
            continue;
        }
        // A text can be drawn with the standard style; a shape has no number in it, so its element becomes a
        // plain dash.
        const bool text = (dash->flags & KoDbLinetypeDashSpec::kHasText) != 0;
        auditInfo->errorsFound(1);
        auditInfo->printError(this, u"Shape Style", tarnErrorStatusText(opened), text ? u"Standard" : u"None");
        const KoDbObjectId standard = text ? standardTextStyleOf(database()) : KoDbObjectId::kNull;
        // A text needs a real replacement. If the drawing has no Standard style, the error stays
        // counted without a fix, and the result becomes eLeftErrorsUnfixed. A shape needs none, as
        // its style is cleared.
        if (auditInfo->fixErrors() && (!text || !standard.isNull())) {
            dash->shapeStyle = standard;
            if (!text) {
                dash->flags = static_cast<std::uint16_t>(dash->flags & ~KoDbLinetypeDashSpec::kHasShape);
                dash->shapeNumber = 0;
            }
            auditInfo->errorsFixed(1);
        }
    }
    const std::int32_t newErrors = auditInfo->numErrors() - errorsBefore;
    if (newErrors == 0)
        return base;
    // Three new errors with two fixes give eLeftErrorsUnfixed; three with three go on to the last
    // line. There an unfixed error from the base audit still outweighs the repairs made here.
    if (auditInfo->numFixes() - fixesBefore != newErrors)
        return Tarn::eLeftErrorsUnfixed;
    return base == Tarn::eLeftErrorsUnfixed ? base : Tarn::eFixedAllErrors;
}
