// The ready-made content blocks of multileaders: their names, how a drawing finds them, and their geometry.

#include <kodb/annotation/leaders/mleader_predefined_blocks.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/attributes/attribute.h>

#include "annotation/leaders/messages.h"
#include "objects/leader_styles/mleader_style_imp.h"

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

// One row per ready-made block. The global name is what a new block is called in the drawing, the
// key is matched against names that callers pass in, and the localized message gives the name a
// user may see in their own language.
struct PredefinedBlock
{
    std::u16string_view globalName;
    std::u16string_view key;
    kodb::MessageId localized;
};

// The order is a contract: the row index is used directly as the block kind, from kDetailCallout
// at 0 to kTagTriangle at 5. A row that is moved or inserted without the same change to the kinds
// would give blocks the wrong shape or name.
constexpr std::array<PredefinedBlock, 6> kPredefined = {{
    {u"_DetailCallout", u"_DETAILCALLOUT", kodb::msg::mleaderBlockDetailCallout},
    {u"_TagSlot", u"_TAGSLOT", kodb::msg::mleaderBlockTagSlot},
    {u"_TagCircle", u"_TAGCIRCLE", kodb::msg::mleaderBlockTagCircle},
    {u"_TagBox", u"_TAGBOX", kodb::msg::mleaderBlockTagBox},
    {u"_TagHexagon", u"_TAGHEXAGON", kodb::msg::mleaderBlockTagHexagon},
    {u"_TagTriangle", u"_TAGTRIANGLE", kodb::msg::mleaderBlockTagTriangle},
}};

// Both views are copied into strings first because the comparison takes null-terminated text,
// which a view does not promise.
bool sameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return KoString(std::u16string(a).c_str()).compareNoCase(std::u16string(b).c_str()) == 0;
}

// Gives null when there is no host. The lookup then reports eNoDatabase, and the name query
// returns an empty string.
KoDbDatabase* workingDrawing()
{
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The sizes of the content blocks, in millimetres or in inches.
struct Sizes
{
    // s is the radius of the callout circle, the side of the box, the distance between opposite
    // sides of the hexagon and the distance from the triangle's centre to its corners. r is the
    // radius of the round tag and of the slot's ends, h the text height, g the gap between the
    // callout's middle line and its upper label, and d the depth from that line to the top of the
    // lower one.
    double s;
    double r;
    double h;
    double g;
    double d;
};

// Any unit other than millimetres, unitless drawings included, gets the inch sizes.
Sizes sizesFor(KoDb::UnitsValue units)
{
    if (units == KoDb::kUnitsMillimeters)
        return {8.0, 4.0, 3.0, 1.0, 3.0};
    return {0.25, 0.125, 0.09375, 1.0 / 48.0, 0.0625};
}

// Every entity of a content block is of colour, linetype and (but polylines) line weight by block, on layer 0.
void setCommonProperties(KoDbEntity& entity, KoDbDatabase* database, bool weightByBlock)
{
    // The defaults go first so that the by-block values set below replace them; in the other order
    // the drawing's current settings could win.
    entity.setDatabaseDefaults(database);
    KoCmColor byBlock;
    (void)byBlock.setColorMethod(KoCmEntityColor::kByBlock);
    (void)entity.setColor(byBlock);
    // Layer and linetype are ids that belong to a drawing, so without one they stay as the
    // defaults left them.
    if (database) {
        (void)entity.setLayer(database->layerZero());
        (void)entity.setLinetype(database->byBlockLinetype());
    }
    // Outlines and label definitions pass false here and keep the line weight they got from the
    // defaults.
    if (weightByBlock)
        (void)entity.setLineWeight(KoDb::kLnWtByBlock);
}

// Takes over the entity in either case: it is closed once the block holds it and deleted when the
// block refuses it. Callers must not touch the pointer afterwards.
Tarn::ErrorStatus append(KoDbBlockTableRecord& block, KoDbEntity* entity)
{
    const Tarn::ErrorStatus status = block.appendKoDbEntity(entity);
    if (status != Tarn::eOk) {
        delete entity;
        return status;
    }
    (void)entity->close();
    return Tarn::eOk;
}

// The points are joined in the order given, with straight edges, and the last is joined to the
// first by the closed flag, so the first point must not be repeated. The caller owns the result
// until it is appended.
KoDbPolyline* closedOutline(KoDbDatabase* database, std::initializer_list<KoGePoint2d> points)
{
    auto* outline = new KoDbPolyline;
    setCommonProperties(*outline, database, false);
    unsigned index = 0;
    for (const KoGePoint2d& point : points)
        (void)outline->addVertexAt(index++, point, 0.0, -1.0, -1.0);
    outline->setClosed(true);
    (void)outline->setConstantWidth(-1.0);
    return outline;
}

// One label of a content block.
struct Label
{
    KoGePoint3d position;
    kodb::MessageId prompt;
    kodb::MessageId tag;
};

// Sets every property a label needs, since it serves both new definitions and ones that were
// already in the block. Whatever was changed on an existing definition, such as its tag or
// position, is overwritten. The tag also serves as the default text.
void applyLabel(KoDbAttributeDefinition& definition, const Label& label, double height)
{
    (void)definition.setHorizontalMode(KoDb::kTextCenter);
    (void)definition.setVerticalMode(KoDb::kTextBase);
    (void)definition.setHeight(height);
    (void)definition.setRotation(0.0);
    (void)definition.setPosition(label.position);
    (void)definition.setAlignmentPoint(label.position);
    (void)definition.setPrompt(kodb::messageText(label.prompt));
    (void)definition.setTag(kodb::messageText(label.tag));
    (void)definition.setTextString(kodb::messageText(label.tag));
    (void)definition.setInvisible(0);
    (void)definition.setVerifiable(0);
    (void)definition.setPreset(0);
    (void)definition.setConstant(0);
    // Set here as well as in setCommonProperties because existing definitions are updated without
    // passing through that function.
    KoCmColor byBlock;
    (void)byBlock.setColorMethod(KoCmEntityColor::kByBlock);
    (void)definition.setColor(byBlock, true);
}

// Collects ids in the block's own order and closes each definition again, so that placeLabels can
// reopen them for writing.
std::vector<KoDbObjectId> labelDefinitions(const KoDbBlockTableRecord& block)
{
    std::vector<KoDbObjectId> found;
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (block.newIterator(iterator) != Tarn::eOk)
        return found;
    const std::unique_ptr<KoDbBlockTableRecordIterator> owned(iterator);
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) != Tarn::eOk)
            continue;
        KoDbAttributeDefinition* definition = nullptr;
        // The typed open doubles as the filter: an entity of another class fails to open as an
        // attribute definition and is passed over.
        if (kodbOpenKoDbObject(definition, id, KoDb::kForRead) == Tarn::eOk) {
            found.push_back(id);
            (void)definition->close();
        }
    }
    return found;
}

// The labels go in as new definitions when the block has none, update the ones it has when there are as many,
// and stay as they are otherwise.
Tarn::ErrorStatus placeLabels(KoDbDatabase* database, KoDbBlockTableRecord& block, const std::vector<Label>& labels,
                              double height)
{
    const std::vector<KoDbObjectId> existing = labelDefinitions(block);
    // Labels are paired with definitions by position, so the first definition in the block takes
    // the first label. Updating in place keeps the object ids of the definitions.
    if (existing.size() == labels.size()) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            KoDbAttributeDefinition* definition = nullptr;
            if (kodbOpenKoDbObject(definition, existing[i], KoDb::kForWrite) != Tarn::eOk)
                return Tarn::eNullPtr;
            applyLabel(*definition, labels[i], height);
            (void)definition->close();
        }
        return Tarn::eOk;
    }
    // A count that differs, such as a callout with one definition where two labels are expected,
    // gives no sure pairing, so nothing is touched and the call still succeeds.
    if (!existing.empty())
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const Label& label : labels) {
        auto* definition = new KoDbAttributeDefinition;
        setCommonProperties(*definition, database, false);
        applyLabel(*definition, label, height);
        status = append(block, definition);
    }
    return status;
}

} // namespace

// Adds geometry and labels to a block that is open for writing. It removes nothing, so a block
// being refilled must have had its old geometry erased beforehand.
Tarn::ErrorStatus buildMLeaderBlockContents(KoDbDatabase* database, KoDbBlockTableRecord* block, std::int32_t kind)
{
    if (!block)
        return Tarn::eNullObjectPointer;
    if (kind < kDetailCallout || kind > kTagTriangle)
        return Tarn::eInvalidInput;
    // The sizes follow the units of the block itself, not of the drawing, so the units must be set
    // on the block before this call, as createOrRefill does.
    const Sizes z = sizesFor(block->blockInsertUnits());
    const auto line = [&](const KoGePoint3d& from, const KoGePoint3d& to) {
        auto* made = new KoDbLine(from, to);
        setCommonProperties(*made, database, true);
        return made;
    };
    // The callout is built apart from the tags because it has two labels and stops at the first
    // entity that fails.
    if (kind == kDetailCallout) {
        auto* circle = new KoDbCircle(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, z.s);
        setCommonProperties(*circle, database, true);
        if (const Tarn::ErrorStatus status = append(*block, circle); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = append(*block, line(KoGePoint3d(z.s, 0, 0), KoGePoint3d(-z.s, 0, 0)));
            status != Tarn::eOk)
            return status;
        // In millimetres the upper baseline lies at y = 1 and the lower at -(3 + 3) = -6. With
        // text 3 high, the labels span about 1 to 4 and -6 to -3, on either side of the middle
        // line and inside the circle of radius 8.
        return placeLabels(
            database, *block,
            {{KoGePoint3d(0, z.g, 0), kodb::msg::mleaderCalloutUpperPrompt, kodb::msg::mleaderCalloutUpperTag},
             {KoGePoint3d(0, -(z.d + z.h), 0), kodb::msg::mleaderCalloutLowerPrompt,
              kodb::msg::mleaderCalloutLowerTag}},
            z.h);
    }
    std::vector<KoDbEntity*> outline;
    const double pi = std::numbers::pi;
    switch (kind) {
    case kTagSlot: {
        // Arcs run counter-clockwise, so the left one goes from 90 to 270 degrees and the right
        // one from -90 to 90. With r = 4 the ends are centred at x = -4 and 4, the lines join them
        // at y = 4 and -4, and the slot measures 16 by 8.
        auto* left = new KoDbArc(KoGePoint3d(-z.r, 0, 0), z.r, pi / 2.0, 3.0 * pi / 2.0);
        auto* right = new KoDbArc(KoGePoint3d(z.r, 0, 0), z.r, -pi / 2.0, pi / 2.0);
        setCommonProperties(*left, database, true);
        setCommonProperties(*right, database, true);
        outline = {left, right, line(KoGePoint3d(-z.r, z.r, 0), KoGePoint3d(z.r, z.r, 0)),
                   line(KoGePoint3d(-z.r, -z.r, 0), KoGePoint3d(z.r, -z.r, 0))};
        break;
    }
    case kTagCircle: {
        auto* circle = new KoDbCircle(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, z.r);
        setCommonProperties(*circle, database, true);
        outline = {circle};
        break;
    }
    case kTagBox:
        outline = {closedOutline(database,
                                 {{-z.s / 2, z.s / 2}, {z.s / 2, z.s / 2}, {z.s / 2, -z.s / 2}, {-z.s / 2, -z.s / 2}})};
        break;
    case kTagHexagon: {
        // Half the width from corner to corner of a regular hexagon whose flat sides are s apart.
        // For s = 8 it is about 4.62, which is also the length of each edge.
        const double a = z.s / std::sqrt(3.0);
        outline = {closedOutline(
            database, {{-a, 0}, {-a / 2, z.s / 2}, {a / 2, z.s / 2}, {a, 0}, {a / 2, -z.s / 2}, {-a / 2, -z.s / 2}})};
        break;
    }
    // Only the triangle gets here, as the range check and the callout branch have taken the other
    // kinds. It is equilateral and centred on the origin: for s = 8 the corners are about (-6.93,
    // -4), (0, 8) and (6.93, -4).
    default: {
        const double half = std::sqrt(3.0) / 2.0 * z.s;
        outline = {closedOutline(database, {{-half, -z.s / 2}, {0, z.s}, {half, -z.s / 2}})};
        break;
    }
    }
    // The tag shapes go on after an entity that the block refuses.
    for (KoDbEntity* entity : outline)
        (void)append(*block, entity);
    // The baseline sits half a text height below the origin, at -1.5 for text 3 high, which
    // centres capitals on the middle of the shape.
    return placeLabels(database, *block,
                       {{KoGePoint3d(0, -z.h / 2, 0), kodb::msg::mleaderTagPrompt, kodb::msg::mleaderTagTag}}, z.h);
}

namespace {

// The blocks a predefined name may find: none of an external reference, anonymous, dependent or erased, and none
// whose name begins with "*".
bool isCandidate(const KoDbBlockTableRecord& record, const char16_t*& name)
{
    // Cleared first so that a rejected record never leaves the caller with the name of an earlier
    // one.
    name = nullptr;
    if (record.isFromExternalReference() || record.isAnonymous() || record.isDependent() || record.isErased())
        return false;
    return record.getName(name) == Tarn::eOk && name && name[0] != u'*';
}

// The drawing that the predefined blocks are looked for and made in, for the time of one request.
class KoMleaderPredefBlockContext
{
public:
    explicit KoMleaderPredefBlockContext(KoDbDatabase* database) : mDatabase(database) {}

    Tarn::ErrorStatus findOrCreate(const char16_t* name, KoDbObjectId& id) const;
    Tarn::ErrorStatus createOrRefill(std::int32_t kind, KoDbBlockTableRecord* record, KoDbObjectId& id) const;

private:
    // Not owned, and it may be null, which both methods report as eNoDatabase.
    KoDbDatabase* mDatabase;
};

// Makes the block of the kind, or fills a block that exists anew: its entities but the label definitions go.
Tarn::ErrorStatus KoMleaderPredefBlockContext::createOrRefill(std::int32_t kind, KoDbBlockTableRecord* record,
                                                              KoDbObjectId& id) const
{
    KoDbDatabase* database = mDatabase;
    if (kind < kDetailCallout || kind > kTagTriangle)
        return Tarn::eInvalidKey;
    if (!database)
        return Tarn::eNoDatabase;
    // The drawing's insertion units are stamped on the block before its contents are built,
    // because the sizes are chosen from them.
    const auto units = static_cast<KoDb::UnitsValue>(database->insunits());
    if (!record) {
        KoDbBlockTable* table = nullptr;
        if (const Tarn::ErrorStatus opened = database->getSymbolTable(table, KoDb::kForWrite); opened != Tarn::eOk)
            return opened;
        // The record needs its name before it joins the table, which files records by name. It
        // belongs to this function until add succeeds, hence the delete on failure.
        auto* made = new KoDbBlockTableRecord;
        Tarn::ErrorStatus status =
            made->setName(std::u16string(kPredefined[static_cast<std::size_t>(kind)].globalName).c_str());
        (void)made->setBlockInsertUnits(units);
        if (status == Tarn::eOk)
            status = table->add(id, made);
        (void)table->close();
        if (status != Tarn::eOk) {
            delete made;
            id = KoDbObjectId::kNull;
            return status;
        }
        // Contents are added only once the record is in the table, and so part of the drawing.
        status = buildMLeaderBlockContents(database, made, kind);
        (void)made->close();
        if (status != Tarn::eOk)
            id = KoDbObjectId::kNull;
        return status;
    }
    (void)record->setBlockInsertUnits(units);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (record->newIterator(iterator) == Tarn::eOk) {
        const std::unique_ptr<KoDbBlockTableRecordIterator> owned(iterator);
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            if (iterator->getEntity(entity, KoDb::kForWrite) != Tarn::eOk)
                continue;
            // Label definitions survive the clearing so that placeLabels can find them and update
            // them in place.
            if (!KoDbAttributeDefinition::cast(entity))
                (void)entity->erase();
            (void)entity->close();
        }
    }
    // Set before the contents are rebuilt and cleared again if that fails, so a non-null id goes
    // with success.
    id = record->objectId();
    const Tarn::ErrorStatus status = buildMLeaderBlockContents(database, record, kind);
    if (status != Tarn::eOk)
        id = KoDbObjectId::kNull;
    return status;
}

// Looks through the block table for the name and, for a predefined kind, makes the block if the
// search finds none. A null name or a missing drawing returns before the id is written.
Tarn::ErrorStatus KoMleaderPredefBlockContext::findOrCreate(const char16_t* name, KoDbObjectId& id) const
{
    KoDbDatabase* database = mDatabase;
    if (!name)
        return Tarn::eInvalidInput;
    if (!database)
        return Tarn::eNoDatabase;
    // Must be null before the search, since the loop below runs only until an id is found.
    id = KoDbObjectId::kNull;
    const std::int32_t kind = KoMleaderPredefBlockUtil::getPdBlockTypeByName(name);
    // A localized name also searches under its global name, so a block made in one language is
    // found in another. For a user block this stays empty and only the given name counts.
    const std::u16string_view global = kind >= kDetailCallout && kind <= kTagTriangle
                                           ? kPredefined[static_cast<std::size_t>(kind)].globalName
                                           : std::u16string_view();
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus opened = database->getSymbolTable(table, KoDb::kForRead); opened != Tarn::eOk)
        return opened;
    KoDbBlockTableIterator* iterator = nullptr;
    Tarn::ErrorStatus status = table->newIterator(iterator);
    if (status == Tarn::eOk) {
        const std::unique_ptr<KoDbBlockTableIterator> owned(iterator);
        // The first match in table order wins, whether it matched the given name or the global
        // one.
        for (; !iterator->done() && id.isNull(); iterator->step()) {
            KoDbBlockTableRecord* record = nullptr;
            if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            const char16_t* own = nullptr;
            if (isCandidate(*record, own) &&
                (sameIgnoringCase(own, name) || (!global.empty() && sameIgnoringCase(own, global))))
                id = record->objectId();
            (void)record->close();
        }
    }
    (void)table->close();
    // A user block that is not in the drawing is not an error: the status is eOk and the id is
    // null, so callers must check the id as well.
    if (status != Tarn::eOk || !id.isNull() || kind == kUserBlock)
        return status;
    // The table has been closed by now, which matters because createOrRefill opens it again for
    // writing.
    return createOrRefill(kind, nullptr, id);
}

} // namespace

// Turns a name into a kind, ignoring case: "_tagbox" gives 3, the row of the box. Null gives -1,
// an empty name the detail callout, and a name that matches no row kUserBlock.
std::int32_t KoMleaderPredefBlockUtil::getPdBlockTypeByName(const char16_t* name)
{
    if (!name)
        return -1;
    if (!*name)
        return kDetailCallout;
    for (std::size_t i = 0; i < kPredefined.size(); ++i)
        if (sameIgnoringCase(name, kPredefined[i].key))
            return static_cast<std::int32_t>(i);
    // Tried only after all the keys, so a translated name can never take precedence over a global
    // one.
    for (std::size_t i = 0; i < kPredefined.size(); ++i)
        if (sameIgnoringCase(name, kodb::messageText(kPredefined[i].localized)))
            return static_cast<std::int32_t>(i);
    return kUserBlock;
}

// Gives a name that does not depend on language: a block stored under a localized predefined name
// is reported by its global name, and other blocks by their own. An empty string means that the id
// is null, no drawing is current or the record cannot be read.
std::u16string KoMleaderPredefBlockUtil::globalPredefBlockName(const KoDbObjectId& blockId)
{
    if (blockId.isNull() || !workingDrawing())
        return {};
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, blockId, KoDb::kForRead) != Tarn::eOk)
        return {};
    const char16_t* name = nullptr;
    std::u16string result;
    if (record->getName(name) == Tarn::eOk && name) {
        const std::int32_t kind = getPdBlockTypeByName(name);
        // The name is copied into a string of its own while the record is still open, so the
        // result does not depend on the record after it is closed.
        result = kind >= kDetailCallout && kind <= kTagTriangle
                     ? std::u16string(kPredefined[static_cast<std::size_t>(kind)].globalName)
                     : std::u16string(name);
    }
    (void)record->close();
    return result;
}

// Works on the host's current drawing, whereas a style that is given a block name searches the
// drawing it belongs to.
Tarn::ErrorStatus KoMleaderPredefBlockUtil::getPredefBlockId(const char16_t* name, KoDbObjectId& id)
{
    return KoMleaderPredefBlockContext(workingDrawing()).findOrCreate(name, id);
}

// Naming the block leaves the mark that tells multileaders of a change as it is. A predefined block is found
// under its global name and made when the drawing lacks it.
Tarn::ErrorStatus KoDbMLeaderStyle::setBlockId(const char16_t* name)
{
    assertWriteEnabled();
    KoDbObjectId id;
    // A null name, a style outside any drawing and a failed search all end with a null id, which
    // clears the style's block. The call returns eOk even then, so the outcome shows only in the
    // stored id.
    if (name && database() && KoMleaderPredefBlockContext(database()).findOrCreate(name, id) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    KoDbImpMLeaderStyle::of(this)->blockId = id;
    return Tarn::eOk;
}
