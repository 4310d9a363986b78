/*
 * Saves and loads the table format and the merged ranges through two kinds of filer, after the
 * base class has handled its own part. Both readers gather ranges in a local list and hand it to
 * keepSoundRanges, which refills the shared mergedRanges. Edge sharing and format inheritance are
 * then rebuilt by afterRead, which works on the loaded formats. The zsf reader must follow its
 * writer field by field, while the ztx reader goes by group codes. The public methods at the end
 * forward to the implementation object.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "tables/data/table_data/formatted/formatted_table_data_imp.h"
#include "tables/data/table_data/record_filing.h"

using Imp = KoDbImpFormattedTableData;
using namespace KoCellRanges;
using namespace kodb::tabledata;

namespace {

// Codes 91 to 94 repeat for each merged range, and 94 closes a range on reading, so the writer has
// to put it last.
enum Group : std::int16_t {
    kGroupTableFormat = 300,
    kGroupMergedCount = 90,
    kGroupTop = 91,
    kGroupLeft = 92,
    kGroupBottom = 93,
    kGroupRight = 94,
};

} // namespace

// A merged range from a file is kept only while it is ordered, inside the table and apart from those before it:
// every operation on merges relies on that.
namespace {

void keepSoundRanges(Imp& imp, std::vector<KoCellRange>& read)
{
    imp.mergedRanges.clear();
    const auto* table = KoDbLinkedTableData::cast(imp.publicObject());
    for (const KoCellRange& range : read) {
        if (!isInside(table, range))
            continue;
        // Ranges are tested in file order and the earlier one wins: after rows 0 to 1, columns 0
        // to 1, a range of rows 1 to 2, columns 1 to 2 shares cell (1, 1) and is left out.
        bool apart = true;
        for (const KoCellRange& kept : imp.mergedRanges)
            apart = apart && !intersects(kept, range);
        if (apart)
            imp.mergedRanges.push_back(range);
    }
}

} // namespace

void Imp::afterRead()
{
    // Edges are joined first, so that inheritance is refreshed on formats that already hold the
    // shared lines.
    shareAllEdges();
    refreshFormatInheritance(wholeTable(KoDbLinkedTableData::cast(publicObject())), 15);
}

Tarn::ErrorStatus Imp::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpLinkedTableData::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)tableFormat.zsfOutFields(filer);
    (void)filer->writeInt32(static_cast<std::int32_t>(mergedRanges.size()));
    // The corners are bare integers with no codes to tell them apart, so this order must match
    // zsfInFields.
    for (const KoCellRange& range : mergedRanges) {
        (void)filer->writeInt32(range.topRow);
        (void)filer->writeInt32(range.leftColumn);
        (void)filer->writeInt32(range.bottomRow);
        (void)filer->writeInt32(range.rightColumn);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus Imp::zsfInFields(KoDbZsfFiler* filer, bool replay)
{
    prepareForWrite(true);
    // Cleared before a read can fail, so that an early return leaves no merges from the previous
    // contents.
    mergedRanges.clear();
    if (const Tarn::ErrorStatus status = KoDbImpLinkedTableData::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = tableFormat.zsfInFields(filer); status != Tarn::eOk)
        return status;
    tableFormat.setFormatKind(4);
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    std::vector<KoCellRange> read;
    // The list grows range by range with no reservation for count, so a count larger than the data
    // ends in a failed read, and mergedRanges stays empty.
    for (std::int32_t i = 0; i < count; ++i) {
        KoCellRange range;
        if (filer->readInt32(&range.topRow) != Tarn::eOk || filer->readInt32(&range.leftColumn) != Tarn::eOk ||
            filer->readInt32(&range.bottomRow) != Tarn::eOk || filer->readInt32(&range.rightColumn) != Tarn::eOk)
            return filer->filerStatus();
        read.push_back(range);
    }
    keepSoundRanges(*this, read);
    // With replay set, edges and inheritance are left as they were read.
    if (!replay)
        afterRead();
    return filer->filerStatus();
}

Tarn::ErrorStatus Imp::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpLinkedTableData::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(100, u"KoDbFormattedTableData");
    (void)filer->writeString(kGroupTableFormat, u"TABLEFORMAT");
    (void)tableFormat.ztxOutFields(filer);
    (void)filer->writeInt32(kGroupMergedCount, static_cast<std::int32_t>(mergedRanges.size()));
    for (const KoCellRange& range : mergedRanges) {
        (void)filer->writeInt32(kGroupTop, range.topRow);
        (void)filer->writeInt32(kGroupLeft, range.leftColumn);
        (void)filer->writeInt32(kGroupBottom, range.bottomRow);
        (void)filer->writeInt32(kGroupRight, range.rightColumn);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus Imp::ztxInFields(KoDbZtxFiler* filer)
{
    prepareForWrite(true);
    if (const Tarn::ErrorStatus status = KoDbImpLinkedTableData::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbFormattedTableData"))
        return filer->filerStatus();
    std::vector<KoCellRange> read;
    KoCellRange pending;
    // The callback can only answer true or false, so the format's own error is kept here and wins
    // over the group status at the end.
    Tarn::ErrorStatus formatStatus = Tarn::eOk;
    const Tarn::ErrorStatus status = readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        // The stored count is passed over, because each group 94 adds one range by itself.
        case kGroupMergedCount: return true;
        case kGroupTop: pending.topRow = item.resval.rlong; return true;
        case kGroupLeft: pending.leftColumn = item.resval.rlong; return true;
        case kGroupBottom: pending.bottomRow = item.resval.rlong; return true;
        case kGroupRight:
            pending.rightColumn = item.resval.rlong;
            read.push_back(pending);
            // Reset so that a corner missing from the next range is not filled from this one.
            pending = KoCellRange{};
            return true;
        case kGroupTableFormat:
            formatStatus = tableFormat.ztxInFields(filer);
            tableFormat.setFormatKind(4);
            return formatStatus == Tarn::eOk;
        default: return false;
        }
    });
    // Unlike zsfInFields, this also runs when reading stopped early: ranges completed so far are
    // kept and the edges are still joined.
    keepSoundRanges(*this, read);
    afterRead();
    return formatStatus != Tarn::eOk ? formatStatus : status;
}

Tarn::ErrorStatus KoDbFormattedTableData::zsfInFields(KoDbZsfFiler* filer)
{
    return Imp::of(this)->zsfInFields(filer, false);
}

Tarn::ErrorStatus KoDbFormattedTableData::zsfOutFields(KoDbZsfFiler* filer) const
{
    return Imp::of(this)->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbFormattedTableData::ztxInFields(KoDbZtxFiler* filer)
{
    return Imp::of(this)->ztxInFields(filer);
}

Tarn::ErrorStatus KoDbFormattedTableData::ztxOutFields(KoDbZtxFiler* filer) const
{
    return Imp::of(this)->ztxOutFields(filer);
}
