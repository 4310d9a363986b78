// What drawings older than the native format lack of an MText, kept for them as sections of the entity's
// extended data of the application "TARN": the line spacing for release 14 and older, the background up to the
// 2000 format and the defined height up to the 2004 format. The save writes them (inside its own transaction,
// which it takes back afterwards), the read applies them and takes them out again.

#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/storage/container/format_versions.h>

#include "database/objects/xdata.h"
#include "text/entities/mtext_context_data_imp.h"
#include "text/entities/mtext_imp.h"

#include <string_view>
#include <vector>

using Change = kodb::text::TextLayoutCache::Change;

namespace {

constexpr const char16_t* kApplication = u"TARN";

struct Section
{
    const char16_t* begin;
    const char16_t* end;
};
constexpr Section kLineSpacing{u"MTEXTBEGIN", u"MTEXTEND"};
constexpr Section kBackground{u"TARN_MTEXT_BBRT", u"TARN_MTEXT_BERT"};
constexpr Section kDefinedHeight{u"TARN_MTEXT_DEFINED_HEIGHT_BEGIN", u"TARN_MTEXT_DEFINED_HEIGHT_END"};

bool isMarker(const resbuf* item, const char16_t* text)
{
    return item && item->restype == 1000 && item->resval.rstring && std::u16string_view(item->resval.rstring) == text;
}

resbuf* node(std::int32_t type)
{
    return koutNewRb(type);
}

resbuf* stringNode(const char16_t* text)
{
    resbuf* item = node(1000);
    if (item)
        (void)koutNewString(text, item->resval.rstring);
    return item;
}

// Appends a section: its markers around pairs of a 1070 code and its value.
void appendSection(resbuf*& tail, const Section& section, std::vector<resbuf*> values)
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
    resbuf* head = node(1070);
    head->resval.rint = code;
    head->rbnext = value;
    return head;
}

resbuf* shortValue(std::int16_t value)
{
    resbuf* item = node(1070);
    item->resval.rint = value;
    return item;
}

resbuf* realValue(double value)
{
    resbuf* item = node(1040);
    item->resval.rreal = value;
    return item;
}

resbuf* longValue(std::int32_t value)
{
    resbuf* item = node(1071);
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

} // namespace

// The MText itself stays: only its extended data take what the target format lacks.
KoDbObject* KoDbMText::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* standIn = KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
    if (version >= KoDb::kZsf2010 || !database())
        return standIn;
    KoDbImpMText& m = *mtextImp();
    if (!kodb::registerApplication(database(), kApplication))
        return standIn;
    resbuf* chain = xData(kApplication);
    if (!chain) {
        chain = node(1001);
        (void)koutNewString(kApplication, chain->resval.rstring);
    }
    stripSections(chain, {kLineSpacing, kBackground, kDefinedHeight});
    resbuf* tail = chain;
    while (tail->rbnext)
        tail = tail->rbnext;
    if (version <= KoDb::kZsf2004) {
        appendSection(tail, kLineSpacing,
                      {codeAnd(73, shortValue(static_cast<std::int16_t>(m.lineSpacingStyle))),
                       codeAnd(44, realValue(m.lineSpacingFactor)), codeAnd(74, shortValue(0))});
        const std::uint32_t bits = m.textFlags & (KoDbImpMText::kBackgroundFill | KoDbImpMText::kUseBackgroundColor);
        if ((bits & KoDbImpMText::kBackgroundFill) != 0) {
            const MTextBackground fill = m.background ? *m.background : MTextBackground();
            appendSection(tail, kBackground,
                          {codeAnd(91, longValue(static_cast<std::int32_t>(bits))),
                           codeAnd(46, realValue(fill.scaleFactor)),
                           codeAnd(64, longValue(static_cast<std::int32_t>(fill.fillColor.color()))),
                           codeAnd(65, stringNode(fill.fillColor.colorName() ? fill.fillColor.colorName() : u"")),
                           codeAnd(66, stringNode(fill.fillColor.bookName() ? fill.fillColor.bookName() : u"")),
                           codeAnd(442, longValue(static_cast<std::int32_t>(fill.transparency.serializeOut())))});
        } else if (bits != 0) {
            appendSection(tail, kBackground, {codeAnd(91, longValue(static_cast<std::int32_t>(bits)))});
        }
    }
    if (version <= KoDb::kZsf2007)
        if (const KoDbMTextObjectContextData* data = m.currentData(); data && data->definedHeight() != 0.0)
            appendSection(tail, kDefinedHeight, {codeAnd(46, realValue(data->definedHeight()))});
    (void)setXData(chain);
    (void)koutRelRb(chain);
    return standIn;
}

namespace kodb {

// Applies the sections that a file of this version carries and takes them out of the extended data.
void restoreMTextRoundTrip(KoDbImpMText& m, std::int32_t version)
{
    KoDbMText* mtext = m.mtext();
    resbuf* chain = mtext->xData(kApplication);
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
            if (item->restype != 1070 || !item->rbnext)
                continue;
            const std::int16_t code = item->resval.rint;
            const resbuf* value = item->rbnext;
            item = value;
            if (background) {
                if (code == 91) {
                    m.textFlags |= static_cast<std::uint32_t>(value->resval.rlong) &
                                   (KoDbImpMText::kBackgroundFill | KoDbImpMText::kUseBackgroundColor);
                    if ((m.textFlags & KoDbImpMText::kBackgroundFill) != 0 && !m.background)
                        m.background = std::make_unique<MTextBackground>();
                } else if (m.background && code == 46) {
                    m.background->scaleFactor = value->resval.rreal;
                } else if (m.background && code == 64) {
                    (void)m.background->fillColor.setColor(static_cast<std::uint32_t>(value->resval.rlong));
                } else if (m.background && (code == 65 || code == 66) && value->restype == 1000) {
                    // An empty name is no name: the section goes on, so that what follows is kept.
                    const char16_t* name = value->resval.rstring;
                    if (name && *name) {
                        KoCmColor& color = m.background->fillColor;
                        const std::u16string colorName =
                            code == 65 ? name : (color.colorName() ? color.colorName() : u"");
                        if (code == 65)
                            (void)color.setNames(name);
                        else if (!colorName.empty())
                            (void)color.setNames(colorName.c_str(), name);
                    }
                } else if (m.background && code == 442) {
                    m.background->transparency.serializeIn(static_cast<std::uint32_t>(value->resval.rlong));
                }
                continue;
            }
            if (height && code == 46)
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
    (void)koutRelRb(chain);
    m.markChanged(Change::kEverything);
}

} // namespace kodb
