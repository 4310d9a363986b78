// What drawings lack of an MText, kept for them as sections of the entity's extended data of the application
// "TARN": the line spacing for release 14 and older, the background up to the 2000 format, the defined height up
// to the 2004 format, and the columns, which no format holds. Contents that use codes the target cannot hold are
// written in its form, the whole contents kept beside them in the extension dictionary; a text of several columns
// becomes one MText per column. The save does all of it inside its own transaction, which it takes back
// afterwards; a read takes it back from the file.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/editor/text_layout.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_stripper.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_field_link.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

using Change = kodb::text::TextLayoutCache::Change;

namespace {

// The group codes of the MText in the exchange format, which the sections use for the values they share with it.
#include "text/entities/mtext/mtext_groups.h"

constexpr const char16_t* kApplication = u"TARN";

struct Section
{
    const char16_t* begin;
    const char16_t* end;
};
constexpr Section kLineSpacing{u"MTEXTBEGIN", u"MTEXTEND"};
constexpr Section kBackground{u"TARN_MTEXT_BBRT", u"TARN_MTEXT_BERT"};
constexpr Section kDefinedHeight{u"TARN_MTEXT_DEFINED_HEIGHT_BEGIN", u"TARN_MTEXT_DEFINED_HEIGHT_END"};
constexpr Section kColumnInfo{u"TARN_MTEXT_COLUMN_INFO_BEGIN", u"TARN_MTEXT_COLUMN_INFO_END"};
constexpr Section kColumns{u"TARN_MTEXT_COLUMNS_BEGIN", u"TARN_MTEXT_COLUMNS_END"};
// Older writers mark their round-trip data so; it goes with the sections.
constexpr const char16_t* kR13RoundTrip = u"R13 ROUND TRIP";
// The entry of the extension dictionary that keeps the whole contents, after the 2000 format and up to it.
constexpr const char16_t* kFullContents = u"TARN_MTEXT_2008_RT";
constexpr const char16_t* kFullContentsOld = u"TARN_MTEXT_RT";

// The groups of the record of the full contents: the text in pieces, its checksum and the field of the text.
enum FullContentsGroup : std::int16_t {
    kFullTextPiece = 1,
    kFullChecksum = 40,
    kFullField = 360,
};
// The background section keeps its values under codes of its own, not those of the exchange format.
enum BackgroundSectionGroup : std::int16_t {
    kBackgroundScaleValue = 46,
    kBackgroundColorValue = 64,
    kBackgroundColorName = 65,
    kBackgroundBookName = 66,
    kBackgroundFlagsValue = 91,
    kBackgroundTransparencyValue = 442,
};
constexpr std::size_t kPiece = 250;

bool isMarker(const resbuf* item, const char16_t* text)
{
    return item && item->restype == kodb::ztx::kXDataString && item->resval.rstring &&
           std::u16string_view(item->resval.rstring) == text;
}

resbuf* node(std::int32_t type)
{
    return koutNewRb(type);
}

resbuf* stringNode(const char16_t* text)
{
    resbuf* item = node(kodb::ztx::kXDataString);
    if (item)
        (void)koutNewString(text, item->resval.rstring);
    return item;
}

// Appends a section: its markers around pairs of a 1070 code and its value. The pairs come in a list that takes
// no allocation, so that none is lost before it is on the chain.
void appendSection(resbuf*& tail, const Section& section, std::initializer_list<resbuf*> values)
{
    tail->rbnext = stringNode(section.begin);
    tail = tail->rbnext;
    for (resbuf* value : values) {
        tail->rbnext = value;
        while (tail->rbnext)
            tail = tail->rbnext;
    }
    tail->rbnext = stringNode(section.end);
    tail = tail->rbnext;
}

resbuf* codeAnd(std::int16_t code, resbuf* value)
{
    resbuf* head = node(kodb::ztx::kXDataInteger16);
    head->resval.rint = code;
    head->rbnext = value;
    return head;
}

resbuf* shortValue(std::int16_t value)
{
    resbuf* item = node(kodb::ztx::kXDataInteger16);
    item->resval.rint = value;
    return item;
}

resbuf* realValue(double value)
{
    resbuf* item = node(kodb::ztx::kXDataReal);
    item->resval.rreal = value;
    return item;
}

resbuf* longValue(std::int32_t value)
{
    resbuf* item = node(kodb::ztx::kXDataInteger32);
    item->resval.rlong = value;
    return item;
}

// Removes the sections named from a chain that starts with the application's 1001 item.
void stripSections(resbuf* chain, std::initializer_list<Section> sections)
{
    for (resbuf* before = chain; before && before->rbnext;) {
        const Section* found = nullptr;
        for (const Section& section : sections)
            if (isMarker(before->rbnext, section.begin))
                found = &section;
        if (!found) {
            before = before->rbnext;
            continue;
        }
        resbuf* last = before->rbnext;
        while (last->rbnext && !isMarker(last, found->end))
            last = last->rbnext;
        resbuf* gone = before->rbnext;
        before->rbnext = last->rbnext;
        last->rbnext = nullptr;
        (void)koutRelRb(gone);
    }
}

// The round-trip marker of older writers, with its two items.
void stripOldMarker(resbuf* chain)
{
    for (resbuf* before = chain; before && before->rbnext;) {
        if (!isMarker(before->rbnext, kR13RoundTrip)) {
            before = before->rbnext;
            continue;
        }
        resbuf* last = before->rbnext;
        for (int i = 0; i < 2 && last->rbnext; ++i)
            last = last->rbnext;
        resbuf* gone = before->rbnext;
        before->rbnext = last->rbnext;
        last->rbnext = nullptr;
        (void)koutRelRb(gone);
    }
}

constexpr std::initializer_list<Section> kEverySection = {kLineSpacing, kBackground, kDefinedHeight, kColumnInfo,
                                                          kColumns};

// The entity's "TARN" extended data, or a new chain of the application's item alone.
resbuf* applicationChain(KoDbMText& mtext)
{
    if (resbuf* chain = mtext.xData(kApplication))
        return chain;
    resbuf* chain = node(kodb::ztx::kXDataAppName);
    (void)koutNewString(kApplication, chain->resval.rstring);
    return chain;
}

std::size_t chainLength(const resbuf* chain)
{
    std::size_t length = 0;
    for (; chain; chain = chain->rbnext)
        ++length;
    return length;
}

resbuf* lastOf(resbuf* chain)
{
    while (chain->rbnext)
        chain = chain->rbnext;
    return chain;
}

// Replaces the named sections of the entity's extended data with those that `write` appends.
template <typename Write>
void rewriteSections(KoDbMText& mtext, std::initializer_list<Section> sections, Write write)
{
    if (!mtext.database() || !kodb::registerApplication(mtext.database(), kApplication))
        return;
    // Held until the end, so that a failed allocation while the sections are written or set loses nothing.
    const resbufPointer held(applicationChain(mtext));
    resbuf* chain = held.get();
    stripSections(chain, sections);
    resbuf* tail = lastOf(chain);
    write(tail);
    (void)mtext.setXData(chain);
}

// The line spacing, background and defined-height sections that a version lacks.
void writeOlderSections(KoDbMText& mtext, std::int32_t version)
{
    KoDbImpMText& m = *mtext.mtextImp();
    rewriteSections(mtext, {kLineSpacing, kBackground, kDefinedHeight}, [&](resbuf*& tail) {
        if (version <= KoDb::kZsf2004) {
            appendSection(tail, kLineSpacing,
                          {codeAnd(kGroupLineSpacingStyle, shortValue(static_cast<std::int16_t>(m.lineSpacingStyle))),
                           codeAnd(kGroupLineSpacingFactor, realValue(m.lineSpacingFactor)),
                           codeAnd(kGroupIgnored, shortValue(0))});
            const std::uint32_t bits =
                m.textFlags & (KoDbImpMText::kBackgroundFill | KoDbImpMText::kUseBackgroundColor);
            if ((bits & KoDbImpMText::kBackgroundFill) != 0) {
                const MTextBackground fill = m.background ? *m.background : MTextBackground();
                appendSection(
                    tail, kBackground,
                    {codeAnd(kBackgroundFlagsValue, longValue(static_cast<std::int32_t>(bits))),
                     codeAnd(kBackgroundScaleValue, realValue(fill.scaleFactor)),
                     codeAnd(kBackgroundColorValue, longValue(static_cast<std::int32_t>(fill.fillColor.color()))),
                     codeAnd(kBackgroundColorName,
                             stringNode(fill.fillColor.colorName() ? fill.fillColor.colorName() : u"")),
                     codeAnd(kBackgroundBookName,
                             stringNode(fill.fillColor.bookName() ? fill.fillColor.bookName() : u"")),
                     codeAnd(kBackgroundTransparencyValue,
                             longValue(static_cast<std::int32_t>(fill.transparency.serializeOut())))});
            } else if (bits != 0) {
                appendSection(tail, kBackground,
                              {codeAnd(kBackgroundFlagsValue, longValue(static_cast<std::int32_t>(bits)))});
            }
        }
        if (version <= KoDb::kZsf2007)
            if (const KoDbMTextObjectContextData* data = m.currentData(); data && data->definedHeight() != 0.0)
                appendSection(tail, kDefinedHeight, {codeAnd(kGroupDefinedHeight, realValue(data->definedHeight()))});
    });
}

// The column settings of the current scale.
void writeColumnInfo(KoDbMText& mtext)
{
    const KoDbMTextObjectContextData* data = mtext.mtextImp()->currentData();
    if (!data)
        return;
    rewriteSections(mtext, {kColumnInfo}, [&](resbuf*& tail) {
        // The heights of dynamic columns of a height of their own, a pair that holds them all, or none.
        resbuf* heights = nullptr;
        if (data->columnType() == KoDbMText::kDynamicColumns && !data->columnAutoHeight()) {
            heights = codeAnd(kGroupColumnHeights, shortValue(static_cast<std::int16_t>(data->columnCount())));
            resbuf* at = heights->rbnext;
            for (std::int32_t i = 0; i < data->columnCount(); ++i) {
                at->rbnext = realValue(std::max(data->columnHeight(i), 0.0));
                at = at->rbnext;
            }
        }
        appendSection(tail, kColumnInfo,
                      {codeAnd(kGroupColumnType, shortValue(static_cast<std::int16_t>(data->columnType()))),
                       codeAnd(kGroupColumnAutoHeight, shortValue(data->columnAutoHeight() ? 1 : 0)),
                       codeAnd(kGroupColumnCount, shortValue(static_cast<std::int16_t>(data->columnCount()))),
                       codeAnd(kGroupColumnFlowReversed, shortValue(data->columnFlowReversed() ? 1 : 0)),
                       codeAnd(kGroupColumnWidth, realValue(data->columnWidth())),
                       codeAnd(kGroupColumnGutter, realValue(data->columnGutter())), heights});
    });
}

// The count of columns and the handles of the entities made for the second column on.
void writeColumnIds(KoDbMText& mtext)
{
    const KoDbImpMText& m = *mtext.mtextImp();
    rewriteSections(mtext, {kColumns}, [&](resbuf*& tail) {
        resbuf* head = codeAnd(kGroupColumnIds, shortValue(static_cast<std::int16_t>(m.savedColumnCount)));
        resbuf* at = head->rbnext;
        for (const KoDbObjectId id : m.savedColumnIds) {
            if (id.isNull())
                continue;
            char16_t text[17] = {};
            id.handle().getIntoAsciiBuffer(text);
            at->rbnext = node(kodb::ztx::kXDataHandle);
            (void)koutNewString(text, at->rbnext->resval.rstring);
            at = at->rbnext;
        }
        appendSection(tail, kColumns, {head});
    });
}

// The text with every code unit beyond ASCII written as its Unicode escape, as the older form writes them.
std::u16string escapedBeyondAscii(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c < 0x80) {
            out += c;
            continue;
        }
        char escape[16];
        (void)std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(c));
        out.append(escape, escape + std::strlen(escape));
    }
    return out;
}

// The checksum of the text that a file of the version holds in place of the contents.
double writtenChecksum(const std::u16string& text, std::int32_t version)
{
    return kodb::fieldTextChecksum(text, version > KoDb::kZsf2007, 0);
}

const char16_t* fullContentsEntry(std::int32_t version)
{
    return version > KoDb::kZsf2004 ? kFullContents : kFullContentsOld;
}

// Keeps the whole contents in the extension dictionary, beside the checksum of what the file holds instead.
bool writeFullContents(KoDbMText& mtext, std::int32_t version)
{
    KoDbImpMText& m = *mtext.mtextImp();
    if (mtext.extensionDictionary().isNull() && mtext.createExtensionDictionary() != Tarn::eOk)
        return false;
    // The chain is held, and the dictionary closed, on every way out: a failed allocation loses nothing and
    // leaves nothing open.
    resbufPointer chain;
    resbuf* tail = nullptr;
    const auto append = [&](std::int32_t type) {
        resbuf* item = node(type);
        if (!item)
            return false;
        if (tail)
            tail->rbnext = item;
        else
            chain.reset(item);
        tail = item;
        return true;
    };
    // Pieces of 250 units, never cut inside a surrogate pair.
    for (std::size_t at = 0; at < m.contents.size();) {
        std::size_t length = std::min(kPiece, m.contents.size() - at);
        if (at + length < m.contents.size() && m.contents[at + length - 1] >= 0xD800 &&
            m.contents[at + length - 1] <= 0xDBFF)
            --length;
        if (!append(kFullTextPiece))
            return false;
        (void)koutNewString(m.contents.substr(at, length).c_str(), tail->resval.rstring);
        at += length;
    }
    if (!append(kFullChecksum))
        return false;
    tail->resval.rreal = writtenChecksum(m.saveContents, version);
    KoDbObjectId field;
    if (mtext.hasFields() && mtext.getField(u"TEXT", field) == Tarn::eOk && !field.isNull()) {
        if (!append(kFullField))
            return false;
        (void)kodbGetKdsName(tail->resval.rlname, field);
    }
    KoDbObjectPointer<KoDbDictionary> dictionary(mtext.extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return false;
    const char16_t* name = fullContentsEntry(version);
    KoDbObjectId present;
    if (dictionary->getAt(name, present) == Tarn::eOk)
        (void)dictionary->remove(name);
    // A record that did not get into the dictionary is deleted.
    KoDbObjectPointer<KoDbXrecord> record;
    {
        auto* made = new KoDbXrecord;
        (void)record.acquire(made);
    }
    KoDbObjectId added;
    if (dictionary->setAt(name, record.object(), added) != Tarn::eOk)
        return false;
    const bool written = record->setFromRbChain(*chain.get(), mtext.database()) == Tarn::eOk;
    (void)record.close();
    (void)dictionary.close();
    return written;
}

// The contents in the form that a file of the version holds: codes of a later MText version written as the
// version's own, and the lines laid out and rewritten as the writers of that version's releases wrote them.
std::u16string contentsForVersion(const KoDbImpMText& m, std::int32_t version)
{
    const kodb::text::MTextVersion target = kodb::text::mtextVersionForFormat(version);
    const auto own = static_cast<kodb::text::MTextVersion>(kodb::text::version_from_mtext(m.contents));
    if (own <= target && target >= kodb::text::MTextVersion::k3)
        return m.contents;
    kodb::text::MTextLayoutRequest request = m.layoutRequest(m.currentData());
    request.contents = m.contents;
    std::u16string converted = kodb::text::contentsForOlderVersion(request, target);
    if (converted.empty())
        converted = kodb::text::rewriteContents(m.contents, target, m.textHeight > 0.0 ? m.textHeight : 0.2);
    return converted;
}

// The point of a column's box at the attachment: where an MText of that one column stands.
KoGePoint3d attachmentPointOf(const kodb::text::TextBox& box, std::int32_t attachment)
{
    const std::int32_t a = attachment >= 1 && attachment <= 9 ? attachment : 1;
    const double fh = ((a - 1) % 3) / 2.0;
    const double fv = ((a - 1) / 3) / 2.0;
    // The corners run lower left, lower right, upper right, upper left.
    const KoGePoint3d& upperLeft = box.corners[3];
    return upperLeft + (box.corners[1] - box.corners[0]) * fh + (box.corners[0] - upperLeft) * fv;
}

double widthOf(const kodb::text::TextBox& box)
{
    return box.corners[0].distanceTo(box.corners[1]);
}

double heightOf(const kodb::text::TextBox& box)
{
    return box.corners[0].distanceTo(box.corners[3]);
}

// Gives a one-column MText the text, place and size of a column of the laid-out text.
void placeColumn(KoDbMText& column, const kodb::text::TextLayout& laid, std::int32_t index, std::u16string text)
{
    KoDbImpMText& c = *column.mtextImp();
    c.contents = std::move(text);
    c.markChanged(kodb::text::TextLayoutCache::kEverything);
    const std::vector<kodb::text::TextBox> boxes = laid.columnBoxes();
    if (KoDbMTextObjectContextData* data = c.currentData(); data && static_cast<std::size_t>(index) < boxes.size()) {
        const kodb::text::TextBox& box = boxes[static_cast<std::size_t>(index)];
        (void)data->setLocation(attachmentPointOf(box, data->attachment()));
        // The box is seen on the page; text that flows down runs its width down the page and its height across.
        const bool down = c.resolvedFlowDirection() == KoDbMText::kTtoB;
        (void)data->setDefinedWidth(down ? heightOf(box) : widthOf(box));
        (void)data->setDefinedHeight(down ? widthOf(box) : heightOf(box));
    }
}

// The top-level field codes of a text, from "%<" to the ">%" that matches it, as offsets and lengths.
std::vector<std::pair<std::size_t, std::size_t>> topLevelFields(std::u16string_view text)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'%' && text[i + 1] == u'<') {
            if (depth++ == 0)
                start = i;
            ++i;
        } else if (depth > 0 && text[i] == u'>' && text[i + 1] == u'%') {
            if (--depth == 0)
                found.emplace_back(start, i + 2 - start);
            ++i;
        }
    }
    return found;
}

// Characters after a field that close groups only: the field still ends the text.
bool onlyClosingAfter(std::u16string_view text, std::size_t from)
{
    return text.find_first_not_of(u'}', from) == std::u16string_view::npos;
}

// Whether the text holds nothing shown before `at`: only groups and format codes up to their ";".
bool nothingShownBefore(std::u16string_view text, std::size_t at)
{
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == u'{' || text[i] == u'}')
            continue;
        if (text[i] != u'\\' || i + 1 >= at)
            return false;
        const std::size_t end = text.find(u';', i);
        if (end == std::u16string_view::npos || end >= at)
            return false;
        i = end;
    }
    return true;
}

} // namespace

namespace kodb {

std::vector<std::u16string> columnTexts(const text::TextLayout& laid, bool keepBreaks)
{
    std::vector<std::u16string> texts;
    for (std::int32_t i = 0; i < laid.columnCount(); ++i)
        texts.push_back(laid.columnContents(i, keepBreaks));
    keepFieldRunsWhole(texts);
    return texts;
}

void keepFieldRunsWhole(std::vector<std::u16string>& texts)
{
    // A field that a piece's end cuts is written into both pieces; it stays with the piece where it starts.
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        const auto last = topLevelFields(texts[i]);
        if (last.empty() || !onlyClosingAfter(texts[i], last.back().first + last.back().second))
            continue;
        const std::u16string_view code = std::u16string_view(texts[i]).substr(last.back().first, last.back().second);
        const auto next = topLevelFields(texts[i + 1]);
        if (next.empty() || !nothingShownBefore(texts[i + 1], next.front().first))
            continue;
        if (std::u16string_view(texts[i + 1]).substr(next.front().first, next.front().second) == code)
            texts[i + 1].erase(next.front().first, next.front().second);
    }
}

std::unique_ptr<text::TextLayout> fieldCodeLayout(const KoDbMText& mtext)
{
    TextFieldLink* link = textFieldLink();
    if (!link || !mtext.hasFields())
        return nullptr;
    KoDbField* field = link->open(mtext, false);
    if (!field)
        return nullptr;
    const KoDbImpMText& m = *mtext.mtextImp();
    text::MTextLayoutRequest request = m.layoutRequest(m.currentData());
    link->layoutCode(field, request.contents, request.fieldTexts);
    link->close(field);
    return text::TextLayout::create(request);
}

} // namespace kodb

namespace {

// Splits the columns of the current scale into an MText per further column in the owner block; the entity keeps
// the first. A text whose field gives it its contents is split as the field's code laid out as the text it shows:
// each column gets a copy of the field with its share of the code. Whether anything was split.
bool splitColumns(KoDbMText& mtext, std::int32_t version)
{
    KoDbImpMText& m = *mtext.mtextImp();
    const std::unique_ptr<kodb::text::TextLayout> code = kodb::fieldCodeLayout(mtext);
    const kodb::text::TextLayout* laid = code ? code.get() : m.layout();
    if (!laid)
        return false;
    m.savedColumnCount = laid->columnCount();
    m.savedColumnIds.clear();
    if (m.savedColumnCount <= 1 || mtext.ownerId().isNull())
        return false;
    const std::vector<std::u16string> texts = kodb::columnTexts(*laid, true);
    // The layout is the entity's own and changes with it: the columns are made before the entity takes the first.
    {
        KoDbBlockTableRecord* owner = nullptr;
        if (kodbOpenKoDbObject(owner, mtext.ownerId(), KoDb::kForWrite) != Tarn::eOk)
            return false;
        for (std::int32_t i = 1; i < m.savedColumnCount; ++i) {
            KoDbMText* column = kodb::makeColumnMText(mtext, *laid, i, texts[static_cast<std::size_t>(i)]);
            KoDbObjectId id;
            if (column && owner->appendKoDbEntity(id, column) == Tarn::eOk) {
                (void)column->close();
                KoDbMText* again = nullptr;
                // A column with a field is written as the field's text; the others in the target's form.
                if (!code && kodbOpenKoDbObject(again, id, KoDb::kForWrite) == Tarn::eOk) {
                    (void)kodb::decomposeSingleMText(*again, version);
                    (void)again->close();
                }
            } else {
                delete column;
                id = KoDbObjectId::kNull;
            }
            m.savedColumnIds.push_back(id);
        }
        (void)owner->close();
    }
    m.savedColumnIds.push_back(KoDbObjectId::kNull);
    if (const std::u16string& first = texts.front(); !first.empty()) {
        if (code) {
            kodb::TextFieldLink* link = kodb::textFieldLink();
            if (KoDbField* field = link->open(mtext, true)) {
                (void)link->setShare(field, mtext, first, true);
                link->close(field);
            }
            placeColumn(mtext, *laid, 0, u"");
            (void)kodb::updateContentsFromField(mtext, false, false);
        } else {
            placeColumn(mtext, *laid, 0, first);
        }
    }
    return true;
}

} // namespace

// The MText itself stays: its extended data take what the target format lacks, its contents the form it holds.
KoDbObject* KoDbMText::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* standIn = KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
    if (version >= KoDb::kZsf2010 || !database())
        return standIn;
    (void)kodb::decomposeMTextForSave(*this, version);
    return standIn;
}

Tarn::ErrorStatus KoDbImpMText::ztxInFromVersion(std::int32_t version, std::int32_t maintenance)
{
    kodb::restoreMTextRoundTrip(*this, version);
    kodb::restoreFullContents(*this, version);
    return KoDbImpEntity::ztxInFromVersion(version, maintenance);
}

namespace kodb {

KoDbMText* makeColumnMText(const KoDbMText& mtext, const text::TextLayout& laid, std::int32_t index,
                           std::u16string text)
{
    if (index < 0 || index >= laid.columnCount() || text.empty())
        return nullptr;
    auto* column = KoDbMText::cast(mtext.clone());
    if (!column)
        return nullptr;
    if (KoDbMTextObjectContextData* own = column->mtextImp()->currentData())
        (void)own->setColumnType(KoDbMText::kNoColumns);
    column->mtextImp()->savedColumnIds.clear();
    column->mtextImp()->savedColumnCount = 0;
    // A column is an entity of its own: the dictionary and the persistent reactors stay with the text.
    column->imp()->clearItem(KoDbImpObject::kItemExtensionDictionary);
    std::vector<KoDbObjectId> reactors;
    if (const KoArray<void*>* list = column->reactors())
        for (int i = 0; i < list->length(); ++i)
            if (KoDbReactorList::isPersistent((*list)[i]))
                reactors.push_back(KoDbReactorList::persistentId((*list)[i]));
    for (const KoDbObjectId reactor : reactors)
        (void)column->removePersistentReactor(reactor);
    // Of a text whose field gives it its contents, the column's text is its share of the field's code: the column
    // gets a field of its own with that code, and shows the field's text.
    TextFieldLink* link = textFieldLink();
    KoDbField* field = link && mtext.hasFields() ? link->open(mtext, false) : nullptr;
    if (!field) {
        placeColumn(*column, laid, index, std::move(text));
        return column;
    }
    placeColumn(*column, laid, index, u"");
    const Tarn::ErrorStatus shared = link->setShare(field, *column, text, false);
    link->close(field);
    if (shared != Tarn::eOk || updateContentsFromField(*column, false, false) != Tarn::eOk) {
        delete column;
        return nullptr;
    }
    return column;
}

bool decomposeSingleMText(KoDbMText& mtext, std::int32_t version)
{
    mtext.assertWriteEnabled();
    KoDbImpMText& m = *mtext.mtextImp();
    (void)updateContentsFromField(mtext, false, false);
    writeOlderSections(mtext, version);
    m.saveContents.clear();
    if (m.contents.empty())
        return false;
    m.saveContents = contentsForVersion(m, version);
    if (m.saveContents != m.contents && writeFullContents(mtext, version))
        return true;
    (void)updateContentsFromField(mtext, false, false);
    m.saveContents.clear();
    return false;
}

bool decomposeMTextForSave(KoDbMText& mtext, std::int32_t version)
{
    // Most texts of a native save have nothing to write for it: they are not opened for write.
    if (version > KoDb::kZsf2007) {
        const KoDbImpMText& m = *mtext.mtextImp();
        const KoDbMTextObjectContextData* data = m.currentData();
        const bool columns = data && data->columnType() != KoDbMText::kNoColumns;
        const auto own = static_cast<kodb::text::MTextVersion>(kodb::text::version_from_mtext(m.contents));
        if (!columns && !mtext.hasFields() && own <= kodb::text::mtextVersionForFormat(version))
            return false;
    }
    const bool wasReadOnly = !mtext.isWriteEnabled();
    if (wasReadOnly && mtext.upgradeOpen() != Tarn::eOk)
        return false;
    // The transaction of the save keeps the state before the first change, to take it back afterwards.
    mtext.assertWriteEnabled();
    bool decomposed = false;
    KoDbImpMText& m = *mtext.mtextImp();
    if (version <= KoDb::kZsf2007) {
        decomposed = decomposeSingleMText(mtext, version);
    } else {
        const KoDbMTextObjectContextData* data = m.currentData();
        if (!data || data->columnType() == KoDbMText::kNoColumns) {
            decomposed = decomposeSingleMText(mtext, version);
        } else {
            // The column settings travel in every case.
            // The columns are made first, so that they do not carry the settings as copies.
            const bool split = splitColumns(mtext, version);
            writeColumnInfo(mtext);
            decomposed = true;
            (void)decomposeSingleMText(mtext, version);
            if (split)
                writeColumnIds(mtext);
        }
    }
    if (wasReadOnly)
        (void)mtext.downgradeOpen();
    return decomposed;
}

// Applies the sections that a file of this version carries and takes them out of the extended data.
void restoreMTextRoundTrip(KoDbImpMText& m, std::int32_t version)
{
    KoDbMText* mtext = m.mtext();
    // Held until the end, so that a failed allocation while an item is applied or the rest is set back loses
    // nothing.
    const resbufPointer held(mtext->xData(kApplication));
    resbuf* chain = held.get();
    if (!chain)
        return;
    KoDbMTextObjectContextData* data = m.defaultData();
    bool heightFound = false;
    for (const resbuf* item = chain->rbnext; item; item = item->rbnext) {
        const bool spacing = isMarker(item, kLineSpacing.begin) && version <= KoDb::kZsfR14;
        const bool background = isMarker(item, kBackground.begin) && version < KoDb::kZsf2007;
        const bool height = isMarker(item, kDefinedHeight.begin) && version <= KoDb::kZsf2007;
        if (!spacing && !background && !height)
            continue;
        const char16_t* end = spacing ? kLineSpacing.end : background ? kBackground.end : kDefinedHeight.end;
        for (item = item->rbnext; item && !isMarker(item, end); item = item->rbnext) {
            if (item->restype != kodb::ztx::kXDataInteger16 || !item->rbnext)
                continue;
            const std::int16_t code = item->resval.rint;
            const resbuf* value = item->rbnext;
            item = value;
            if (background) {
                if (code == kBackgroundFlagsValue) {
                    m.textFlags |= static_cast<std::uint32_t>(value->resval.rlong) &
                                   (KoDbImpMText::kBackgroundFill | KoDbImpMText::kUseBackgroundColor);
                    if ((m.textFlags & KoDbImpMText::kBackgroundFill) != 0 && !m.background)
                        m.background = std::make_unique<MTextBackground>();
                } else if (m.background && code == kBackgroundScaleValue) {
                    m.background->scaleFactor = value->resval.rreal;
                } else if (m.background && code == kBackgroundColorValue) {
                    (void)m.background->fillColor.setColor(static_cast<std::uint32_t>(value->resval.rlong));
                } else if (m.background && (code == kBackgroundColorName || code == kBackgroundBookName) &&
                           value->restype == kodb::ztx::kXDataString) {
                    // An empty name is no name: the section goes on, so that what follows is kept.
                    const char16_t* name = value->resval.rstring;
                    if (name && *name) {
                        KoCmColor& color = m.background->fillColor;
                        const std::u16string colorName =
                            code == kBackgroundColorName ? name : (color.colorName() ? color.colorName() : u"");
                        if (code == kBackgroundColorName)
                            (void)color.setNames(name);
                        else if (!colorName.empty())
                            (void)color.setNames(colorName.c_str(), name);
                    }
                } else if (m.background && code == kBackgroundTransparencyValue) {
                    m.background->transparency.serializeIn(static_cast<std::uint32_t>(value->resval.rlong));
                }
                continue;
            }
            if (height && code == kGroupDefinedHeight)
                heightFound = true;
            const resbuf* cursor = value;
            (void)kodb::applyMTextGroupCode(mtext, cursor, code, data);
            item = cursor;
        }
        if (!item)
            break;
    }
    if (version <= KoDb::kZsf2007 && !heightFound && data)
        data->mtextImp()->values.definedHeight = 0.0;
    stripSections(chain, {kLineSpacing, kBackground, kDefinedHeight});
    (void)mtext->setXData(chain);
    m.markChanged(Change::kEverything);
}

void stripRoundTripXData(KoDbMText& mtext, resbuf* chain, const char16_t* beginMarker)
{
    // Without a marker the chain is handed over: held until the end, so that a failed allocation while the rest
    // is set back loses nothing.
    const resbufPointer handedOver(beginMarker ? nullptr : chain);
    if (!chain)
        return;
    const std::size_t before = chainLength(chain);
    if (beginMarker) {
        for (const Section& section : kEverySection)
            if (std::u16string_view(section.begin) == beginMarker)
                stripSections(chain, {section});
    } else {
        stripSections(chain, kEverySection);
        stripOldMarker(chain);
    }
    if (chainLength(chain) != before)
        (void)mtext.setXData(chain);
}

bool applyPendingColumnInfo(KoDbImpMText& m)
{
    const bool pending = m.columnInfoPending;
    m.columnInfoPending = false;
    if (!pending)
        return false;
    KoDbMText& mtext = *m.mtext();
    // Held until the end, so that a failed allocation while an item is applied or the rest is set back loses
    // nothing.
    const resbufPointer held(mtext.xData(kApplication));
    resbuf* chain = held.get();
    if (!chain)
        return false;
    bool taken = false;
    for (const resbuf* item = chain->rbnext; item; item = item->rbnext) {
        if (!isMarker(item, kColumnInfo.begin))
            continue;
        for (item = item->rbnext; item && !isMarker(item, kColumnInfo.end); item = item->rbnext) {
            if (item->restype != kodb::ztx::kXDataInteger16 || !item->rbnext)
                continue;
            const std::int16_t code = item->resval.rint;
            const resbuf* cursor = item->rbnext;
            taken = applyMTextGroupCode(&mtext, cursor, code, nullptr) || taken;
            item = cursor;
        }
        break;
    }
    if (taken) {
        stripRoundTripXData(mtext, chain, kColumnInfo.begin);
        m.markChanged(Change::kColumns | Change::kDefinedWidth);
    }
    return taken;
}

void restoreFullContents(KoDbImpMText& m, std::int32_t version)
{
    KoDbMText& mtext = *m.mtext();
    if (mtext.extensionDictionary().isNull())
        return;
    KoDbDictionary* dictionary = nullptr;
    if (kodbOpenKoDbObject(dictionary, mtext.extensionDictionary(), KoDb::kForWrite) != Tarn::eOk)
        return;
    const char16_t* name = fullContentsEntry(version);
    KoDbObjectId entry;
    if (dictionary->getAt(name, entry) != Tarn::eOk) {
        (void)dictionary->close();
        return;
    }
    // Held until the end, so that a failed allocation while the contents are joined loses nothing.
    resbufPointer held;
    {
        KoDbXrecord* record = nullptr;
        if (kodbOpenKoDbObject(record, entry, KoDb::kForWrite) == Tarn::eOk) {
            resbuf* chain = nullptr;
            (void)record->rbChain(&chain, mtext.database());
            held.reset(chain);
            (void)record->erase();
            (void)record->close();
        }
    }
    (void)dictionary->remove(name);
    const bool emptied = dictionary->numEntries() == 0;
    (void)dictionary->close();
    if (emptied)
        (void)mtext.releaseExtensionDictionary();
    std::u16string full;
    double checksum = 0.0;
    bool checked = false;
    KoDbObjectId field;
    for (const resbuf* item = held.get(); item; item = item->rbnext) {
        if (item->restype == kFullTextPiece && item->resval.rstring)
            full += item->resval.rstring;
        else if (item->restype == kFullChecksum) {
            checksum = item->resval.rreal;
            checked = true;
        } else if (item->restype == kFullField)
            (void)kodbGetObjectId(field, item->resval.rlname);
    }
    held.reset();
    const std::u16string& read = m.saveContents.empty() ? m.contents : m.saveContents;
    bool same = checked && sameFieldChecksum(writtenChecksum(read, version), checksum);
    if (!same && checked && version <= KoDb::kZsf2007)
        same = sameFieldChecksum(writtenChecksum(text::MTextStripper(read).plainText(), version), checksum);
    // The older form writes the characters beyond ASCII as escapes, and the checksum is of that form; the reading
    // resolved them again, so unchanged contents give the checksum back with their characters escaped.
    if (!same && checked && version <= KoDb::kZsf2007)
        same = sameFieldChecksum(writtenChecksum(escapedBeyondAscii(read), version), checksum);
    m.saveContents.clear();
    // Contents that another program changed stay as it left them.
    if (!same)
        return;
    // A field stays attached through the save: the contents are its text again.
    if (!field.isNull() && !field.isErased() && mtext.hasFields()) {
        (void)updateContentsFromField(mtext, false, false);
        return;
    }
    m.contents = std::move(full);
    (void)KoDbImpMText::cutToLimit(m.contents);
    m.markChanged(Change::kContents);
}

namespace {

// The columns section names the entities that a save made for the further columns.
void readColumnIds(KoDbMText& mtext)
{
    // Held until the end, so that a failed allocation while the ids are taken or the rest is set back loses
    // nothing.
    const resbufPointer held(mtext.xData(kApplication));
    resbuf* chain = held.get();
    if (!chain)
        return;
    for (const resbuf* item = chain->rbnext; item; item = item->rbnext) {
        if (!isMarker(item, kColumns.begin))
            continue;
        const resbuf* value = item->rbnext;
        if (value && value->restype == kodb::ztx::kXDataInteger16 && value->rbnext) {
            const resbuf* cursor = value->rbnext;
            if (applyMTextGroupCode(&mtext, cursor, value->resval.rint, nullptr))
                stripRoundTripXData(mtext, chain, kColumns.begin);
        }
        break;
    }
}

// A save split the columns into entities of their own: their text returns to the MText, which takes its whole
// width again, and they go.
void takeBackColumns(KoDbMText& mtext)
{
    KoDbImpMText& m = *mtext.mtextImp();
    KoDbMTextObjectContextData* data = m.currentData();
    readColumnIds(mtext);
    if (!data || data->columnType() == KoDbMText::kNoColumns) {
        m.savedColumnCount = 0;
        return;
    }
    const std::int32_t count = data->columnCount();
    const double total = data->columnWidth() * count + data->columnGutter() * (count - 1);
    const double before = data->definedWidth();
    // Columns that were given a type but never a count define no width: the text keeps its own.
    const bool counted = kodb::text::TextEditorColumns::valid_count(count);
    if (counted)
        (void)data->setDefinedWidth(total);
    if (counted && before != total) {
        KoGeVector3d x = data->direction();
        KoGeVector3d up = m.normal.crossProduct(x);
        if (!up.isZeroLength())
            up = up.normal();
        const std::int32_t a = data->attachment() >= 1 && data->attachment() <= 9 ? data->attachment() : 1;
        double factor = ((a - 1) % 3) / 2.0;
        // Text that flows top to bottom runs its width down the page.
        if (m.resolvedFlowDirection() == KoDbMText::kTtoB) {
            x = -up;
            factor = ((a - 1) / 3) / 2.0;
        }
        // Columns that run in reverse put the first column, whose place the entity took, at the end edge: that
        // edge stays, and the text grows back towards the start.
        if (data->columnFlowReversed())
            factor -= 1.0;
        (void)data->setLocation(data->location() + x * ((total - before) * factor));
    }
    m.markChanged(Change::kDefinedWidth | Change::kLocation);
    if (m.savedColumnIds.empty()) {
        m.savedColumnCount = 0;
        return;
    }
    // A text whose field gives it its contents joins the codes of the columns' fields, their children with them.
    TextFieldLink* link = textFieldLink();
    std::u16string combined;
    std::vector<KoDbField*> children;
    bool fromField = false;
    if (KoDbField* field = link && mtext.hasFields() ? link->open(mtext, false) : nullptr) {
        link->collectCode(field, combined, children);
        link->close(field);
        fromField = true;
    } else {
        combined = m.contents;
    }
    for (const KoDbObjectId id : m.savedColumnIds) {
        if (id.isNull())
            break;
        if (id.isErased())
            continue;
        KoDbMText* column = nullptr;
        if (kodbOpenKoDbObject(column, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        restoreMTextAfterSave(*column);
        if (KoDbField* own = link && column->hasFields() ? link->open(*column, false) : nullptr) {
            link->collectCode(own, combined, children);
            link->close(own);
            fromField = true;
        } else {
            combined += column->mtextImp()->contents;
        }
        (void)column->erase();
        (void)column->close();
    }
    if (fromField && link) {
        // The contents are the joined field's text, not its code.
        (void)link->setCollected(mtext, combined, children);
        (void)updateContentsFromField(mtext, false, false);
    } else {
        m.contents = std::move(combined);
    }
    (void)KoDbImpMText::cutToLimit(m.contents);
    m.markChanged(Change::kContents);
    m.savedColumnIds.clear();
    m.savedColumnCount = 0;
}

} // namespace

void restoreMTextAfterSave(KoDbMText& mtext)
{
    KoDbImpMText& m = *mtext.mtextImp();
    const bool wasReadOnly = !mtext.isWriteEnabled();
    if (wasReadOnly && mtext.upgradeOpen() != Tarn::eOk)
        return;
    m.saveContents.clear();
    restoreFullContents(m, KoDb::kZsf2010);
    (void)applyPendingColumnInfo(m);
    takeBackColumns(mtext);
    stripRoundTripXData(mtext, mtext.xData(kApplication), nullptr);
    if (wasReadOnly)
        (void)mtext.downgradeOpen();
}

} // namespace kodb
