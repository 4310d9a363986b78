// The exchange filing of dimensions: the "KoDbDimension" subclass after the entity's, then the kind's subclass.
// Files carry the default scale's values and entity lists the current scale's.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_groups.h"
#include "annotation/dimensions/kinds/aligned_dimension_imp.h"
#include "annotation/dimensions/messages.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"

namespace {

using enum kodb::dimension::Group;

// The groups of the "KoDbAlignedDimension" subclass, which the rotated kind shares.
enum AlignedGroup : std::int16_t {
    // These codes count only after the "KoDbAlignedDimension" marker: writeAlignedGroups writes
    // them there and readAlignedGroups is where they are taken, so they must not be looked for in
    // the common subclass.
    kGroupExtensionLine1 = 13,
    kGroupExtensionLine2 = 14,
    kGroupSparePoint1 = 15, // written as zeros when defaults are asked for and passed over when read
    kGroupSparePoint2 = 16,
    kGroupSpareLength = 40,
    kGroupRotation = 50,
};

// Bits that are joined to the kind's number in the type group and tested one by one on reading.
// With a kind number of 1, a text that is not at its default place and a block of its own, the
// group holds 1 + 128 + 32 = 161.
constexpr std::uint8_t kTypeUserText = 128;
constexpr std::uint8_t kTypeOwnBlock = 32;

std::int32_t versionOf(const KoDbZtxFiler* filer)
{
    // The status of the call is dropped, so these starting values stand for a filer that sets
    // neither: it is then written to as one of the current version.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

// Reads the point member of the value union, so the caller must already know from the group code
// that the item holds a point.
KoGePoint3d pointOf(const resbuf& item)
{
    return {item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]};
}

// The name of a symbol table record, by which exchange files refer to it. A null id, a record that
// cannot be opened and a name that cannot be read all give an empty string, which the caller takes
// as "write no group".
template <typename Record>
KoString nameOf(const KoDbObjectId& id)
{
    KoString name;
    Record* record = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(record, id, KoDb::kForRead) != Tarn::eOk)
        return name;
    // A failed call may have left something in the string; it is emptied so that callers need to
    // test for one thing only.
    if (record->getName(name) != Tarn::eOk)
        name = KoString();
    (void)record->close();
    return name;
}

// The per-scale data that a filer carries: the current scale's for entity lists, else the default's.
KoDbDimensionObjectContextData* dataFor(const KoDbImpDimension& d, const KoDbZtxFiler* filer)
{
    // An entity list of a dimension without current data falls through to the default scale. That
    // may be null too, which is why the writers test the pointer before each use.
    if (filer->filerType() == KoDb::kBagFiler)
        if (KoDbDimensionObjectContextData* current = d.currentData())
            return current;
    return d.defaultData();
}

// The database in which names are looked up: the dimension's own, then the filer's, then the
// host's working one. The result is null when there is none of them, and recordNamed then answers
// eNoDatabase.
KoDbDatabase* databaseFor(const KoDbImpDimension& d, const KoDbZtxFiler* filer)
{
    if (KoDbDatabase* own = d.dimension()->database())
        return own;
    if (KoDbDatabase* read = filer->database())
        return read;
    return kodbHostApplicationServices() ? kodbHostApplicationServices()->workingDatabase() : nullptr;
}

// Finds a record's id by name in the table of the given type. A null name is looked up as an empty
// one, and the table is closed again whether or not the name is found.
template <typename Table>
Tarn::ErrorStatus recordNamed(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    if (!database)
        return Tarn::eNoDatabase;
    Table* table = nullptr;
    Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = table->getAt(name ? name : u"", id);
    (void)table->close();
    return status;
}

} // namespace

// The public doors

Tarn::ErrorStatus KoDbDimension::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDimension& d = *dimensionImp();
    // Chosen once, so that the common subclass and the kind's subclass describe the same scale.
    const KoDbDimensionObjectContextData* data = dataFor(d, filer);
    // The order is that of the groups in the file. A failure in the first part keeps the tail from
    // being written, and the kind's subclass follows only when both went well.
    if (d.ztxOutDimensionData(filer, data) != Tarn::eOk || d.ztxOutDimensionDataTail(filer) != Tarn::eOk)
        return filer->filerStatus();
    return d.ztxOutKind(filer, data);
}

Tarn::ErrorStatus KoDbDimension::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // The filer's own error is preferred over the status of the base class, which is used only
    // when the filer reports none.
    if (status != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : status;
    // Without the marker nothing of the dimension is read: neither the common groups nor the
    // kind's, and the caller gets whatever status the filer holds.
    if (!filer->atSubclassData(u"KoDbDimension"))
        return filer->filerStatus();
    KoDbImpDimension& d = *dimensionImp();
    // This point is filed in the common subclass but belongs to the kind, so it is held here until
    // ztxInKind can store it; for the aligned kinds it becomes the dimension line point.
    KoGePoint3d definition;
    const Tarn::ErrorStatus common = d.ztxInDimensionData(filer, definition);
    if (common != Tarn::eOk)
        return common;
    return d.ztxInKind(filer, definition);
}

// The common subclass

KoGePoint3d KoDbImpDimension::definitionPoint(const KoDbDimensionObjectContextData*) const
{
    return KoGePoint3d();
}

// Writes the first part of the common subclass. Without data for a scale the text goes out at 0,0
// in the plane, the arrow flips as 0 and the type with the bit for a user-placed text.
Tarn::ErrorStatus KoDbImpDimension::ztxOutDimensionData(KoDbZtxFiler* filer,
                                                        const KoDbDimensionObjectContextData* data) const
{
    const bool defaults = filer->includesDefaultValues();
    const std::int32_t version = versionOf(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbDimension");
    const std::u16string block = kodb::exchangeBlockName(data ? data->blockIndex() : KoDbObjectId::kNull, filer);
    if (!block.empty())
        (void)filer->writeString(kGroupBlock, block.c_str());
    (void)filer->writePoint3d(kGroupDefinition, definitionPoint(data));
    // The text location has two coordinates in the dimension's plane; the elevation travels as the
    // third, and the reader takes it back from there.
    const KoGePoint2d text = data ? data->textLocation() : KoGePoint2d();
    (void)filer->writePoint3d(kGroupTextPosition, KoGePoint3d(text.x, text.y, elevation));
    // The test is on the coordinates in the plane, while the point is written in world
    // coordinates. The reader turns it back with the normal it has read.
    if (defaults || blockInsertPoint.x != 0.0 || blockInsertPoint.y != 0.0)
        (void)filer->writePoint3d(kGroupInsertion, toWorld(blockInsertPoint));
    std::int16_t type = dimensionType();
    // The bit is the reverse of the stored flag: it is set when the text is not at its default
    // location.
    if (!data || !data->defTextLocation())
        type = static_cast<std::int16_t>(type | kTypeUserText);
    if (data && data->isOwnDimBlock())
        type = static_cast<std::int16_t>(type | kTypeOwnBlock);
    if (defaults || type != 0)
        (void)filer->writeInt16(kGroupType, type);
    const std::u16string& userText = cachedDimensionText();
    if (defaults || !userText.empty())
        (void)filer->writeString(kGroupText, userText.c_str());
    recordFieldChecksum(version, false);
    // The reader leaves a field alone when its group is absent. For a round trip without defaults,
    // a dimension must therefore start its read with the values skipped here: 5, 1, 1.0 and -1.0.
    if (version >= KoDb::kZsf2000) {
        if (defaults || textAttachment != 5)
            (void)filer->writeInt16(kGroupAttachment, static_cast<std::int16_t>(textAttachment));
        if (defaults || textLineSpacingStyle != 1)
            (void)filer->writeInt16(kGroupLineSpacingStyle, static_cast<std::int16_t>(textLineSpacingStyle));
        if (defaults || textLineSpacingFactor != 1.0)
            (void)filer->writeDouble(kGroupLineSpacingFactor, textLineSpacingFactor);
        if (defaults || measurement != -1.0)
            (void)filer->writeDouble(kGroupMeasurement, measurement);
    }
    // These three are written even when they are all 0 and defaults are not asked for, unlike the
    // groups above. The limit is the version value one below kZsf2010.
    if (version >= KoDb::kZsf2010 - 1) {
        (void)filer->writeInt16(kGroupFlipArrow, data && data->isFlipArrow() ? 1 : 0);
        (void)filer->writeInt16(kGroupFirstArrowFlipped, data && data->getArrowFirstIsFlipped() ? 1 : 0);
        (void)filer->writeInt16(kGroupSecondArrowFlipped, data && data->getArrowSecondIsFlipped() ? 1 : 0);
    }
    // The results of the single writes are dropped, so the filer's status is where a failure among
    // them shows.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpDimension::ztxOutDimensionDataTail(KoDbZtxFiler* filer) const
{
    const bool defaults = filer->includesDefaultValues();
    // The linear kinds keep their obliquing angle here, so that a round trip through an exchange file keeps it.
    const double angle52 = oblique();
    if (defaults || angle52 != 0.0)
        (void)filer->writeDouble(kGroupOblique, angle52);
    const KoDbDimensionObjectContextData* current = currentData();
    const double rotation = current ? current->textRotation() : 0.0;
    if (defaults || rotation != 0.0)
        (void)filer->writeDouble(kGroupTextRotation, rotation);
    if (blockScale.sx != 1.0 || blockScale.sy != 1.0 || blockScale.sz != 1.0)
        (void)filer->writeDouble(kGroupBlockScale, blockScale.sz);
    if (defaults || blockRotation != 0.0)
        (void)filer->writeDouble(kGroupBlockRotation, blockRotation);
    if (defaults || horizontalRotation != 0.0)
        (void)filer->writeDouble(kGroupHorizontalRotation, horizontalRotation);
    // A normal along the world Z axis is left out; on reading, a missing group keeps the normal
    // that the dimension already has.
    if (defaults || !normal.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kodb::ztx::kNormal, normal);
    // The style is filed by name. When no name can be had the group is left out, and a later read
    // keeps the style the dimension has instead of failing on a lookup.
    const KoString style = nameOf<KoDbDimStyleTableRecord>(dimensionStyle);
    if (!style.isEmpty())
        (void)filer->writeString(kGroupStyle, style);
    return filer->filerStatus();
}

// A block table that cannot be opened fails the read with its status: a damaged or foreign file must not stop the
// program.
Tarn::ErrorStatus KoDbImpDimension::ztxInDimensionData(KoDbZtxFiler* filer, KoGePoint3d& definition)
{
    annotationGrips.clear();
    // The per-scale values read below go to the default scale, whichever filer brings them. Where
    // this is null they are dropped, and the groups that belong to the dimension itself are still
    // taken.
    KoDbDimensionObjectContextData* data = defaultData();
    KoDbDatabase* database = databaseFor(*this, filer);
    // The insertion point is only noted in the loop: it can be turned into the plane only with the
    // final normal, whose group may come later.
    bool hasInsertion = false;
    KoGePoint3d insertion;
    // Flips are gathered and applied together after the loop, and one whose group is missing
    // counts as false. If only the first arrow's group comes with 1, the result is false, true,
    // false.
    bool flips[3] = {false, false, false};
    bool flipsRead = false;
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    // Groups are taken in whatever order they come, and a repeated one overwrites the earlier
    // value. The loop ends at the first status other than eOk, of which eEndOfFile is the normal
    // end.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupText:
            // A string cannot be built from a null pointer, so a group without text empties the
            // dimension text.
            dimensionText = item.resval.rstring ? std::u16string(item.resval.rstring) : std::u16string();
            break;
        case kGroupBlock:
            if (const Tarn::ErrorStatus found = ztxInBlockName(filer, database, data, item.resval.rstring);
                found != Tarn::eOk)
                return found;
            break;
        case kGroupStyle:
            if (const Tarn::ErrorStatus found = ztxInStyleName(filer, database, item.resval.rstring);
                found != Tarn::eOk)
                return found;
            break;
        case kGroupDefinition: definition = pointOf(item); break;
        case kGroupTextPosition:
            if (data)
                (void)data->setTextLocation(KoGePoint2d(item.resval.rpoint[0], item.resval.rpoint[1]), false);
            elevation = item.resval.rpoint[2];
            break;
        case kGroupInsertion:
            insertion = pointOf(item);
            hasInsertion = true;
            break;
        case kGroupLineSpacingFactor: textLineSpacingFactor = item.resval.rreal; break;
        case kGroupMeasurement: measurement = item.resval.rreal; break;
        case kGroupBlockScale:
            if (!(blockScale.sx == 1.0 && blockScale.sy == 1.0 && blockScale.sz == 1.0 && item.resval.rreal == 1.0))
                blockScale.sz = item.resval.rreal;
            break;
        case kGroupHorizontalRotation: horizontalRotation = item.resval.rreal; break;
        case kGroupOblique: setOblique(item.resval.rreal); break;
        case kGroupTextRotation:
            if (data)
                (void)data->setTextRotation(item.resval.rreal);
            break;
        case kGroupBlockRotation: blockRotation = item.resval.rreal; break;
        case kGroupType:
            // With the value 161, the bit 128 is set, so the text is not at its default location,
            // and the bit 32 is set, so the block is the dimension's own.
            if (data) {
                (void)data->setDefTextLocation((item.resval.rint & kTypeUserText) == 0);
                (void)data->setOwnDimBlock((item.resval.rint & kTypeOwnBlock) != 0);
            }
            // The whole value is handed on, including the two bits above, and also when there is
            // no data for a scale.
            takeTypeBits(item.resval.rint);
            break;
        case kGroupAttachment: textAttachment = item.resval.rint; break;
        case kGroupLineSpacingStyle: textLineSpacingStyle = item.resval.rint; break;
        case kGroupFlipArrow:
        case kGroupFirstArrowFlipped:
        case kGroupSecondArrowFlipped:
            // The subtraction gives the index, 0 to 2, so the three codes must stay consecutive
            // and in this order: 73 gives 0, 74 gives 1 and 75 gives 2.
            flips[item.restype - kGroupFlipArrow] = item.resval.rint > 0;
            flipsRead = true;
            break;
        case kodb::ztx::kNormal:
            normal = KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        // A group that is not known here ends the read at once. Fields set by earlier groups keep
        // their new values, but the steps after the loop are not reached.
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return status;
    // The normal is settled now, so the world point can be brought into the plane; its height
    // there is dropped, as the elevation comes with the text position.
    if (hasInsertion) {
        const KoGePoint3d inPlane = toPlane(insertion);
        blockInsertPoint = KoGePoint2d(inPlane.x, inPlane.y);
    }
    if (data && flipsRead)
        takeArrowFlips(*data, flips);
    // Clears this one bit and keeps the others. The complement is computed as an int, hence the
    // cast back.
    flags = static_cast<std::uint8_t>(flags & ~kStyleReactor);
    // Only an entity list asks for the block to be rebuilt. This comes after the setters above so
    // that its value is the one that stands, and readAlignedGroups takes care to keep it.
    if (data)
        (void)data->setRecomputeDimBlock(filer->filerType() == KoDb::kBagFiler);
    // What a file holds is drawn as read: its graphics count as unchanged.
    if (filer->filerType() == KoDb::kFileFiler)
        kodbClearGraphicsModified(dimension());
    return filer->filerStatus();
}

// Group 2: the scale's block, which must be in the drawing.
Tarn::ErrorStatus KoDbImpDimension::ztxInBlockName(KoDbZtxFiler* filer, KoDbDatabase* database,
                                                   KoDbDimensionObjectContextData* data, const char16_t* name)
{
    KoDbObjectId block;
    const Tarn::ErrorStatus found = recordNamed<KoDbBlockTable>(database, name, block);
    if (found != Tarn::eOk) {
        // The error is given to the filer together with the name that was looked for, and the
        // returned status makes ztxInDimensionData stop.
        filer->setError(found, kodb::messageText(kodb::msg::ztxDimensionBlockMissing), name ? name : u"");
        return found;
    }
    // The lookup comes first, so a missing block fails the read even when there is no data to hold
    // its id.
    if (data)
        (void)data->setBlockIndex(block);
    return Tarn::eOk;
}

// Group 3: the style, which must be in the drawing; without a style table to look in, the drawing's current style
// stands in.
Tarn::ErrorStatus KoDbImpDimension::ztxInStyleName(KoDbZtxFiler* filer, KoDbDatabase* database, const char16_t* name)
{
    KoDbDimStyleTable* styles = nullptr;
    // A null database skips this branch: the lookup below then fails with eNoDatabase, and the
    // read is refused instead of falling back to a current style.
    if (database && database->getSymbolTable(styles, KoDb::kForRead) != Tarn::eOk) {
        dimensionStyle = database->dimstyle();
        return Tarn::eOk;
    }
    // The table was opened only to learn that it can be; it is closed here because recordNamed
    // opens it again for itself.
    if (styles)
        (void)styles->close();
    KoDbObjectId style;
    // Whatever the lookup reports, the caller sees eInvalidInput, whereas a missing block passes
    // its own status on.
    if (recordNamed<KoDbDimStyleTable>(database, name, style) != Tarn::eOk) {
        filer->setError(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxDimensionStyleMissing), name ? name : u"");
        return Tarn::eInvalidInput;
    }
    dimensionStyle = style;
    return Tarn::eOk;
}

// The arrow flips of groups 73 to 75; taking them does not ask for a rebuild.
void KoDbImpDimension::takeArrowFlips(KoDbDimensionObjectContextData& data, const bool (&flips)[3])
{
    // The rebuild flag is saved before the three setters and put back after them, so whatever they
    // do to it has no effect.
    const bool rebuild = data.recomputeDimBlock();
    (void)data.setFlipArrow(flips[0]);
    (void)data.setArrowFirstIsFlipped(flips[1]);
    (void)data.setArrowSecondIsFlipped(flips[2]);
    (void)data.setRecomputeDimBlock(rebuild);
}

// Every kind files its own data: a dimension of no kind reaching here is a fault of the program.
Tarn::ErrorStatus KoDbImpDimension::ztxOutKind(KoDbZtxFiler*, const KoDbDimensionObjectContextData*) const
{
    // No value is returned after this, so the macro must not come back to the caller.
    KODB_FATAL(u"a dimension of no kind cannot be written");
}

Tarn::ErrorStatus KoDbImpDimension::ztxInKind(KoDbZtxFiler*, const KoGePoint3d&)
{
    KODB_FATAL(u"a dimension of no kind cannot be read");
}

// The aligned and rotated kinds

KoGePoint3d KoDbImpAlignedDimension::definitionPoint(const KoDbDimensionObjectContextData* data) const
{
    // Data that is not of the aligned class gives a null pointer here, and the origin is written
    // in place of a dimension line point.
    const auto* aligned = KoDbAlignedDimensionObjectContextData::cast(data);
    return aligned ? aligned->dimLinePoint() : KoGePoint3d();
}

namespace {

// Writes what the aligned and rotated kinds have in common. Group 50 is left to the callers, since
// its value and the condition for writing it differ between the two.
void writeAlignedGroups(KoDbZtxFiler* filer, const KoDbImpAlignedDimension& d)
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbAlignedDimension");
    (void)filer->writePoint3d(kGroupExtensionLine1, d.xLine1Point);
    (void)filer->writePoint3d(kGroupExtensionLine2, d.xLine2Point);
    if (filer->includesDefaultValues()) {
        (void)filer->writePoint3d(kGroupSparePoint1, KoGePoint3d());
        (void)filer->writePoint3d(kGroupSparePoint2, KoGePoint3d());
        (void)filer->writeDouble(kGroupSpareLength, 0.0);
    }
}

// The groups of the "KoDbAlignedDimension" subclass; the rotated kind keeps group 50, the aligned one drops it.
Tarn::ErrorStatus readAlignedGroups(KoDbZtxFiler* filer, KoDbImpAlignedDimension& d, const KoGePoint3d& definition,
                                    double* rotation)
{
    // When the marker is missing the extension line points stay as they were and the definition
    // point is not stored.
    if (!filer->atSubclassData(u"KoDbAlignedDimension"))
        return filer->filerStatus();
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupExtensionLine1: d.xLine1Point = pointOf(item); break;
        case kGroupExtensionLine2: d.xLine2Point = pointOf(item); break;
        // The aligned kind passes a null pointer. The group must still have a case of its own, or
        // a file that carries it would be refused by the default branch.
        case kGroupRotation:
            if (rotation)
                *rotation = item.resval.rreal;
            break;
        // Consumed without effect. The writer puts these out when defaults are asked for, so
        // without the cases such output could not be read back.
        case kGroupSparePoint1:
        case kGroupSparePoint2:
        case kGroupSpareLength: break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return status;
    // The definition point is stored only once the whole subclass has been read. The rebuild flag
    // is carried around the setter so that the choice made in ztxInDimensionData holds: true for
    // an entity list, false for a file.
    if (auto* data = KoDbAlignedDimensionObjectContextData::cast(d.defaultData())) {
        const bool rebuild = data->recomputeDimBlock();
        (void)data->setDimLinePoint(definition);
        (void)data->setRecomputeDimBlock(rebuild);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbImpAlignedDimension::ztxOutKind(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData*) const
{
    writeAlignedGroups(filer, *this);
    // The aligned kind has no rotation of its own; with defaults asked for it writes 0, which its
    // reader then drops.
    if (filer->includesDefaultValues())
        (void)filer->writeDouble(kGroupRotation, 0.0);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAlignedDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    const Tarn::ErrorStatus status = readAlignedGroups(filer, *this, definition, nullptr);
    return status != Tarn::eOk ? status : filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpRotatedDimension::ztxOutKind(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData*) const
{
    // The rotation follows the shared groups and precedes the "KoDbRotatedDimension" marker,
    // because readAlignedGroups is what takes group 50. Nothing is written after that marker.
    writeAlignedGroups(filer, *this);
    if (filer->includesDefaultValues() || rotation != 0.0)
        (void)filer->writeDouble(kGroupRotation, rotation);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbRotatedDimension");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpRotatedDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    // Starts from the present value because a rotation of 0 may have been left out of the file: a
    // missing group then changes nothing. The member itself is set only after the subclass was
    // read without an error.
    double read = rotation;
    const Tarn::ErrorStatus status = readAlignedGroups(filer, *this, definition, &read);
    if (status != Tarn::eOk)
        return status;
    rotation = read;
    // Steps over the closing marker, which has no groups to read. Where it is missing, the filer's
    // status decides the result, and the values already read stay.
    if (!filer->atSubclassData(u"KoDbRotatedDimension"))
        return filer->filerStatus();
    return Tarn::eOk;
}
