// The placement of a single-line text by the box of its string, at every scale it carries: a text that is not
// left-aligned on its baseline sits at its alignment point, and aligned and fitted text also take their rotation
// and their height or width from their two points.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/host/host_services.h>

#include "fonts/font_resolution.h"
#include "fonts/shape_store.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Names the collection of annotation scales whose data adjustAlignment walks, one placement for
// each scale.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr double kPi = std::numbers::pi;

// Steps from a point in the direction of an angle in radians. A negative distance steps backwards,
// which adjustScale relies on to take an offset away: from (0, 0) at an angle of pi/2, a distance
// of -3 gives (0, -3).
KoGePoint2d along(const KoGePoint2d& from, double angle, double distance)
{
    return KoGePoint2d(from.x + distance * std::cos(angle), from.y + distance * std::sin(angle));
}

// Reads the shared ts_rec record, so the answer belongs to the style that getts last made current.
// adjustAlignment therefore asks only after getts has succeeded, and hands the answer down to each
// scale.
bool verticalFont()
{
    return (kodb::ts_rec().flags & kodb::ts_rec_struc::kVertical) != 0;
}

} // namespace

std::u16string KoDbImpText::alignedText() const
{
    return kodb::displayedText(*this);
}

// Checks that the text can be measured at all, collects its data for each scale and has
// adjustScale place them one by one. The text's own database wins over the one passed in, which
// only serves a text that is in no drawing. A null string means the text as it is displayed.
Tarn::ErrorStatus KoDbImpText::adjustAlignment(const char16_t* given, KoDbDatabase* database, bool force)
{
    KoDbDatabase* drawing = this->database() ? this->database() : database;
    if (!drawing)
        return Tarn::eNoDatabase;
    const std::u16string string = given ? std::u16string(given) : alignedText();
    // While an undo runs the text is left as it is, and the call still counts as a success.
    if (text()->isUndoing())
        return Tarn::eOk;
    // Without a string or a style there is no box to measure, so the placement stays as it was.
    if (string.empty() || textStyle.isNull())
        return Tarn::eInvalidContext;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    // Outside the working drawing only a forced adjustment places the text, such as that of a changed field.
    if (drawing != working && !force)
        return Tarn::eInvalidContext;
    // A style of another drawing cannot be looked up by its index in this one.
    if (textStyle.database() != drawing)
        return Tarn::eInvalidContext;
    // The getts call has to come before verticalFont and before the measuring, as both depend on
    // the style it makes current.
    const std::int32_t index = styleIndex();
    if (index < 0 || kodb::getts(index, drawing) < 0)
        return Tarn::eInvalidContext;
    const bool vertical = verticalFont();

    std::vector<KoDbTextObjectContextData*> scales;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text());
    const KoDbContextDataSubManager* subManager =
        pe ? pe->getContextDataSubManager(text(), kAnnotationScales, true, true) : nullptr;
    // A text without scale data of its own counts zero here and is placed through its default data
    // below.
    const int count = subManager ? subManager->numContexts(false) : 0;
    for (int i = 0; i < count; ++i)
        scales.push_back(KoDbTextObjectContextData::cast(subManager->getContextData(i, false)));
    // The test is on the count and not on the vector: data that failed the cast are in the vector
    // as null and are skipped in the loop.
    if (count == 0)
        scales.push_back(defaultData());

    Tarn::ErrorStatus result = Tarn::eOk;
    for (KoDbTextObjectContextData* data : scales) {
        if (!data)
            continue;
        // A failure at one scale does not stop the others. The first failure is kept as the
        // answer, and later ones do not replace it.
        const Tarn::ErrorStatus placed = adjustScale(string, data, vertical);
        if (placed != Tarn::eOk && result == Tarn::eOk)
            result = placed;
    }
    return result;
}

// One scale: steps that need no box first, then the box, then the placement that follows from it.
Tarn::ErrorStatus KoDbImpText::adjustScale(const std::u16string& string, KoDbTextObjectContextData* data, bool vertical)
{
    const KoDb::TextHorzMode h = data->horizontalMode();
    const KoGePoint2d p = data->positionInEcs();
    const KoGePoint2d a = data->alignmentPointInEcs();
    // On the left of the baseline the position alone places the text. The alignment point is reset
    // to the origin, and fillMTextData in turn reads the position in this case.
    if (isLeftBaseline(data)) {
        (void)data->setAlignmentPointInEcs(KoGePoint2d());
        return Tarn::eOk;
    }
    // These two modes span the line from the position to the alignment point, so both points are
    // input here and neither is moved.
    const bool twoPoint = h == KoDb::kTextAlign || h == KoDb::kTextFit;
    double r = data->rotation();
    if (twoPoint) {
        // The angle comes from the two points: from (0, 0) to (5, 5) it is pi/4. A vertical font
        // adds a quarter turn.
        r = fixangle(std::atan2(a.y - p.y, a.x - p.x) + (vertical ? kPi / 2.0 : 0.0));
        // Aligned text is measured at height 1, so that the ratio found further down is itself the
        // height to set.
        if (h == KoDb::kTextAlign)
            setHeightAt(data, 1.0);
    }
    KoGePoint2d low;
    KoGePoint2d high;
    // A left-aligned text that is not in the middle needs no box: its baseline offset comes from its height.
    if (!(h == KoDb::kTextLeft && verticalMode != KoDb::kTextVertMid)) {
        // The slant is left out of the box. It is put back before the status is looked at, so that
        // a failed measuring does not lose it.
        const double kept = oblique;
        oblique = 0.0;
        const Tarn::ErrorStatus measured = measure(string, true, data, low, high);
        oblique = kept;
        // Without a box the position cannot be worked out, but the rotation found from the two
        // points is still stored.
        if (measured != Tarn::eOk) {
            (void)data->setRotation(r);
            return measured;
        }
        // A negative width factor and the X mirror flag cancel each other out, so only one of them
        // alone turns the box round. Text between two points then also needs half a turn to run
        // along its line again.
        if ((widthFactor < 0.0) != ((generationFlags & kMirroredInX) != 0)) {
            std::swap(low.x, high.x);
            if (twoPoint)
                r = fixangle(r + kPi);
        }
        if ((generationFlags & kMirroredInY) != 0)
            std::swap(low.y, high.y);
        if (vertical) {
            const KoGePoint2d turnedLow(low.x, high.y);
            const KoGePoint2d turnedHigh(high.x, low.y);
            low = turnedLow;
            high = turnedHigh;
        }
    }
    (void)data->setRotation(r);
    if (twoPoint) {
        // A box with no extent to the right gives no ratio, and the division is skipped.
        if (high.x != 0.0) {
            // With the points 10 apart, aligned text measuring 4 at height 1 gets height 2.5.
            // Fitted text measuring 8 keeps its height, and its width factor of 0.8 becomes 0.8 *
            // 10 / 8 = 1.0.
            const double ratio = p.distanceTo(a) / std::fabs(high.x);
            if (h == KoDb::kTextFit)
                widthFactor *= ratio;
            else
                setHeightAt(data, ratio);
        }
        return Tarn::eOk;
    }
    const double direction = r + (vertical ? kPi / 2.0 : 0.0);
    // The distance along the text from its start to the point that must lie on the alignment
    // point. It stays 0 for left-aligned text. A box from 0 to 6 gives 3 for centred text and 6
    // for right-aligned text.
    double x0 = 0.0;
    if (h == KoDb::kTextCenter || h == KoDb::kTextMid)
        x0 = (low.x + high.x) / 2.0;
    else if (h == KoDb::kTextRight)
        x0 = high.x;
    // The position lies behind the alignment point by that distance, hence the minus sign.
    KoGePoint2d placed = along(a, direction, -x0);
    if (!vertical) {
        double y0 = 0.0;
        // The middle mode takes the centre of the measured box, while the other modes take their
        // offset from the height at this scale.
        if (h == KoDb::kTextMid) {
            y0 = (low.y + high.y) / 2.0;
        } else {
            const double shown = heightAt(data);
            switch (verticalMode) {
            case KoDb::kTextBottom: y0 = -shown * kodb::fs_rec().belowRatio; break;
            case KoDb::kTextVertMid: y0 = shown * 0.5; break;
            case KoDb::kTextTop: y0 = shown; break;
            default: y0 = 0.0; break;
            }
            // The offsets by height know nothing of the mirror in Y. The box of the middle mode
            // has already been swapped for it.
            if ((generationFlags & kMirroredInY) != 0)
                y0 = -y0;
        }
        // Moves at a right angle to the text: top-aligned text of height 2 gets a position 2 below
        // its alignment point.
        placed = along(placed, r + kPi / 2.0, -y0);
    }
    (void)data->setPositionInEcs(placed);
    return Tarn::eOk;
}

// Places the text as displayed, without force, so a text outside the working drawing stays where
// it is. The caller gets a success in that case too.
Tarn::ErrorStatus KoDbText::adjustAlignment(const KoDbDatabase* database)
{
    assertWriteEnabled();
    // Whatever a scale's measuring answered, the text is as well placed as it can be.
    (void)textImp()->adjustAlignment(nullptr, const_cast<KoDbDatabase*>(database), false);
    return Tarn::eOk;
}

// A text closed after a change is placed again; the copies of its scales then reach the extension dictionary.
Tarn::ErrorStatus KoDbText::subClose()
{
    KoDbImpText* t = textImp();
    // The placing comes before the base class closes the object, while the text can still be
    // written.
    if (isWriteEnabled() && isModified() && !isUndoing()) {
        // A close that ends only an open for notification (a reactor's, while the text stays open for write) does
        // not close the change yet.
        if (database() && !isNotifyEnabled() && !isNotifying())
            t->closingChanged();
        const KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const std::u16string shown = t->alignedText();
        (void)t->adjustAlignment(shown.c_str(), host ? host->workingDatabase() : nullptr, false);
        if (database())
            if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this))
                (void)pe->saveContextData(this);
    }
    t->regenQueued = false;
    return KoDbEntity::subClose();
}

namespace {

// Starting from a failure, the first success is kept for good. Without one, the latest failure is
// the answer, so a mixed run counts as a success.
Tarn::ErrorStatus combine(Tarn::ErrorStatus sofar, Tarn::ErrorStatus next)
{
    return sofar == Tarn::eOk ? sofar : next;
}

// Declared ahead because adjustOne and adjustBlock call each other: a block may hold references to
// further blocks.
Tarn::ErrorStatus adjustOne(KoDbObjectId id);

// Adjusts what the block holds, entity by entity. An empty block, or one that cannot be walked,
// answers eInvalidInput.
Tarn::ErrorStatus adjustBlock(const KoDbBlockTableRecord& block)
{
    Tarn::ErrorStatus result = Tarn::eInvalidInput;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (block.newIterator(walk) != Tarn::eOk || !walk)
        return result;
    const std::unique_ptr<KoDbBlockTableRecordIterator> entities(walk);
    for (; !entities->done(); entities->step()) {
        KoDbObjectId id;
        if (entities->getEntityId(id) != Tarn::eOk || id.isNull())
            continue;
        result = combine(result, adjustOne(id));
    }
    return result;
}

// Handles a block reference with its attributes and its block, a block table record, or a single
// text. The adjustment is forced and relies on the text's own database, so it also works outside
// the working drawing.
Tarn::ErrorStatus adjustOne(KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    Tarn::ErrorStatus result = Tarn::eInvalidInput;
    if (auto* reference = KoDbBlockReference::cast(object)) {
        if (reference->hasAttributes()) {
            // The attributes are opened from the reference here, separately from the entities of
            // its block. One that cannot be opened for write is passed over.
            const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
            for (attributes->start(); !attributes->done(); attributes->step()) {
                KoDbText* attribute = nullptr;
                if (kodbOpenKoDbObject(attribute, attributes->objectId(), KoDb::kForWrite) != Tarn::eOk)
                    continue;
                result = combine(result, attribute->textImp()->adjustAlignment(nullptr, nullptr, true));
                (void)attribute->close();
            }
        }
        KoDbObject* block = nullptr;
        if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
            if (const auto* record = KoDbBlockTableRecord::cast(block))
                result = combine(result, adjustBlock(*record));
            (void)block->close();
        }
    } else if (const auto* record = KoDbBlockTableRecord::cast(object)) {
        result = adjustBlock(*record);
    } else if (auto* text = KoDbText::cast(object)) {
        // The object was opened for read because its kind was not known yet. Only a text needs to
        // be written, so only a text is upgraded.
        result = text->upgradeOpen();
        if (result == Tarn::eOk)
            result = text->textImp()->adjustAlignment(nullptr, nullptr, true);
    } else {
        result = Tarn::eNotThatKindOfClass;
    }
    (void)object->close();
    return result;
}

} // namespace

// Adjusts each object of the list and goes on after a failure. The answer is eOk as soon as one
// object succeeded, otherwise the status of the last one. An empty list is refused.
Tarn::ErrorStatus kodbForceTextAdjust(const KoArray<KoDbObjectId>& ids)
{
    if (ids.isEmpty())
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus result = Tarn::eInvalidInput;
    for (int i = 0; i < ids.length(); ++i) {
        const Tarn::ErrorStatus one = adjustOne(ids[i]);
        result = result == Tarn::eOk ? result : one;
    }
    return result;
}
