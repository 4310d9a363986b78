// The exchange filing of a block reference and of a multiple insert: one writer and one reader serve both, the
// multiple insert passing its grid.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/context_data_iterators.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/references/block_reference_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "foundation/basics/message.h"

#include <optional>
#include <utility>

namespace {

// Turns a reference into group-coded values and back. Both ztxOutFields methods file the entity's
// own data, write a subclass marker and then hand over to ztxOutWorker; both ztxInFields methods
// follow the same order and check the marker before they call ztxInWorker. The writer leaves out
// values that equal their defaults unless the filer asks for them, and the reader accepts its
// groups in whatever order they come, insisting only on the block name and the position. The grid
// goes out as plain values and comes in through pointers, which are null for a plain reference.
constexpr std::int16_t kGroupAttributesFollow = 66;
constexpr std::int16_t kGroupBlockName = 2;
constexpr std::int16_t kGroupPosition = 10;
constexpr std::int16_t kGroupScaleX = 41;
constexpr std::int16_t kGroupScaleY = 42;
constexpr std::int16_t kGroupScaleZ = 43;
constexpr std::int16_t kGroupRotation = 50;
constexpr std::int16_t kGroupColumns = 70;
constexpr std::int16_t kGroupRows = 71;
constexpr std::int16_t kGroupColumnSpacing = 44;
constexpr std::int16_t kGroupRowSpacing = 45;

KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

// Finds a block record by name in the block table, which is closed again whether or not the name
// is there. A null name gives the same status as a null database; ztxInWorker treats every result
// but eOk alike.
Tarn::ErrorStatus lookUpBlock(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    if (!database || !name)
        return Tarn::eNoDatabase;
    KoDbBlockTable* table = nullptr;
    const Tarn::ErrorStatus opened = database->getSymbolTable(table, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus found = table->getAt(name, id);
    (void)table->close();
    return found;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockReference::ztxOutWorker(KoDbZtxFiler* filer, std::uint16_t columns, std::uint16_t rows,
                                                      double columnSpacing, double rowSpacing) const
{
    // With this set, each group below is written even at its default value; only the attributes
    // group still depends on the reference itself.
    const bool all = filer->includesDefaultValues();
    if (mHasAttributes)
        (void)filer->writeInt16(kGroupAttributesFollow, 1);
    {
        kodb::references::BlockAccess access(mBlock);
        if (access.status() != Tarn::eOk)
            return access.status();
        // An erased block is not written, and a file naming it could not be read back.
        if (access.block()->isErased())
            return Tarn::eWasErased;
        // A dynamic block that the format cannot keep is named as the anonymous block it is written as.
        const char16_t* shown = nullptr;
        // The text in shown is not what gets written. The call only stops the filing when the
        // record cannot give a name; the written name comes from exchangeName, which may depend on
        // the filer.
        const Tarn::ErrorStatus named = access.block()->getName(shown);
        if (named != Tarn::eOk)
            return named;
        (void)filer->writeString(kGroupBlockName, access.block()->blockImp()->exchangeName(filer).c_str());
    }
    // An entity list shows the placement of the current annotation scale; files carry the reference's own.
    const KoDbBlockPlacement& p = filer->filerType() == KoDb::kBagFiler ? placement() : mPlacement;
    (void)filer->writePoint3d(kGroupPosition, p.positionInEcs);
    // The comparison with 1.0 is exact. A scale of (2, 1, 1) without defaults writes group 41
    // alone, and the reader fills in the other two because it starts from a scale of 1.
    for (const auto& [code, value] : {std::pair{kGroupScaleX, p.scale.sx}, std::pair{kGroupScaleY, p.scale.sy},
                                      std::pair{kGroupScaleZ, p.scale.sz}})
        if (all || value != 1.0)
            (void)filer->writeDouble(code, value);
    if (all || p.rotation != 0.0)
        (void)filer->writeDouble(kGroupRotation, p.rotation);
    // A plain reference passes zeros for the grid, so this group and the three after it appear for
    // it only when defaults are wanted.
    if (all || columns != 0)
        (void)filer->writeUInt16(kGroupColumns, columns);
    if (all || rows != 0)
        (void)filer->writeUInt16(kGroupRows, rows);
    if (all || columnSpacing != 0.0)
        (void)filer->writeDouble(kGroupColumnSpacing, columnSpacing);
    if (all || rowSpacing != 0.0)
        (void)filer->writeDouble(kGroupRowSpacing, rowSpacing);
    if (all || !mNormal.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kodb::ztx::kNormal, mNormal);
    // The results of the single writes are dropped above, so the filer's own status is what
    // answers for them.
    return filer->filerStatus();
}

// Every group is read before anything is stored, so that a failed read leaves the reference as it was.
Tarn::ErrorStatus KoDbImpBlockReference::ztxInWorker(KoDbZtxFiler* filer, std::uint16_t* columns, std::uint16_t* rows,
                                                     double* columnSpacing, double* rowSpacing)
{
    // The copy starts from the present placement, so an absent rotation keeps its old value. The
    // scale is the exception: it restarts at 1, because the writer omits factors of 1 and an old
    // factor would otherwise survive.
    KoDbBlockPlacement read = mPlacement;
    read.scale = KoGeScale3d(1.0);
    KoGeVector3d normal = mNormal;
    KoDbObjectId block = mBlock;
    bool hasAttributes = mHasAttributes;
    bool haveBlock = false;
    bool havePosition = false;
    // Without a pointer the local starts at zero. Grid groups met in a plain reference are still
    // accepted, but their values have nowhere to go and are dropped at the end.
    std::uint16_t newColumns = columns ? *columns : 0;
    std::uint16_t newRows = rows ? *rows : 0;
    double newColumnSpacing = columnSpacing ? *columnSpacing : 0.0;
    double newRowSpacing = rowSpacing ? *rowSpacing : 0.0;
    const KoRxClass* cls = reference()->isA();
    // The class is compared exactly, not by descent: an object of a class derived from these two
    // has group 66 refused.
    const bool mayHaveAttributes = cls == KoDbBlockReference::desc() || cls == KoDbMInsertBlock::desc();
    // A reference that has no database yet looks up its block in the database of the filer.
    KoDbDatabase* db = database() ? database() : filer->database();

    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    bool stop = false;
    // The stop flag is tested first, so no further group is taken from the filer once a block name
    // could not be found.
    while (!stop && (status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupBlockName: {
            // Exchange files of release 13 and later hold every block record in their tables, before any
            // reference to it, so the name is found in the database being read.
            KoDbObjectId found;
            // A failed lookup leaves haveBlock unset and ends the loop. For a single name group
            // the reference is then refused below as one with no block name.
            if (lookUpBlock(db, item.resval.rstring, found) == Tarn::eOk) {
                block = found;
                haveBlock = true;
            } else
                stop = true;
            break;
        }
        case kGroupPosition:
            read.positionInEcs = pointOf(item);
            havePosition = true;
            break;
        // A factor of 0 would flatten the block and leave a transform without an inverse, so 1
        // takes its place: group 41 with 0.0 gives an x scale of 1.0. Negative factors, which
        // mirror, pass unchanged.
        case kGroupScaleX: read.scale.sx = item.resval.rreal == 0.0 ? 1.0 : item.resval.rreal; break;
        case kGroupScaleY: read.scale.sy = item.resval.rreal == 0.0 ? 1.0 : item.resval.rreal; break;
        case kGroupScaleZ: read.scale.sz = item.resval.rreal == 0.0 ? 1.0 : item.resval.rreal; break;
        case kGroupRotation: read.rotation = item.resval.rreal; break;
        case kGroupColumnSpacing: newColumnSpacing = item.resval.rreal; break;
        case kGroupRowSpacing: newRowSpacing = item.resval.rreal; break;
        // The cast brings the group's integer into the unsigned 16-bit range, so that -1 becomes
        // 65535.
        case kGroupColumns: newColumns = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupRows: newRows = static_cast<std::uint16_t>(item.resval.rint); break;
        case kodb::ztx::kNormal: {
            const KoGeVector3d v = pointOf(item).asVector();
            // The stored normal has unit length: (0, 0, 2) becomes (0, 0, 1). A zero vector has no
            // direction to normalize, so the Z axis stands in.
            normal = v.length() == 0.0 ? KoGeVector3d::kZAxis : v.normal();
            break;
        }
        case kGroupAttributesFollow:
            if (mayHaveAttributes) {
                hasAttributes = item.resval.rint != 0;
                break;
            }
            // Reached only by classes that may not have attributes; for them the group is as
            // unknown as the ones refused below.
            [[fallthrough]];
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // End of file is the normal way out of the loop. A stop leaves eOk in status, since the group
    // that caused it was itself read well.
    if (!stop && status != Tarn::eEndOfFile && status != Tarn::eOk)
        return status;
    // The name is checked before the position, so a record lacking both is refused for group 2.
    for (const auto& [code, present] :
         {std::pair{kGroupBlockName, haveBlock}, std::pair{kGroupPosition, havePosition}}) {
        if (!present) {
            return kodb::refuseMissingZtxGroup(filer, code);
        }
    }
    // From here on no step returns an error, which is what lets the new values replace the old
    // ones together.
    mPlacement = read;
    mNormal = normal;
    storeBlock(block);
    setHasAttributes(hasAttributes);
    // While this flag is set, queueAllScales ignores a further highlight. Clearing it lets the
    // next highlight queue the changed reference again.
    mRegenQueued = false;
    mRegenViewport = KoDbObjectId::kNull;
    if (columns)
        *columns = newColumns;
    if (rows)
        *rows = newRows;
    if (columnSpacing)
        *columnSpacing = newColumnSpacing;
    if (rowSpacing)
        *rowSpacing = newRowSpacing;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockReference::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockReference");
    return referenceImp()->ztxOutWorker(filer, 0, 0, 0.0, 0.0);
}

Tarn::ErrorStatus KoDbBlockReference::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // A whole file read replaces the placements of the other scales, which are loaded again once it is done; a
    // record changed through an entity list keeps them.
    std::optional<KoDbObjectContextDataRefresher> kept;
    // Exactly one of the two is filled. Both belong to the whole function, so the one in use is
    // created before the entity's data are read and destroyed only after ztxInWorker has returned.
    std::optional<KoDbObjectContextDataRefresher> reloaded;
    if (filer->filerType() == KoDb::kFileFiler)
        reloaded.emplace(this, KoString(u"KODB_ANNOTATIONSCALES"), true);
    else
        kept.emplace(this, KoString(u"KODB_ANNOTATIONSCALES"));
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbBlockReference"))
        return filer->filerStatus();
    return referenceImp()->ztxInWorker(filer, nullptr, nullptr, nullptr, nullptr);
}

Tarn::ErrorStatus KoDbMInsertBlock::ztxOutFields(KoDbZtxFiler* filer) const
{
    // Calls the entity's method directly, past that of KoDbBlockReference, which would write its
    // own marker and a set of groups without the grid.
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbMInsertBlock");
    const KoDbImpMInsertBlock* m = minsertImp();
    return m->ztxOutWorker(filer, m->columns, m->rows, m->columnSpacing, m->rowSpacing);
}

Tarn::ErrorStatus KoDbMInsertBlock::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbMInsertBlock"))
        return filer->filerStatus();
    KoDbImpMInsertBlock* m = minsertImp();
    // The worker reads the present grid through these pointers and writes to them only after the
    // whole record was accepted, so a refused record keeps the old grid.
    return m->ztxInWorker(filer, &m->columns, &m->rows, &m->columnSpacing, &m->rowSpacing);
}
