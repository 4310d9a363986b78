// What a single-line text answers beyond its data: the audit, the listing, highlighting at every scale, the
// spelling check, and a text made from another text-like entity.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "entities/curves/curve/curve_audit.h"
#include "text/entities/messages.h"
#include "text/entities/text_field_link.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <array>
#include <cmath>
#include <memory>

namespace {

// The key under which everyScale asks for the collection of per-scale data.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
// The audit rejects an obliquing angle strictly between these two bounds, in radians: 85 and 275
// degrees. So 0.26 and 6.0 pass while 1.5 fails.
constexpr double kMaxOblique = 1.4835298641951802;
constexpr double kMinBackOblique = 4.799655442984406;

// Answers yes or no and leaves the reporting and the replacement to the audit, which words them
// for each field.
bool validReal(double value)
{
    double checked = value;
    return VerifyReal::impCheckScalar(checked, nullptr) != 0;
}

// Each data of the annotation scales (the default alone when there is no other), for the walks that visit all.
std::vector<KoDbTextObjectContextData*> everyScale(const KoDbImpText& text)
{
    // The pointers are borrowed from the text's scale data; the caller must not delete them or
    // keep them beyond a change of the scales.
    std::vector<KoDbTextObjectContextData*> all;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text.text());
    const KoDbContextDataSubManager* scales =
        pe ? pe->getContextDataSubManager(text.text(), kAnnotationScales, true, true) : nullptr;
    // A missing protocol or manager counts as no scales, which leads to the default data below.
    const int count = scales ? scales->numContexts(false) : 0;
    for (int i = 0; i < count; ++i)
        if (auto* data = KoDbTextObjectContextData::cast(scales->getContextData(i, false)))
            all.push_back(data);
    // Tests the number of contexts, not the size of the list: contexts that are not text data do
    // not bring the default in.
    if (count == 0)
        if (KoDbTextObjectContextData* data = text.defaultData())
            all.push_back(data);
    return all;
}

} // namespace

// The replacement of an invalid style is the first record of the table, as the exchange reader and the legacy
// record take it.
Tarn::ErrorStatus KoDbText::audit(KoDbAuditInfo* info)
{
    // The curve part and the per-scale data are audited first, then the text's own fields one by
    // one. Each finding is counted or flagged whether or not errors are to be fixed, and a field
    // changes only when they are; settleAudit turns both tallies into the result.
    KoDbImpText& t = *textImp();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(t, info);
    int scaleErrors = 0;
    bool rotationReported = false;
    for (KoDbTextObjectContextData* data : everyScale(t))
        (void)data->audit(info, this, scaleErrors, rotationReported);
    const bool fix = info->fixErrors();
    std::int32_t count = scaleErrors;
    bool otherFindings = rotationReported;
    if (auditReal(info, t.elevation, u"elevation", this))
        otherFindings = true;
    // Counts and prints a finding, then answers whether the caller may store the replacement.
    // Calling it inside an if therefore reports in both modes but repairs in one.
    const auto report = [&](const char16_t* name, const char16_t* validation, const char16_t* replacement) {
        ++count;
        info->printError(this, name, validation, replacement);
        return fix;
    };
    // A null style is no error here; a style that is set but has no place in the table is. If the
    // drawing offers no first record, the old id stays although the error was counted.
    if (!t.textStyle.isNull() && t.styleIndex() < 0) {
        if (report(u"textStyle", u"invalid", u"default")) {
            KoDbObjectId first;
            if (database() && indexToObjectId(first, 0, kMemberTextStyle, database()) == Tarn::eOk)
                t.textStyle = first;
        }
    }
    // One stray bit resets the whole value: 6 (both mirrorings) is valid, but 10 becomes 0 and
    // loses its valid bit 2 as well.
    if ((t.generationFlags & ~(KoDbImpText::kMirroredInX | KoDbImpText::kMirroredInY)) != 0)
        if (report(u"mirroring", u"invalid bits", u"0"))
            t.generationFlags = 0;
    // The listing and the placement know vertical modes 0 to 3 only.
    if (t.verticalMode < 0 || t.verticalMode > KoDb::kTextTop)
        if (report(u"vertical mode", u"invalid bits", u"0"))
            t.verticalMode = 0;
    if (!validReal(t.oblique) || (t.oblique > kMaxOblique && t.oblique < kMinBackOblique))
        if (report(u"obliquing angle", u"wrong quadrant", u"0"))
            t.oblique = 0.0;
    // Zero is invalid and 10000 is still accepted. The real check comes first because a NaN would
    // pass all the comparisons after it.
    if (!validReal(t.widthFactor) || t.widthFactor <= 0.0 || t.widthFactor > 10000.0)
        if (report(u"width", u"not in range", u"1.0"))
            t.widthFactor = 1.0;
    if (!validReal(t.height) || t.height <= 0.0)
        if (report(u"height", u"<= 0.0", u"0.18"))
            t.height = 0.18;
    // auditThickness works on a local copy, so the stored thickness changes only when fixing.
    // Unlike the fields above, this one is counted without going through report.
    double thick = t.thickness();
    if (auditThickness(info, thick, this)) {
        ++count;
        if (fix)
            t.storeThickness(thick);
    }
    KoGeVector3d n = t.storedNormal();
    if (auditUnitVector(info, n, database())) {
        otherFindings = true;
        if (fix)
            t.setStoredNormal(n);
    }
    if (fix && (count > 0 || otherFindings))
        assertWriteEnabled();
    return kodb::settleAudit(info, base, count, otherFindings);
}

namespace {

void listPoint(kodb::MessageId label, const KoGePoint3d& world)
{
    double point[3] = {world.x, world.y, world.z};
    cvwtu(point, point);
    (void)aprintf(u"  %16s %s", kodb::messageText(label), kodb::messageText(kodb::msg::listPointAt));
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", point[0], point[1], point[2]);
}

// The names of the alignments: aligned, middle and fit by mode - 3, the others by 3 + mode + 3 x vertical mode.
kodb::MessageId alignmentName(KoDb::TextHorzMode h, std::int16_t v)
{
    // The order is part of the index formula below: three entries for the modes from aligned on,
    // then one row of left, center and right for each vertical mode from 0 to 3.
    static constexpr std::array<kodb::MessageId, 15> kNames = {
        kodb::msg::listAlignAligned,    kodb::msg::listAlignMiddle,       kodb::msg::listAlignFit,
        kodb::msg::listAlignLeft,       kodb::msg::listAlignCenter,       kodb::msg::listAlignRight,
        kodb::msg::listAlignBottomLeft, kodb::msg::listAlignBottomCenter, kodb::msg::listAlignBottomRight,
        kodb::msg::listAlignMiddleLeft, kodb::msg::listAlignMiddleCenter, kodb::msg::listAlignMiddleRight,
        kodb::msg::listAlignTopLeft,    kodb::msg::listAlignTopCenter,    kodb::msg::listAlignTopRight,
    };
    // Modes out of range, which a damaged file may give, are listed as the default alignment.
    if (h < KoDb::kTextLeft || h > KoDb::kTextFit)
        h = KoDb::kTextLeft;
    // Together with the check of h this keeps the index within the 15 names: the largest is 3 + 2
    // + 3 x 3 = 14, whereas a vertical mode of 4 could reach 17.
    if (v < KoDb::kTextBase || v > KoDb::kTextTop)
        v = KoDb::kTextBase;
    // Center (1) with vertical mode 2 gives 3 + 1 + 6 = 10, middle center. For aligned, middle and
    // fit the vertical mode plays no part.
    const int index = h >= KoDb::kTextAlign ? h - 3 : 3 + h + 3 * v;
    return kNames[static_cast<std::size_t>(index)];
}

} // namespace

void KoDbText::list() const
{
    KoDbEntity::list();
    const KoDbImpText& t = *textImp();
    KoDbObject* object = nullptr;
    const KoDbTextStyleTableRecord* style = nullptr;
    // A style that cannot be opened does not stop the listing: its name prints empty and the font
    // lines are left out.
    if (!t.textStyle.isNull() &&
        kodbOpenKoDbObject(object, t.textStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc()) == Tarn::eOk)
        style = KoDbTextStyleTableRecord::cast(object);
    const char16_t* styleName = nullptr;
    if (style)
        (void)style->getName(styleName);
    (void)aprintf(kodb::messageText(kodb::msg::listStyle), kodb::messageText(kodb::msg::listStyleLabel),
                  styleName ? styleName : u"");
    if (t.isAnnotative()) {
        aprint(kodb::messageText(kodb::msg::listAnnotative));
        const KoDbTextObjectContextData* data = t.currentData();
        // The context is handed over to the caller, so it is held in a unique_ptr and deleted at
        // the end of this branch.
        const std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
        KoString name;
        if (context && context->getName(name) == Tarn::eOk)
            (void)aprintf(kodb::messageText(kodb::msg::listAnnotativeScale), name.kwszPtr());
    } else {
        aprint(kodb::messageText(kodb::msg::listNotAnnotative));
    }
    if (style) {
        char16_t* typeface = nullptr;
        int bold = 0;
        int italic = 0;
        int charset = 0;
        int pitch = 0;
        (void)style->font(typeface, bold, italic, charset, pitch);
        // A style with a typeface is listed by it; one without is listed by its font file and
        // big-font file.
        if (typeface && *typeface) {
            (void)aprintf(kodb::messageText(kodb::msg::listTypeface), kodb::messageText(kodb::msg::listFontLabel),
                          typeface);
        } else {
            const char16_t* file = nullptr;
            const char16_t* big = nullptr;
            (void)style->fileName(file);
            (void)style->bigFontFileName(big);
            (void)aprintf(kodb::messageText(kodb::msg::listFontFiles), kodb::messageText(kodb::msg::listFontLabel),
                          file ? file : u"", big ? big : u"");
        }
        // The typeface buffer belongs to this function after the call to font, unlike the file
        // names, which are read through const pointers and not freed. It is released after its
        // last use in the line printed above.
        void* owned = typeface;
        koutDelBuffer(owned);
    }
    // Read while the record is still open, because the generation lines at the end need it after
    // the close.
    const bool vertical = style && style->isVertical();
    if (object)
        (void)object->close();

    const KoDb::TextHorzMode h = t.horizontalMode();
    (void)aprintf(kodb::messageText(kodb::msg::listAlignmentMode), kodb::messageText(kodb::msg::listAlignmentModeLabel),
                  kodb::messageText(alignmentName(h, t.verticalMode)));
    // Aligned and fit texts are defined by two points and list both. A left baseline text has its
    // position alone, and the others are placed by their alignment point.
    if (h == KoDb::kTextAlign || h == KoDb::kTextFit) {
        listPoint(kodb::msg::listStartPoint, position());
        listPoint(kodb::msg::listEndPoint, alignmentPoint());
    } else if (t.isLeftBaseline()) {
        listPoint(kodb::msg::listStartPoint, position());
    } else {
        listPoint(kodb::msg::listAlignmentPoint, alignmentPoint());
    }
    // The stored height is the one at scale 1, while height() gives the one shown at the current
    // scale; an annotative text lists both.
    if (t.isAnnotative()) {
        (void)aprintf(u" %16s %9.16q0\n", kodb::messageText(kodb::msg::listPaperHeight), t.height);
        (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::listModelHeight), height());
    } else {
        (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::listHeight), height());
    }
    (void)aprintf(kodb::messageText(kodb::msg::listText), kodb::messageText(kodb::msg::listTextLabel),
                  kodb::displayedText(t).c_str());

    const KoGeVector3d n = t.storedNormal();
    double normal[3] = {n.x, n.y, n.z};
    cvwtlv(normal, normal);
    cvltuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The rotation is listed only when the converted normal passes sameplane with +Z; otherwise
    // the extrusion direction is listed further down in its place.
    if (sameplane(normal, plusZ))
        (void)aprintf(u"  %16s %s%6.20q2\n", kodb::messageText(kodb::msg::listRotation), u"", rotation());
    (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::listWidthFactor), t.widthFactor);
    (void)aprintf(u"  %16s %q2\n", kodb::messageText(kodb::msg::listObliquing), t.oblique);
    if (!sameplane(normal, plusZ)) {
        (void)aprintf(kodb::messageText(kodb::msg::listExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }
    (void)aprintf(kodb::messageText(kodb::msg::listGeneration), kodb::messageText(kodb::msg::listGenerationLabel));
    const bool backward = (t.generationFlags & KoDbImpText::kMirroredInX) != 0;
    const bool upsideDown = (t.generationFlags & KoDbImpText::kMirroredInY) != 0;
    // Backward, upside down and vertical can be listed together; normal stands for none of the
    // three. Vertical comes from the style, the other two from the text's own flags.
    if (!backward && !upsideDown && !vertical)
        aprint(kodb::messageText(kodb::msg::listGenerationNormal));
    if (backward)
        aprint(kodb::messageText(kodb::msg::listGenerationBackward));
    if (upsideDown)
        aprint(kodb::messageText(kodb::msg::listGenerationUpsideDown));
    if (vertical)
        aprint(kodb::messageText(kodb::msg::listGenerationVertical));
    aprint(u"\n");
}

// While an annotative text is highlighted it is drawn at every scale, so that the user sees them all.
Tarn::ErrorStatus KoDbText::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpText& t = *textImp();
    // The flag keeps repeated highlighting from queueing the text again. It is set before the base
    // class highlights, and a text outside a database is not queued.
    if (database() && !t.regenQueued && t.isAnnotative()) {
        t.regenQueued = true;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    const Tarn::ErrorStatus status = KoDbEntity::highlight(path, highlightAll);
    t.highlightChanged();
    return status;
}

Tarn::ErrorStatus KoDbText::unhighlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpText& t = *textImp();
    // Tests the flag alone and not whether the text is annotative, so a text that lost its scales
    // while highlighted is still queued once more and the flag cleared.
    if (t.regenQueued) {
        t.regenQueued = false;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    const Tarn::ErrorStatus status = KoDbEntity::unhighlight(path, highlightAll);
    // Runs whatever the base class answered, so a derived text has to cope with being told after a
    // failure too.
    t.highlightChanged();
    return status;
}

namespace {

// Where a code of the text begins at `at`, its length; 0 for a plain character.
std::size_t codeLength(const std::u16string& text, std::size_t at, bool withField)
{
    // The index must lie inside the text, so at least one unit is left here.
    const std::size_t left = text.size() - at;
    const char16_t c = text[at];
    if (c == u'%' && left >= 2 && text[at + 1] == u'%') {
        // Two percent signs at the very end have no letter to go with them and are kept as a code
        // of their own.
        if (left < 3)
            return 2;
        const char16_t next = text[at + 2];
        switch (next) {
        case u'c':
        case u'C':
        case u'd':
        case u'D':
        case u'o':
        case u'O':
        case u'p':
        case u'P':
        case u'u':
        case u'U':
        case u'%': return 3;
        default: break;
        }
        // A character number: %%130 is five units long. Near the end the length is cut to what is
        // left, so a final %%65 gives 4.
        if (next >= u'0' && next <= u'9')
            return std::min<std::size_t>(5, left);
        // With an unknown letter, as in %%x, the two signs are the code and the letter starts the
        // next run of plain text.
        return 2;
    }
    if (withField && c == u'%' && left >= 2 && text[at + 1] == u'<') {
        int depth = 0;
        for (std::size_t i = at; i + 1 < text.size(); ++i) {
            // Fields can be nested, so the depth is counted and the outermost field is skipped
            // whole: %<A>% gives 5. The extra step past each mark keeps its second character from
            // being taken as the start of another.
            if (text[i] == u'%' && text[i + 1] == u'<') {
                ++depth;
                ++i;
            } else if (text[i] == u'>' && text[i + 1] == u'%') {
                if (--depth == 0)
                    return i + 2 - at;
                ++i;
            }
        }
        // No matching end: the percent sign alone is a code.
        return 1;
    }
    // A character escape counts when its full length is present: 7 units for \U+ with four digits,
    // 8 for \M+ with five. A shorter tail is treated as plain text.
    if (c == u'\\' && left >= 7 && (text[at + 1] == u'U' || text[at + 1] == u'u') && text[at + 2] == u'+')
        return 7;
    if (c == u'\\' && left >= 8 && (text[at + 1] == u'M' || text[at + 1] == u'm') && text[at + 2] == u'+')
        return 8;
    return 0;
}

} // namespace

// Runs and the result grow as needed: a text has no length limit.
std::int32_t KoDbText::correctSpelling()
{
    KoDbImpText& t = *textImp();
    // A text with a field checks the field's code, whose field codes pass unchanged.
    kodb::TextFieldLink* link = kodb::textFieldLink();
    KoDbField* field = link && hasFields() ? link->open(*this, true) : nullptr;
    const bool withField = field != nullptr;
    std::u16string source = t.string;
    // When the field's code cannot be had, the source is emptied: the loop finds nothing, and the
    // call returns 0 with the text unchanged.
    if (field && !link->text(field, kodb::field_text::kReference, source))
        source.clear();
    // Closes the field on every way out, including the early returns when there is no spelling
    // checker or the checking is broken off.
    struct CloseField
    {
        kodb::TextFieldLink* link;
        KoDbField* field;
        ~CloseField()
        {
            if (field)
                link->close(field);
        }
    } closeField{link, field};
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The result 1 stands for a check that could not run or was broken off, 0 for one that
    // finished, with or without corrections.
    if (!host || !host->hasSpellCheck(t.databaseOrWorking()))
        return 1;
    std::u16string result;
    std::u16string run;
    bool changed = false;
    // Hands the collected plain text to the checker and moves it to the result: the corrected form
    // for an answer of 1, the original for the others except -1, which ends the whole check.
    const auto checkRun = [&]() -> bool {
        if (run.empty())
            return true;
        KoString checked(run.c_str());
        const std::int32_t answer = host->checkSpelling(t.databaseOrWorking(), checked);
        if (answer == -1)
            return false;
        if (answer == 1) {
            changed = true;
            result += checked.kwszPtr() ? checked.kwszPtr() : u"";
        } else {
            result += run;
        }
        run.clear();
        return true;
    };
    // Splits the source into runs of plain text and codes. Rooom %%c20 gives the run "Rooom ", the
    // code %%c and the run "20"; with the first corrected to "Room ", the result is Room %%c20.
    for (std::size_t at = 0; at < source.size();) {
        const std::size_t code = codeLength(source, at, withField);
        if (code == 0) {
            run.push_back(source[at++]);
            continue;
        }
        // The pending run goes out before the code is copied, which keeps the order of the source.
        // On a broken-off check the corrections made so far are dropped, since nothing has been
        // stored yet.
        if (!checkRun())
            return 1;
        result.append(source, at, code);
        at += code;
    }
    // The last run has no code behind it to send it out.
    if (!checkRun())
        return 1;
    // Without a correction the text is neither write-enabled nor set.
    if (!changed)
        return 0;
    assertWriteEnabled();
    // With a field the result is field code and not shown text, so it goes back into the field
    // instead of the text's string.
    if (field)
        (void)link->setCode(field, result, kodb::field_text::kTextField);
    else
        (void)setTextString(result.c_str());
    return 0;
}

KoDbText* kodbMakeTextFrom(const KoDbText* source)
{
    if (!source)
        return nullptr;
    // A source in a drawing must be open for read; one outside a database needs no opening. A
    // refusal gives null, as a null source does.
    if (source->database() && !source->isReadEnabled())
        return nullptr;
    // The new text is in no database and belongs to the caller. The status of each setter is
    // ignored, so a refused value does not stop the others, and the alignment point comes last,
    // once both modes it depends on are set.
    auto* made = new KoDbText(source->position(), source->textStringConst(), source->textStyle(), source->height(),
                              source->rotation());
    (void)made->setPropertiesFrom(source);
    (void)made->setNormal(source->normal());
    (void)made->setOblique(source->oblique());
    (void)made->setThickness(source->thickness());
    (void)made->setHorizontalMode(source->horizontalMode());
    (void)made->setWidthFactor(source->widthFactor());
    (void)made->mirrorInX(source->isMirroredInX());
    (void)made->mirrorInY(source->isMirroredInY());
    (void)made->setVerticalMode(source->verticalMode());
    (void)made->setAlignmentPoint(source->alignmentPoint());
    return made;
}
