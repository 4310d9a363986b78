// Entities that show nothing: curves of no length and texts of blanks. Purge-like tools count or erase them.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "database/core/database_imp.h"

#include <string_view>

namespace {

// Walks a database's handle table and counts, or erases, the curves of no length and the blank
// texts that a layout shows. countEmptyObjects and eraseEmptyObjects share walkEmptyObjects and
// differ in its erase argument; the flags choose which of the two kinds are looked for. Each
// object is opened for read, put through the class, layout and emptiness tests in turn, and closed
// before the next.
constexpr std::uint32_t kEmptyCurves = 0x1;
constexpr std::uint32_t kBlankTexts = 0x2;
// The limit itself still counts as empty: a length of 0.000001 qualifies, 0.000002 does not.
constexpr double kNoLength = 1e-6;

// Classes that other folders register, found by name.
bool isOfClassNamed(const KoDbObject* object, const char16_t* name)
{
    // A class that is not registered answers false, so the exclusions built on this then exclude
    // nothing.
    KoRxDictionary* classes = korxSysClasses();
    const KoRxClass* named = classes ? KoRxClass::cast(classes->getAt(name)) : nullptr;
    return named && object->isKindOf(named);
}

bool onLockedLayer(const KoDbEntity& entity)
{
    KoDbLayerTableRecord* layer = nullptr;
    // A layer that cannot be opened counts as unlocked, which leaves the entity eligible.
    if (kodbOpenKoDbObject(layer, entity.layerId(), KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool locked = layer->isLocked();
    (void)layer->close();
    return locked;
}

// Only what a layout shows counts: objects inside block definitions are left alone, and so are those whose owner
// is erased.
bool inALayout(const KoDbImpDatabase& database, const KoDbObject& object)
{
    const KoDbObjectId owner = object.ownerId();
    if (owner.isErased())
        return false;
    if (owner == database.modelSpaceId() || owner == database.paperSpaceId())
        return true;
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, owner, KoDb::kForRead) != Tarn::eOk)
        return true; // not owned by a block record
    const bool layout = record->isLayout();
    (void)record->close();
    return layout;
}

bool isEmptyCurve(const KoDbObject& object)
{
    // Rays and construction lines are curves without an end, so they are ruled out before the end
    // parameter is asked for.
    if (!object.isKindOf(KoDbCurve::desc()) || object.isKindOf(KoDbRay::desc()) || object.isKindOf(KoDbXline::desc()))
        return false;
    const auto& curve = static_cast<const KoDbCurve&>(object);
    if (onLockedLayer(curve))
        return false;
    double end = 0.0;
    double length = 0.0;
    // The distance at the end parameter is the whole length. A curve that fails either call is not
    // taken for empty.
    return curve.getEndParam(end) == Tarn::eOk && curve.getDistAtParam(end, length) == Tarn::eOk && length <= kNoLength;
}

bool isBlank(std::u16string_view text)
{
    // A text of no characters is blank too, since nothing is found in it. Blanks other than these
    // four count as content.
    return text.find_first_not_of(u" \t\r\n") == std::u16string_view::npos;
}

bool isBlankText(const KoDbObject& object)
{
    if (const auto* text = KoDbText::cast(&object))
        return !onLockedLayer(*text) && isBlank(text->textStringConst());
    if (const auto* mtext = KoDbMText::cast(&object)) {
        char16_t* contents = mtext->contents();
        // The test reads the buffer in place, so it comes before the buffer is freed.
        const bool blank = isBlank(contents);
        delete[] contents;
        return !onLockedLayer(*mtext) && blank;
    }
    return false;
}

std::int32_t walkEmptyObjects(KoDbImpDatabase& database, std::uint32_t flags, bool erase)
{
    if ((flags & (kEmptyCurves | kBlankTexts)) == 0)
        return 0;
    std::int32_t count = 0;
    KoDbHandleTableIterator iterator(database.handleTable());
    for (iterator.start(); !iterator.done(); iterator.step()) {
        KoDbStub* stub = iterator.stub();
        // Entries without an object in memory are passed over, so they are not in the count
        // either.
        if (stub->isForwarding() || stub->hasFlag(KoDbStub::kErased) || !stub->residentObject())
            continue;
        const KoDbObjectId id(stub);
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool qualifies = !isOfClassNamed(object, u"KoDbAttributeDefinition") &&
                               !isOfClassNamed(object, u"KoDbAttribute") && inALayout(database, *object) &&
                               (((flags & kEmptyCurves) != 0 && isEmptyCurve(*object)) ||
                                ((flags & kBlankTexts) != 0 && isBlankText(*object)));
        // When erasing, an object counts only once its erase has succeeded, so the result can be
        // lower than countEmptyObjects gave for the same flags.
        bool counted = qualifies && !erase;
        // Write access is asked for only here, so objects that do not qualify are never opened for
        // more than reading.
        if (qualifies && erase && object->upgradeOpen() == Tarn::eOk)
            counted = object->erase() == Tarn::eOk;
        (void)object->close();
        if (counted)
            ++count;
    }
    return count;
}

} // namespace

std::int32_t KoDbDatabase::countEmptyObjects(std::uint32_t flags)
{
    return walkEmptyObjects(*mImp, flags, false);
}

std::int32_t KoDbDatabase::eraseEmptyObjects(std::uint32_t flags)
{
    return walkEmptyObjects(*mImp, flags, true);
}
