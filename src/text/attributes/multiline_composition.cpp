// Multi-line attributes in drawing files. A file keeps a multi-line attribute or definition as single-line ones,
// one per laid-out line of its MText: the first line stays with the object itself (the primary), the others
// become secondaries beside it. The record "TARN_MLATT" in the primary's extension dictionary keeps the MText
// and the secondaries' ids, so that reading puts the object back together; lines that another program changed
// in the meantime are joined into the MText instead.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/text/entities/attachment_modes.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "database/entities/exploded_pieces.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "text/attributes/attribute_imp.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_field_link.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char16_t* kRepresentationTag = u"KoDbBlockRepETag";

constexpr const char16_t* kRecordKey = u"TARN_MLATT";

// The groups of the record, before the embedded text's own: three 16-bit values, the ids of the secondaries, a
// point that is skipped when present, the scale and the tag.
enum RecordGroup : std::int16_t {
    kRecordTag = 2,
    kRecordPoint = 10,
    kRecordScale = 40,
    kRecordValue = 70,
    kRecordSecondary = 340,
};

// The tag of the n-th line: the primary's tag with "_%03d", a percent sign of the tag kept as it is.
std::u16string numberedTag(const std::u16string& tag, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "_%03d", number);
    std::u16string made = tag;
    for (const char* c = digits; *c; ++c)
        made.push_back(static_cast<char16_t>(*c));
    return made;
}

// Lays a multi-line value out into one single-line text a laid-out line, in reading order. With the MText's field
// carried, each line also gets the share of the field's code that falls on it, laid out as the field shows: a field
// that a line's end cuts stays whole on the line where it starts.
class MATTRDecomposer
{
public:
    struct Line
    {
        std::unique_ptr<KoDbText> text;
        /// The line's share of the field's code; empty when the line shows no field.
        std::u16string fieldCode;
    };

    MATTRDecomposer(const KoDbMText& mtext, bool fieldsOff) : mMText(mtext), mFieldsOff(fieldsOff) {}

    std::vector<Line> run() const
    {
        std::vector<Line> lines;
        const kodb::text::TextLayout* laid = mMText.mtextImp()->layout();
        if (!laid)
            return lines;
        if (const std::unique_ptr<kodb::text::TextLayout> code = mFieldsOff ? nullptr : kodb::fieldCodeLayout(mMText))
            return runOverReferences(*code, *laid);
        const std::vector<kodb::text::TextFragment> fragments = laid->fragments();
        const std::vector<std::u16string> texts = lineTexts(*laid, fragments);
        for (std::int32_t i = 0; i < laid->lineCount(); ++i)
            if (std::unique_ptr<KoDbText> text = startLine(*laid, i, fragments, texts[static_cast<std::size_t>(i)]))
                lines.push_back(Line{std::move(text), {}});
        return lines;
    }

private:
    // The text of one laid-out line, placed at its base line in the look of its first run; null for a line that
    // shows nothing.
    std::unique_ptr<KoDbText> startLine(const kodb::text::TextLayout& laid, std::int32_t index,
                                        const std::vector<kodb::text::TextFragment>& fragments,
                                        const std::u16string& shown) const
    {
        const kodb::text::LaidOutLine& line = laid.line(index);
        const kodb::text::TextFragment* first = firstRunOn(line, fragments);
        if (!first || shown.empty())
            return nullptr;
        auto text = std::make_unique<KoDbText>();
        (void)text->setNormal(first->normal);
        (void)text->setTextStyle(first->textStyle.isNull() ? mMText.textStyle() : first->textStyle);
        // The line is on the MText's layer, in the colour its first run is drawn in.
        (void)text->setLayer(mMText.layerId());
        (void)text->setColor(first->color);
        (void)text->setPosition(line.baseline);
        (void)text->setTextString(shown.c_str());
        (void)text->setHeight(first->height > 0.0 ? first->height : 0.2);
        (void)text->setWidthFactor(first->widthFactor > 0.0 ? first->widthFactor : 1.0);
        (void)text->setOblique(first->obliqueAngle);
        const KoGeVector3d inPlane = KoGeMatrix3d::worldToPlane(first->normal) * first->direction;
        (void)text->setRotation(std::atan2(inPlane.y, inPlane.x));
        return text;
    }

    // With the field carried, the lines come from the field's code laid out as the text shows it, and the lines
    // of the text itself serve as references. A field that a line's end cuts stays whole on the line where it
    // starts: the lines it goes on over add nothing, and what follows it there joins that line when a reference
    // line shows it after its start. Each line stands where the next reference line that it starts with stands.
    std::vector<Line> runOverReferences(const kodb::text::TextLayout& code, const kodb::text::TextLayout& shown) const
    {
        const std::vector<kodb::text::TextFragment> fragments = code.fragments();
        const std::vector<std::u16string> texts = lineTexts(code, fragments);
        std::vector<std::u16string> shares;
        for (std::int32_t i = 0; i < code.lineCount(); ++i)
            shares.push_back(code.lineContents(i));
        const std::vector<std::u16string> references = lineTexts(shown, shown.fragments());
        std::vector<Line> lines;
        std::vector<std::u16string> displayed;
        std::u16string openField; // the field code that the line before ends with, when it does
        for (std::int32_t i = 0; i < code.lineCount(); ++i) {
            std::u16string share = shares[static_cast<std::size_t>(i)];
            std::u16string text = texts[static_cast<std::size_t>(i)];
            if (text.empty())
                continue;
            bool goesOn = false;
            if (!lines.empty() && !openField.empty()) {
                const std::size_t at = share.find(openField);
                if (at != std::u16string::npos && shownCharacters(share.substr(0, at)).empty()) {
                    // The field of the line before goes on here: its code is already there.
                    share.erase(0, at + openField.size());
                    const std::u16string rest = shownCharacters(share);
                    text = text.size() >= rest.size() && text.compare(text.size() - rest.size(), rest.size(), rest) == 0
                               ? text.substr(text.size() - rest.size())
                               : rest;
                    goesOn = true;
                }
            }
            const std::u16string plain = shownCharacters(share);
            if (goesOn && plain.empty() && !kodb::holdsFieldCode(share)) {
                displayed.back() += texts[static_cast<std::size_t>(i)];
                (void)lines.back().text->setTextString(displayed.back().c_str());
                continue;
            }
            const bool follows = goesOn && !startsWithField(share) && !plain.empty() &&
                                 std::any_of(references.begin(), references.end(), [&](const std::u16string& r) {
                                     const std::size_t at = r.find(plain);
                                     return at != std::u16string::npos && at > 0;
                                 });
            if (follows) {
                displayed.back() += texts[static_cast<std::size_t>(i)];
                (void)lines.back().text->setTextString(displayed.back().c_str());
                lines.back().fieldCode += share;
                openField = lastField(share);
                continue;
            }
            std::unique_ptr<KoDbText> made = startLine(code, i, fragments, text);
            if (!made)
                continue;
            lines.push_back(Line{std::move(made), share});
            displayed.push_back(text);
            openField = lastField(share);
        }
        std::int32_t reference = -1;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            for (std::int32_t j = reference + 1; j < shown.lineCount(); ++j) {
                const std::u16string& r = references[static_cast<std::size_t>(j)];
                if (!r.empty() && displayed[k].compare(0, r.size(), r) == 0) {
                    reference = j;
                    (void)lines[k].text->setPosition(shown.line(j).baseline);
                    break;
                }
            }
            if (!kodb::holdsFieldCode(lines[k].fieldCode))
                lines[k].fieldCode.clear();
        }
        return lines;
    }

    // The field code that a piece ends with, nothing shown after it; empty when it ends otherwise.
    static std::u16string lastField(const std::u16string& share)
    {
        const std::size_t end = share.rfind(u">%");
        if (end == std::u16string::npos || !shownCharacters(share.substr(end + 2)).empty())
            return {};
        // Back to the marker that opens it, nested codes counted.
        int depth = 0;
        for (std::size_t at = end + 1; at-- > 0;) {
            if (at + 1 < share.size() && share.compare(at, 2, u">%") == 0)
                ++depth;
            else if (share.compare(at, 2, u"%<") == 0 && --depth == 0)
                return share.substr(at, end + 2 - at);
        }
        return {};
    }

    // The characters a piece of contents shows outside field codes: groups and format codes left out.
    static std::u16string shownCharacters(const std::u16string& contents)
    {
        std::u16string shown;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const char16_t c = contents[i];
            if (c == u'{' || c == u'}')
                continue;
            if (c == u'%' && contents.compare(i, 2, u"%<") == 0) {
                // A field code, nested ones with it.
                int depth = 0;
                for (; i < contents.size(); ++i) {
                    if (contents.compare(i, 2, u"%<") == 0)
                        ++depth, ++i;
                    else if (contents.compare(i, 2, u">%") == 0 && --depth == 0) {
                        ++i;
                        break;
                    }
                }
                continue;
            }
            if (c == u'\\' && i + 1 < contents.size()) {
                const char16_t code = contents[i + 1];
                if (code == u'\\' || code == u'{' || code == u'}') {
                    shown += code;
                    ++i;
                } else if (code == u'P' || code == u'~') {
                    shown += u' ';
                    ++i;
                } else if (std::u16string_view(u"LlOoKk").find(code) != std::u16string_view::npos) {
                    ++i;
                } else {
                    const std::size_t end = contents.find(u';', i);
                    i = end == std::u16string::npos ? contents.size() : end;
                }
                continue;
            }
            shown += c;
        }
        return shown;
    }

    // Whether the first thing a piece shows is a field.
    static bool startsWithField(const std::u16string& share)
    {
        std::size_t at = share.find(u"%<");
        return at != std::u16string::npos && shownCharacters(share.substr(0, at)).empty();
    }

    // The first run of the line itself (not of a stack on it): the one on the line's base line.
    static const kodb::text::TextFragment* firstRunOn(const kodb::text::LaidOutLine& line,
                                                      const std::vector<kodb::text::TextFragment>& fragments)
    {
        const kodb::text::TextFragment* found = nullptr;
        for (const kodb::text::TextFragment& f : fragments) {
            const KoGeVector3d up = f.normal.crossProduct(f.direction);
            const double across = (f.position - line.baseline).dotProduct(up.isZeroLength() ? up : up.normal());
            if (f.stackPart != 0 || std::fabs(across) > 1e-9 * std::max(1.0, f.height))
                continue;
            const double along = (f.position - line.baseline).dotProduct(f.direction);
            if (!found || along < (found->position - line.baseline).dotProduct(found->direction))
                found = &f;
        }
        // A line of nothing but a stack takes its look from the stack's first part.
        for (const kodb::text::TextFragment& f : fragments)
            if (!found && f.stackPart != 0 && onLine(f, line))
                found = &f;
        return found;
    }

    // The band across a line that its runs and stacks stand in.
    static bool onLine(const kodb::text::TextFragment& f, const kodb::text::LaidOutLine& line)
    {
        const KoGeVector3d up = f.normal.crossProduct(f.direction);
        const double across = (f.position - line.baseline).dotProduct(up.isZeroLength() ? up : up.normal());
        const double tolerance = 1e-9 * std::max(1.0, f.height);
        if (f.stackPart == 0)
            return std::fabs(across) <= tolerance;
        return across >= -line.descent - f.height - tolerance && across <= line.ascent + tolerance;
    }

    // Each laid-out line as single-line text: its runs in order, special characters in percent codes, the parts
    // of a stack one after the other. An underline or overline that changes between runs is switched in the
    // text's own codes, the overline before the underline, so that a stack part that is both shows both.
    static std::vector<std::u16string> lineTexts(const kodb::text::TextLayout& laid,
                                                 const std::vector<kodb::text::TextFragment>& fragments)
    {
        std::vector<std::u16string> texts(static_cast<std::size_t>(laid.lineCount()));
        std::vector<std::pair<bool, bool>> lines(texts.size(), {false, false}); // overline, underline in force
        std::int32_t at = 0;
        for (const kodb::text::TextFragment& f : fragments) {
            // The runs come line by line; a run that is not on the present line is on one of the later ones.
            std::int32_t line = at;
            while (line < laid.lineCount() && !onLine(f, laid.line(line)))
                ++line;
            if (line == laid.lineCount())
                continue;
            at = line;
            std::u16string& text = texts[static_cast<std::size_t>(line)];
            auto& [over, under] = lines[static_cast<std::size_t>(line)];
            if (f.overlined != over)
                text += u"%%O";
            if (f.underlined != under)
                text += u"%%U";
            over = f.overlined;
            under = f.underlined;
            text += f.text;
        }
        return texts;
    }

    const KoDbMText& mMText;
    bool mFieldsOff;
};

// The single-line texts that the MText lays out into, in reading order; unless fields are off, each line that shows
// the MText's field with its share of the field's code.
std::vector<MATTRDecomposer::Line> decomposeMTextIntoLines(const KoDbMText& mtext, bool fieldsOff)
{
    return MATTRDecomposer(mtext, fieldsOff).run();
}

// A line that shows the MText's field gets a field of its own with its share of the code; a definition's is
// marked as a definition's.
void carryLineField(const KoDbImpAttribute& a, const MATTRDecomposer::Line& line, KoDbText& made)
{
    kodb::TextFieldLink* link = kodb::textFieldLink();
    if (line.fieldCode.empty() || !link || !a.mtext)
        return;
    KoDbField* field = link->open(*a.mtext, false);
    if (!field)
        return;
    (void)link->setShare(field, made, line.fieldCode, false);
    link->close(field);
    if (!a.isDefinition())
        return;
    if (KoDbField* own = link->open(made, true)) {
        const std::int32_t one = 1;
        (void)link->setIntData(own, u"KOFD_FIELDTEXT_ATTDEF", &one);
        link->close(own);
    }
}

// The line's placement and characters pass to a single-line object.
void copyTextProperties(KoDbText& target, const KoDbText& line)
{
    (void)target.setNormal(line.normal());
    (void)target.setTextStyle(line.textStyle());
    (void)target.setHeight(line.height());
    (void)target.setWidthFactor(line.widthFactor());
    (void)target.setOblique(line.oblique());
    (void)target.setRotation(line.rotation());
    (void)target.setHorizontalMode(line.horizontalMode());
    (void)target.setVerticalMode(line.verticalMode());
    (void)target.setPosition(line.position());
    (void)target.setAlignmentPoint(line.alignmentPoint());
    (void)target.setTextString(line.textStringConst());
}

// A line of a definition in a dynamic block's representation keeps the tag that names its element there.
void carryRepresentationTag(const KoDbImpAttribute& primary, KoDbText& secondary)
{
    // The lines of an attribute take the tag too when its reference is one of a dynamic block.
    if (!primary.isDefinition()) {
        KoDbObjectPointer<KoDbBlockReference> reference(primary.text()->ownerId(), KoDb::kForRead);
        if (reference.status() != Tarn::eOk)
            return;
        KoDbObjectPointer<KoDbBlockTableRecord> block(kodbiDynamicBlockOf(reference.object()), KoDb::kForRead);
        if (block.status() != Tarn::eOk || !kodbiIsDynamicBlockDefinition(block.object()))
            return;
    }
    if (resbuf* tag = primary.text()->xData(kRepresentationTag)) {
        // Held from here on, so that a failed allocation while it is set loses nothing.
        const resbufPointer held(tag);
        (void)secondary.setXData(tag);
    }
}

KoDbText* newSecondary(const KoDbImpAttribute& primary)
{
    if (primary.isDefinition()) {
        auto* made = new KoDbAttributeDefinition;
        made->definitionImp()->kind = KoDbImpAttribute::kSecondaryAttributeDefinition;
        return made;
    }
    auto* made = new KoDbAttribute;
    made->attributeImp()->kind = KoDbImpAttribute::kSecondaryAttribute;
    made->attributeImp()->lockPosition = true;
    return made;
}

// Appends a secondary beside the primary: to the reference that owns an attribute, the block of a definition.
Tarn::ErrorStatus appendSecondary(const KoDbImpAttribute& primary, KoDbText* secondary, KoDbObjectId& id)
{
    const KoDbObjectId owner = primary.text()->ownerId();
    if (primary.isDefinition()) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(owner, KoDb::kForWrite);
        if (block.status() != Tarn::eOk)
            return block.status();
        return block->appendKoDbEntity(id, secondary);
    }
    KoDbObjectPointer<KoDbBlockReference> reference(owner, KoDb::kForWrite);
    if (reference.status() != Tarn::eOk)
        return reference.status();
    return reference->appendAttribute(id, KoDbAttribute::cast(secondary));
}

// The ratio of the default annotation scale of an annotative object; 1 for any other and when there is none.
double defaultScaleOf(const KoDbImpAttribute& a)
{
    KoDbText* self = a.text();
    if (!a.isAnnotative())
        return 1.0;
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(self);
    const auto* data = KoDbAnnotScaleObjectContextData::cast(
        contexts ? contexts->getDefaultContextData(self, u"KODB_ANNOTATIONSCALES", false) : nullptr);
    double scale = 1.0;
    if (!data || data->getScale(scale) != Tarn::eOk || !(scale > 0.0))
        return 1.0;
    return scale;
}

// The record: kind, lock, the secondaries, the scale, the tag, then the MText's own groups. The MText's height is
// written divided by the scale, which the reader multiplies it by again.
Tarn::ErrorStatus writeMLattRecord(KoDbImpAttribute& a, const std::vector<KoDbObjectId>& secondaries,
                                   const std::u16string& tag)
{
    KoDbText* self = a.text();
    if (self->extensionDictionary().isNull() && self->createExtensionDictionary() != Tarn::eOk)
        return Tarn::eOutOfMemory;
    resbufPointer chain(koutBuildList(kRecordValue, static_cast<int>(a.kind), kRecordValue, a.reallyLocked ? 1 : 0,
                                      kRecordValue, static_cast<int>(secondaries.size()), 0));
    if (!chain.get())
        return Tarn::eOutOfMemory;
    resbuf* last = chain.get();
    while (last->rbnext)
        last = last->rbnext;
    for (const KoDbObjectId id : secondaries) {
        resbuf* item = koutNewRb(kRecordSecondary);
        if (!item)
            return Tarn::eOutOfMemory;
        item->resval.rlname[0] = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(id.stub()));
        last->rbnext = item;
        last = item;
    }
    const double scale = a.mtext ? defaultScaleOf(a) : 1.0;
    resbuf* tail = koutBuildList(kRecordScale, scale, kRecordTag, tag.c_str(), 0);
    if (!tail)
        return Tarn::eOutOfMemory;
    last->rbnext = tail;
    while (last->rbnext)
        last = last->rbnext;
    BagOutFiler out;
    // An annotative MText writes its height at its default scale by itself; one that is not stands at scale 1.
    const bool rescale = scale != 1.0 && !kodbAnnotative(a.mtext.get());
    const double height = a.mtext->textHeight();
    if (rescale)
        (void)a.mtext->setTextHeight(height / scale);
    const Tarn::ErrorStatus written = a.mtext->ztxOutFields(&out);
    if (rescale)
        (void)a.mtext->setTextHeight(height);
    if (written != Tarn::eOk)
        return written;
    resbuf* groups = out.getResBufChain();
    // The list's own name comes first; the MText's groups follow it.
    if (groups) {
        last->rbnext = groups->rbnext;
        groups->rbnext = nullptr;
        (void)koutRelRb(groups);
    }
    KoDbObjectPointer<KoDbDictionary> dictionary(self->extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    auto* record = new KoDbXrecord;
    const Tarn::ErrorStatus set = record->setFromRbChain(*chain.get(), self->database());
    KoDbObjectId recordId;
    if (set != Tarn::eOk || dictionary->setAt(kRecordKey, record, recordId) != Tarn::eOk) {
        delete record;
        return set != Tarn::eOk ? set : Tarn::eOutOfMemory;
    }
    return record->close();
}

// The record read back: the MText rebuilt, the secondaries and the tag. False when there is no usable record.
struct StoredRecord
{
    std::int32_t kind = KoDbImpAttribute::kSingleLine;
    bool reallyLocked = false;
    std::vector<KoDbObjectId> secondaries;
    std::u16string tag;
    double scale = 1.0;
    std::unique_ptr<KoDbMText> mtext;
    KoDbObjectId recordId;
};

bool readMLattRecord(const KoDbImpAttribute& a, StoredRecord& stored)
{
    KoDbText* self = a.text();
    if (self->extensionDictionary().isNull())
        return false;
    KoDbObjectPointer<KoDbDictionary> dictionary(self->extensionDictionary(), KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk || dictionary->getAt(kRecordKey, stored.recordId) != Tarn::eOk)
        return false;
    KoDbObjectPointer<KoDbXrecord> record(stored.recordId, KoDb::kForRead);
    resbuf* raw = nullptr;
    if (record.status() != Tarn::eOk || record->rbChain(&raw, self->database()) != Tarn::eOk || !raw)
        return false;
    resbufPointer chain(raw);
    const resbuf* item = chain.get();
    const auto take = [&](std::int16_t code) {
        const resbuf* here = item && item->restype == code ? item : nullptr;
        if (here)
            item = item->rbnext;
        return here;
    };
    const resbuf* kind = take(kRecordValue);
    const resbuf* locked = take(kRecordValue);
    const resbuf* count = take(kRecordValue);
    if (!kind || !locked || !count ||
        (kind->resval.rint != KoDbImpAttribute::kMTextAttribute &&
         kind->resval.rint != KoDbImpAttribute::kMTextAttributeDefinition))
        return false;
    for (int i = 0; i < count->resval.rint; ++i) {
        const resbuf* id = take(kRecordSecondary);
        if (!id)
            return false;
        const KoDbObjectId secondary = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(id->resval.rlname[0]));
        if (!secondary.isValid())
            return false;
        stored.secondaries.push_back(secondary);
    }
    (void)take(kRecordPoint);
    const resbuf* scale = take(kRecordScale);
    const resbuf* tag = take(kRecordTag);
    if (!scale || !tag)
        return false;
    stored.kind = kind->resval.rint;
    stored.reallyLocked = locked->resval.rint == 1;
    stored.tag = tag->resval.rstring ? tag->resval.rstring : u"";
    stored.scale = scale->resval.rreal;
    auto mtext = std::make_unique<KoDbMText>();
    (void)mtext->setPropertiesFrom(self, true);
    BagInFiler in(item, self->database());
    in.haltAtClassBoundries(true);
    const Tarn::ErrorStatus read = mtext->ztxInFields(&in);
    if (read != Tarn::eOk && read != Tarn::eEndOfFile)
        return false;
    stored.mtext = std::move(mtext);
    return true;
}

// The lines as they stand now, joined by paragraph breaks, are the MText's contents.
void mergeSecondaryAttributes(KoDbMText& mtext, const std::vector<std::u16string>& texts)
{
    std::u16string joined;
    for (std::size_t i = 0; i < texts.size(); ++i)
        joined += (i ? u"\\P" : u"") + texts[i];
    (void)mtext.setContents(joined.c_str());
}

enum class Joined { kNoFields, kJoined, kFailed };

// Lines that another program changed are joined with their fields: the object's "TEXT" field takes the codes of
// the lines' fields (their children with them) and the texts of the others, one paragraph a line. kNoFields,
// changing nothing, when no line has a field.
Joined joinLineFields(KoDbImpAttribute& a, const std::vector<KoDbObjectId>& secondaries,
                      const std::vector<std::u16string>& texts)
{
    kodb::TextFieldLink* link = kodb::textFieldLink();
    KoDbText* self = a.text();
    if (!link)
        return Joined::kNoFields;
    const auto hasTextField = [](const KoDbText& text) {
        KoDbObjectId field;
        return text.hasFields() && text.getField(u"TEXT", field) == Tarn::eOk;
    };
    bool anyField = hasTextField(*self);
    for (std::size_t i = 0; !anyField && i < secondaries.size(); ++i) {
        KoDbObjectPointer<KoDbText> secondary(secondaries[i], KoDb::kForRead);
        anyField = secondary.status() == Tarn::eOk && hasTextField(*secondary.object());
    }
    if (!anyField)
        return Joined::kNoFields;
    std::u16string content;
    std::vector<KoDbField*> children;
    const auto take = [&](KoDbText& text, const std::u16string& shown) {
        KoDbField* field = text.hasFields() ? link->open(text, false) : nullptr;
        if (!field) {
            content += shown;
            return false;
        }
        link->collectCode(field, content, children);
        link->close(field);
        return true;
    };
    kodb::attributes::restoreKeptField(a, true);
    (void)take(*self, texts.front());
    for (std::size_t i = 0; i < secondaries.size(); ++i) {
        content += u"\\P";
        KoDbObjectPointer<KoDbText> secondary(secondaries[i], KoDb::kForWrite);
        const std::u16string& shown = i + 1 < texts.size() ? texts[i + 1] : std::u16string();
        if (secondary.status() != Tarn::eOk) {
            content += shown;
            continue;
        }
        if (take(*secondary.object(), shown))
            (void)secondary->removeField(u"TEXT");
    }
    if (link->setCollected(*self, content, children) != Tarn::eOk)
        return Joined::kFailed;
    if (a.isDefinition()) {
        if (KoDbField* own = link->open(*self, true)) {
            const std::int32_t one = 1;
            (void)link->setIntData(own, u"KOFD_FIELDTEXT_ATTDEF", &one);
            link->close(own);
        }
    }
    return Joined::kJoined;
}

// After a join that failed, the lines stay what they are: single-line objects of their own, unlocked unless the
// multi-line object was locked itself.
void releaseSecondaryAttributes(const std::vector<KoDbObjectId>& secondaries, bool reallyLocked)
{
    for (const KoDbObjectId id : secondaries) {
        KoDbObjectPointer<KoDbText> secondary(id, KoDb::kForWrite);
        KoDbImpAttribute* line =
            secondary.status() == Tarn::eOk ? kodb::attributes::implementationOf(secondary.object()) : nullptr;
        if (!line)
            continue;
        line->dropMText();
        if (!reallyLocked)
            line->lockPosition = false;
        kodb::attributes::eraseMlattEntry(*secondary.object());
    }
}

void eraseRecord(const StoredRecord& stored)
{
    KoDbObjectPointer<KoDbXrecord> record(stored.recordId, KoDb::kForWrite);
    if (record.status() == Tarn::eOk)
        (void)record->erase();
}

// Makes the default annotation scale of an annotative object the current one while its lines are laid out, so that
// they stand as the object does at that scale.
class DefaultScaleSwitch
{
public:
    /// `reading`: the object is put back together, always at its default scale.
    explicit DefaultScaleSwitch(const KoDbImpAttribute& a, bool reading = false)
    {
        KoDbText* self = a.text();
        // Attributes and constant definitions are decomposed per scale when the host keeps the representations,
        // each at its own scale: those stay as they are.
        const bool perScale = !reading && getPrefsVariable()->keepAnnotationRepresentations != 0 &&
                              (!a.isDefinition() || a.hasFlag(KoDbImpAttribute::kConstant));
        if (!a.isAnnotative() || perScale || !self->database())
            return;
        const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(self);
        KoDbObjectContextManager* manager = self->database()->objectContextManager();
        mCollection = manager ? manager->contextCollection(kScales) : nullptr;
        const KoDbObjectContextData* data = contexts ? contexts->getDefaultContextData(self, kScales, false) : nullptr;
        mScale.reset(data ? data->context() : nullptr);
        mLocked = mCollection && mScale && mCollection->lockContext(mScale.get()) == Tarn::eOk;
    }
    ~DefaultScaleSwitch()
    {
        if (mLocked)
            (void)mCollection->unlockContext();
    }
    DefaultScaleSwitch(const DefaultScaleSwitch&) = delete;
    DefaultScaleSwitch& operator=(const DefaultScaleSwitch&) = delete;

private:
    static constexpr const char16_t* kScales = u"KODB_ANNOTATIONSCALES";
    KoDbObjectContextCollection* mCollection = nullptr;
    std::unique_ptr<KoDbObjectContext> mScale;
    bool mLocked = false;
};

} // namespace

namespace kodb::attributes {

void eraseMlattEntry(const KoDbObject& object)
{
    const KoDbObjectId dictionaryId = object.extensionDictionary();
    if (dictionaryId.isNull())
        return;
    KoDbObjectId entry;
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk || dictionary->getAt(kRecordKey, entry) != Tarn::eOk)
            return;
    }
    KoDbObjectPointer<KoDbObject> record(entry, KoDb::kForWrite);
    if (record.status() == Tarn::eOk)
        (void)record->erase();
}

namespace {

// The primary keeps the first line under the tag numbered 1; the other lines go beside it, numbered on, and their
// ids are collected. The MText stays; the object is left as its first line shows.
Tarn::ErrorStatus decomposeMTextAttribute(KoDbImpAttribute& a, const std::u16string& tag,
                                          std::vector<KoDbObjectId>& secondaries)
{
    KoDbText* self = a.text();
    // The MText's field is the object's: the lines show its text, and the object keeps it for the reader.
    (void)kodb::attributes::copyFieldToMText(a, u"TEXT", true);
    std::vector<MATTRDecomposer::Line> lines = decomposeMTextIntoLines(*a.mtext, false);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        KoDbText* secondary = newSecondary(a);
        (void)secondary->setPropertiesFrom(self, true);
        copyTextProperties(*secondary, *lines[i].text);
        carryLineField(a, lines[i], *secondary);
        kodb::attributes::implementationOf(secondary)->storeTag(numberedTag(tag, static_cast<int>(i + 1)).c_str());
        carryRepresentationTag(a, *secondary);
        KoDbObjectId id;
        const Tarn::ErrorStatus status = appendSecondary(a, secondary, id);
        if (status != Tarn::eOk) {
            delete secondary;
            return status;
        }
        (void)secondary->close();
        secondaries.push_back(id);
    }
    std::unique_ptr<KoDbMText> mtext = std::move(a.mtext);
    kodb::attributes::keepFieldForFile(a);
    if (lines.empty()) {
        a.string.clear();
    } else {
        a.kind = KoDbImpAttribute::kSingleLine;
        copyTextProperties(*self, *lines.front().text);
        a.mtext = std::move(mtext);
        carryLineField(a, lines.front(), *self);
        mtext = std::move(a.mtext);
        a.storeTag(numberedTag(tag, 1).c_str());
    }
    a.mtext = std::move(mtext);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus decomposeForOlderFormat(KoDbImpAttribute& a)
{
    KoDbText* self = a.text();
    if (!a.isMultiline())
        return Tarn::eInvalidInput;
    if (!self->database())
        return Tarn::eNoDatabase;
    if (!a.mtext || !a.tag)
        return Tarn::eInvalidInput;
    const bool wasReadOnly = !self->isWriteEnabled();
    if (wasReadOnly && self->upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    self->assertWriteEnabled();
    const DefaultScaleSwitch scale(a);
    const std::u16string tag = *a.tag;
    std::vector<KoDbObjectId> secondaries;
    Tarn::ErrorStatus status = decomposeMTextAttribute(a, tag, secondaries);
    if (status == Tarn::eOk) {
        a.kind = a.isDefinition() ? KoDbImpAttribute::kMTextAttributeDefinition : KoDbImpAttribute::kMTextAttribute;
        status = writeMLattRecord(a, secondaries, tag);
        a.dropMText();
    }
    if (wasReadOnly)
        (void)self->downgradeOpen();
    return status;
}

namespace {

// Whether a line laid out from the stored MText holds what the object that kept it in the file holds now: with a
// field on either, both must have one and their codes agree; without, the texts they show must.
bool sameLineContent(const MATTRDecomposer::Line& line, const KoDbText& kept, const std::u16string& shown)
{
    kodb::TextFieldLink* link = kodb::textFieldLink();
    KoDbField* field = link && kept.hasFields() ? link->open(kept, false) : nullptr;
    if (!field) {
        const char16_t* laid = line.text->textStringConst();
        return line.fieldCode.empty() && std::u16string(laid ? laid : u"") == shown;
    }
    std::u16string code;
    const bool read = link->text(field, kodb::field_text::kWithMarkers, code);
    link->close(field);
    return read && !line.fieldCode.empty() &&
           kodb::fieldTextChecksum(code, true, 0) == kodb::fieldTextChecksum(line.fieldCode, true, 0);
}

} // namespace

// Unchanged lines give the stored MText back; lines that changed are joined into it instead.
Tarn::ErrorStatus recomposeMTextAttribute(KoDbImpAttribute& a)
{
    KoDbText* self = a.text();
    if (a.isMultiline())
        return Tarn::eOk;
    // The lines were laid out at the object's default scale: they are compared and placed at that scale again.
    const DefaultScaleSwitch scale(a, true);
    StoredRecord stored;
    if (!readMLattRecord(a, stored))
        return Tarn::eOk;
    const bool wasReadOnly = !self->isWriteEnabled();
    if (wasReadOnly && self->upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    self->assertWriteEnabled();
    std::vector<std::u16string> texts{kodb::displayedText(a)};
    for (const KoDbObjectId id : stored.secondaries) {
        KoDbObjectPointer<KoDbText> secondary(id, KoDb::kForRead);
        texts.push_back(secondary.status() == Tarn::eOk && secondary->textStringConst() ? secondary->textStringConst()
                                                                                        : u"");
    }
    // The stored MText is laid out into lines as the save laid it out: with the field kept for the file, so that a
    // field that line ends cut stands on one line again.
    const std::int32_t kindBefore = a.kind;
    a.kind = stored.kind;
    a.mtext = std::move(stored.mtext);
    const bool keptField =
        kodb::attributes::copyFieldToMText(a, u"MATT_ATTR_FIELDS", false) == Tarn::eOk && a.mtext->hasFields();
    std::vector<MATTRDecomposer::Line> lines = decomposeMTextIntoLines(*a.mtext, false);
    stored.mtext = std::move(a.mtext);
    a.kind = kindBefore;
    bool changed = lines.size() != texts.size() && !(lines.empty() && texts.size() == 1 && texts[0].empty());
    for (std::size_t i = 0; !changed && i < lines.size(); ++i) {
        if (i == 0) {
            changed = !sameLineContent(lines[i], *self, texts[i]);
            continue;
        }
        KoDbObjectPointer<KoDbText> secondary(stored.secondaries[i - 1], KoDb::kForRead);
        changed = secondary.status() != Tarn::eOk || !sameLineContent(lines[i], *secondary, texts[i]);
    }
    // Changed lines give the MText their own text or fields.
    if (changed && keptField)
        (void)stored.mtext->removeField(u"TEXT");
    // A first line that stands elsewhere than the stored MText lays it out was moved since: the MText follows it.
    if (!lines.empty()) {
        const KoGeVector3d moved = self->position() - lines.front().text->position();
        if (!moved.isZeroLength() && std::isfinite(moved.length()))
            (void)stored.mtext->setLocation(stored.mtext->location() + moved);
    }
    // The lines were compared at the height the MText was laid out with; the record's scale then gives it its own.
    if (std::isfinite(stored.scale) && stored.scale > 0.0 && stored.scale != 1.0)
        (void)stored.mtext->setTextHeight(stored.mtext->textHeight() * stored.scale);
    const Joined joined = changed ? joinLineFields(a, stored.secondaries, texts) : Joined::kNoFields;
    const bool joinedFields = joined == Joined::kJoined;
    if (joined == Joined::kFailed) {
        // The object stays single-line, its lines beside it.
        releaseSecondaryAttributes(stored.secondaries, stored.reallyLocked);
        kodb::attributes::restoreKeptField(a, true);
        eraseRecord(stored);
        if (wasReadOnly)
            (void)self->downgradeOpen();
        return Tarn::eOk;
    }
    if (changed && !joinedFields)
        mergeSecondaryAttributes(*stored.mtext, texts);
    for (const KoDbObjectId id : stored.secondaries) {
        KoDbObjectPointer<KoDbText> secondary(id, KoDb::kForWrite);
        if (secondary.status() == Tarn::eOk)
            (void)secondary->erase();
    }
    if (!changed || !stored.tag.empty())
        a.storeTag(stored.tag.c_str());
    a.reallyLocked = stored.reallyLocked;
    a.mtext = std::move(stored.mtext);
    a.kind = stored.kind;
    // The field kept for the file gives the MText its contents again, unless the lines changed: then the text
    // that they show now stands.
    if (!changed)
        (void)kodb::attributes::copyFieldToMText(a, u"MATT_ATTR_FIELDS", false);
    kodb::attributes::restoreKeptField(a, changed);
    if (joinedFields)
        (void)kodb::attributes::copyFieldToMText(a, u"TEXT", true);
    // The single-line fields take the MText's justification and place, whether the lines were joined or not, so
    // that the next synchronisation leaves the MText where it stands.
    KoDb::TextHorzMode horizontal = KoDb::kTextLeft;
    KoDb::TextVertMode vertical = KoDb::kTextBase;
    (void)kodbiMTextAttachmentPointToTextHVMode(a.mtext->attachment(), horizontal, vertical);
    (void)self->setHorizontalMode(horizontal);
    (void)self->setVerticalMode(vertical);
    (void)self->setAlignmentPoint(a.mtext->location());
    // The default scale's data of an annotative object carry its MText's placement anew.
    if (a.isAnnotative()) {
        auto* data = KoDbMTextAttributeObjectContextData::cast(a.defaultData());
        const KoDbMTextObjectContextData* mtextData = getMTextAnnoScaleCurrentContextData(a.mtext.get());
        if (data && mtextData)
            (void)data->setMTextObjectContextData(KoDbMTextObjectContextData::cast(mtextData->clone()));
    }
    // The file kept the MText's data of every scale in the object's: the MText takes its scales from them.
    syncMTextAnnotation(a, false);
    a.mtextToPlainText();
    eraseRecord(stored);
    if (wasReadOnly)
        (void)self->downgradeOpen();
    return Tarn::eOk;
}

} // namespace kodb::attributes

namespace {

std::vector<KoDbObjectId> blockEntities(const KoDbObjectId& blockId)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (block.status() != Tarn::eOk || block->newIterator(iterator) != Tarn::eOk || !iterator)
        return ids;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete iterator;
    return ids;
}

// An object whose extension dictionary may hold a multi-line record is put back together from it.
void recomposeFromRecord(const KoDbObjectId& id)
{
    KoDbObjectPointer<KoDbEntity> object(id, KoDb::kForRead);
    if (object.status() != Tarn::eOk || object->extensionDictionary().isNull())
        return;
    if (KoDbImpAttribute* a = kodb::attributes::implementationOf(object.object()))
        (void)kodb::attributes::recomposeMTextAttribute(*a);
}

} // namespace

Tarn::ErrorStatus kodbUpdateAttributeDataAfterRead(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNullObjectPointer;
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForRead); status != Tarn::eOk)
        return status;
    std::vector<KoDbObjectId> blocks;
    KoDbBlockTableIterator* iterator = nullptr;
    if (table->newIterator(iterator) == Tarn::eOk && iterator) {
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getRecordId(id) == Tarn::eOk)
                blocks.push_back(id);
        }
        delete iterator;
    }
    (void)table->close();
    for (const KoDbObjectId& blockId : blocks) {
        for (const KoDbObjectId& id : blockEntities(blockId)) {
            std::vector<KoDbObjectId> attributes;
            {
                KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
                if (entity.status() != Tarn::eOk)
                    continue;
                if (KoDbAttributeDefinition::cast(entity.object())) {
                    attributes.push_back(id);
                } else if (auto* reference = KoDbBlockReference::cast(entity.object())) {
                    std::unique_ptr<KoDbObjectIterator> each(reference->attributeIterator());
                    for (; each && !each->done(); each->step())
                        attributes.push_back(each->objectId());
                }
            }
            for (const KoDbObjectId& attribute : attributes)
                recomposeFromRecord(attribute);
        }
    }
    return Tarn::eOk;
}

namespace {

// Each laid-out line of the MText becomes an object of the exploded one's class, numbered on from its tag.
Tarn::ErrorStatus explodeIntoLines(const KoDbText& self, KoArray<KoDbEntity*>& pieces)
{
    const KoDbImpAttribute* a = kodb::attributes::implementationOf(const_cast<KoDbText*>(&self));
    if (!a || !a->isMultiline() || !a->mtext)
        return Tarn::eNotApplicable;
    const auto* definition = KoDbAttributeDefinition::cast(&self);
    const std::u16string tag = a->tag ? *a->tag : std::u16string();
    const std::vector<MATTRDecomposer::Line> lines = decomposeMTextIntoLines(*a->mtext, false);
    int number = 0;
    for (const MATTRDecomposer::Line& line : lines) {
        KoDbText* made = nullptr;
        if (definition) {
            auto* piece = new KoDbAttributeDefinition;
            (void)piece->setPrompt(definition->promptConst() ? definition->promptConst() : u"");
            (void)piece->setVerifiable(definition->isVerifiable());
            (void)piece->setPreset(definition->isPreset());
            (void)piece->setConstant(definition->isConstant());
            (void)piece->setInvisible(definition->isInvisible());
            (void)piece->setLockPositionInBlock(definition->lockPositionInBlock());
            made = piece;
        } else {
            const auto& attribute = static_cast<const KoDbAttribute&>(self);
            auto* piece = new KoDbAttribute;
            (void)piece->setInvisible(attribute.isInvisible());
            (void)piece->setLockPositionInBlock(attribute.lockPositionInBlock());
            made = piece;
        }
        (void)made->setPropertiesFrom(&self, true);
        copyTextProperties(*made, *line.text);
        carryLineField(*a, line, *made);
        kodb::attributes::implementationOf(made)->storeTag(numberedTag(tag, ++number).c_str());
        if (!kodb::appendPiece(pieces, made))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbAttribute::explode(KoArray<KoDbEntity*>& pieces) const
{
    return explodeIntoLines(*this, pieces);
}

Tarn::ErrorStatus KoDbAttributeDefinition::explode(KoArray<KoDbEntity*>& pieces) const
{
    return explodeIntoLines(*this, pieces);
}
