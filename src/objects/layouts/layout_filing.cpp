/*
 * Reads and writes a layout in the binary format and in the exchange format. Each of the four
 * methods lets KoDbPlotSettings file its part first and then handles the layout's own values. The
 * binary format has no tags, so zsfInFields must read in exactly the order, and under the same
 * conditions on filer type and version, in which zsfOutFields writes. Both readers collect values
 * in local variables and assign them once reading has succeeded, so a failure leaves the layout's
 * own values as they were.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/symbols/views/ucs_plane.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/layouts/layout_imp.h"

namespace {

// Bits of the flag word, which both formats share: a value of 2 means plimcheck is on and
// psltscale is off.
enum LayoutFlag : std::uint16_t {
    kFlagPsltscale = 1,
    kFlagPlimcheck = 2,
};

// Packs the two switches into one word. Both readers unpack it with the same masks.
std::uint16_t layoutFlags(const KoDbImpLayout& imp)
{
    return static_cast<std::uint16_t>((imp.psltscale ? kFlagPsltscale : 0) | (imp.plimcheck ? kFlagPlimcheck : 0));
}

// A template because the binary and the exchange filer have the same version call without being
// passed as a common type here. maintenance is an output.
template <typename Filer>
std::int32_t fileVersion(const Filer* filer, std::int32_t& maintenance)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion release{};
    (void)filer->zsfVersion(version, release);
    maintenance = release;
    return version;
}

// Releases of the 2000 format whose files repeated the layout's name as the page set-up name.
constexpr std::int32_t kFirstRepeatedNameMaintenance = 41;
constexpr std::int32_t kLastRepeatedNameMaintenance = 42;

// Both conditions count: maintenance release 41 of the 2000 format qualifies, 43 does not, and
// neither does release 41 of another format version.
bool dropsPageSetupName(std::int32_t version, std::int32_t maintenance)
{
    return version == KoDb::kZsf2000 &&
           (maintenance == kFirstRepeatedNameMaintenance || maintenance == kLastRepeatedNameMaintenance);
}

// Turns the entity name of an exchange item into an id. A name that cannot be resolved gives the
// null id and does not stop the reading.
KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// Used for undo data. Its sequence must match readPaperState item by item, since nothing in the
// stream marks where a value begins.
void writePaperState(KoDbZsfFiler* filer, const kodb::spstuff& state)
{
    (void)state.ucs->zsfOutFields(filer);
    for (const std::int16_t value : state.shorts)
        (void)filer->writeInt16(value);
    // The 64-bit values go out as their 8 raw bytes, in the machine's own order, and come back the
    // same way.
    for (const std::int64_t value : state.first)
        (void)filer->writeBytes(&value, sizeof value);
    (void)filer->writeInt32(state.word);
    for (const std::int64_t value : state.second)
        (void)filer->writeBytes(&value, sizeof value);
    (void)filer->writeDouble(state.real);
    for (const std::int64_t value : state.third)
        (void)filer->writeBytes(&value, sizeof value);
}

// The mirror of writePaperState; a change to one needs the same change to the other.
void readPaperState(KoDbZsfFiler* filer, kodb::spstuff& state)
{
    (void)state.ucs->zsfInFields(filer);
    for (std::int16_t& value : state.shorts)
        (void)filer->readInt16(&value);
    for (std::int64_t& value : state.first)
        (void)filer->readBytes(&value, sizeof value);
    (void)filer->readInt32(&state.word);
    for (std::int64_t& value : state.second)
        (void)filer->readBytes(&value, sizeof value);
    (void)filer->readDouble(&state.real);
    for (std::int64_t& value : state.third)
        (void)filer->readBytes(&value, sizeof value);
}

// The group codes of a layout in the exchange format; its coordinate system files its own.
namespace group {
enum : std::int16_t {
    kName = 1,
    kFlags = 70,
    kTabOrder = 71,
    kLimitsMin = 10,
    kLimitsMax = 11,
    kInsertionBase = 12,
    kExtentsMin = 14,
    kExtentsMax = 15,
    kBlockId = 330, // the layout's block record
    kActiveViewportId = 331,
    kOlderElevation = 56, // the elevation, in files before version 22
};
} // namespace group

} // namespace

Tarn::ErrorStatus KoDbLayout::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbPlotSettings::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpLayout* imp = layoutImp();
    std::int32_t maintenance = 0;
    const std::int32_t version = fileVersion(filer, maintenance);
    const KoDb::FilerType type = filer->filerType();
    // Undo has to bring back the working state too, which the other filers leave out: the paper
    // state, the vxTable id and the last command values.
    if (type == KoDb::kUndoFiler) {
        writePaperState(filer, imp->paperState);
        (void)filer->writeBool(imp->vxTable.isNull());
        (void)filer->writeHardOwnershipId(imp->vxTable);
        const kodb::LayoutLastData& last = imp->last;
        for (const double value : {last.rotationAngle, last.referenceAngle, last.referenceNewAngle, last.scale,
                                   last.referenceLength, last.referenceNewLength})
            (void)filer->writeDouble(value);
        (void)filer->writeVector3d(last.copyDisp);
        (void)filer->writeVector3d(last.moveDisp);
        (void)filer->writeVector3d(last.stretchDisp);
    }
    (void)filer->writeString(kodb::textOrNull(imp->name) ? kodb::textOrNull(imp->name) : u"");
    // Purge and wblock must keep the block with its layout.
    if (type == KoDb::kPurgeFiler || type == KoDb::kWblockCloneFiler)
        (void)filer->writeHardPointerId(imp->block);
    else
        (void)filer->writeSoftPointerId(imp->block);
    (void)filer->writeInt32(imp->tabOrder);
    (void)filer->writeUInt16(layoutFlags(*imp));
    (void)filer->writeSoftPointerId(imp->activeViewport);
    (void)filer->writePoint3d(imp->insertionBase);
    (void)filer->writePoint2d(imp->limitsMin);
    (void)filer->writePoint2d(imp->limitsMax);
    (void)imp->ucs->zsfOutFields(filer);
    (void)filer->writePoint3d(imp->extentsMin);
    (void)filer->writePoint3d(imp->extentsMax);
    // The viewport list exists in versions after 2004. The reader makes the same test, so the two
    // must change together.
    if (version > KoDb::kZsf2004) {
        // The list is brought up to date before filing if the layout may be written to. Undo must
        // record the list as it stands, so it is not rebuilt for that filer.
        if (type != KoDb::kUndoFiler && isWriteEnabled())
            imp->rebuildViewportList();
        (void)filer->writeInt32(static_cast<std::int32_t>(imp->viewports.size()));
        for (const KoDbObjectId viewport : imp->viewports)
            (void)filer->writeSoftPointerId(viewport);
    }
    // The single write calls ignore their status; the filer keeps it, and it is reported here once
    // for all of them.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLayout::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbPlotSettings::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpLayout* imp = layoutImp();
    std::int32_t maintenance = 0;
    const std::int32_t version = fileVersion(filer, maintenance);
    const KoDb::FilerType type = filer->filerType();
    // Working copies start from the present values, and are stored later for the undo filer alone.
    kodb::spstuff paperState = imp->paperState;
    bool vxTableWasNull = false;
    KoDbHardOwnershipId vxTable;
    kodb::LayoutLastData last = imp->last;
    if (type == KoDb::kUndoFiler) {
        readPaperState(filer, paperState);
        (void)filer->readBool(&vxTableWasNull);
        (void)filer->readHardOwnershipId(&vxTable);
        for (double* value : {&last.rotationAngle, &last.referenceAngle, &last.referenceNewAngle, &last.scale,
                              &last.referenceLength, &last.referenceNewLength})
            (void)filer->readDouble(value);
        (void)filer->readVector3d(&last.copyDisp);
        (void)filer->readVector3d(&last.moveDisp);
        (void)filer->readVector3d(&last.stretchDisp);
    }
    KoString name;
    (void)filer->readString(name);
    KoDbObjectId block;
    // The kind of pointer must follow the same filer types as in zsfOutFields, which writes a hard
    // pointer for purge and wblock.
    if (type == KoDb::kPurgeFiler || type == KoDb::kWblockCloneFiler) {
        KoDbHardPointerId hard;
        (void)filer->readHardPointerId(&hard);
        block = hard;
    } else {
        KoDbSoftPointerId soft;
        (void)filer->readSoftPointerId(&soft);
        block = soft;
    }
    std::int32_t tabOrder = 0;
    std::uint16_t flags = 0;
    KoDbSoftPointerId activeViewport;
    KoGePoint3d insertionBase;
    KoGePoint2d limitsMin;
    KoGePoint2d limitsMax;
    KoDbUcsPlane ucs;
    KoGePoint3d extentsMin;
    KoGePoint3d extentsMax;
    (void)filer->readInt32(&tabOrder);
    (void)filer->readUInt16(&flags);
    (void)filer->readSoftPointerId(&activeViewport);
    (void)filer->readPoint3d(&insertionBase);
    (void)filer->readPoint2d(&limitsMin);
    (void)filer->readPoint2d(&limitsMax);
    (void)ucs.zsfInFields(filer);
    (void)filer->readPoint3d(&extentsMin);
    (void)filer->readPoint3d(&extentsMax);
    // listRead distinguishes a list that was read and is empty from one the version does not hold.
    std::vector<KoDbObjectId> viewports;
    bool listRead = false;
    if (version > KoDb::kZsf2004) {
        std::int32_t count = 0;
        if (filer->readInt32(&count) == Tarn::eOk && count >= 0) {
            listRead = true;
            // Testing the filer in each round ends the loop at the first read error, so a damaged,
            // very large count does not keep it running to the end.
            for (std::int32_t at = 0; at < count && filer->filerStatus() == Tarn::eOk; ++at) {
                KoDbSoftPointerId viewport;
                (void)filer->readSoftPointerId(&viewport);
                // Null ids are dropped, so the list may be shorter than the count.
                if (!viewport.isNull())
                    viewports.push_back(viewport);
            }
        } else if (count < 0) {
            // A negative count cannot come from a vector's size, so the data is reported as
            // damaged and none of the layout's own values are changed.
            return Tarn::eZsfNeedsRecovery;
        }
    }
    // The status of all the reads above is checked here, before the first assignment to the
    // layout.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (type == KoDb::kUndoFiler) {
        imp->paperState = paperState;
        imp->last = last;
        // The flag decides: a table that was null becomes null again, whatever id was read after
        // it.
        if (vxTableWasNull)
            imp->vxTable = KoDbObjectId::kNull;
        else
            imp->vxTable = vxTable;
    }
    // A missing text is stored as an empty string, so after reading the name is set, if perhaps
    // empty.
    imp->name = std::u16string(name.kwszPtr() ? name.kwszPtr() : u"");
    imp->block = block;
    imp->tabOrder = tabOrder;
    imp->psltscale = (flags & kFlagPsltscale) != 0;
    imp->plimcheck = (flags & kFlagPlimcheck) != 0;
    imp->activeViewport = activeViewport;
    imp->insertionBase = insertionBase;
    imp->limitsMin = limitsMin;
    imp->limitsMax = limitsMax;
    *imp->ucs = ucs;
    imp->extentsMin = extentsMin;
    imp->extentsMax = extentsMax;
    // Versions without the list leave the present viewports in place instead of clearing them.
    if (listRead)
        imp->viewports = std::move(viewports);
    // Those releases stored the layout's name as page set-up name as well, so that copy is
    // removed. The test for the file filer keeps undo and cloning from losing a real set-up name.
    if (type == KoDb::kFileFiler && dropsPageSetupName(version, maintenance))
        imp->values.name.reset();
    return Tarn::eOk;
}

// Writes each value under its group code, after the marker that ztxInFields looks for. The undo
// state and the viewport list have no place in this format.
Tarn::ErrorStatus KoDbLayout::ztxOutFields(KoDbZtxFiler* filer) const
{
    std::int32_t maintenance = 0;
    // Exchange files before the layouts came hold nothing of them.
    if (fileVersion(filer, maintenance) < KoDb::kZsf2000)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = KoDbPlotSettings::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpLayout* imp = layoutImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLayout");
    (void)filer->writeString(group::kName, kodb::textOrNull(imp->name) ? kodb::textOrNull(imp->name) : u"");
    (void)filer->writeInt16(group::kFlags, static_cast<std::int16_t>(layoutFlags(*imp)));
    (void)filer->writeInt16(group::kTabOrder, static_cast<std::int16_t>(imp->tabOrder));
    (void)filer->writePoint2d(group::kLimitsMin, imp->limitsMin);
    (void)filer->writePoint2d(group::kLimitsMax, imp->limitsMax);
    (void)filer->writePoint3d(group::kInsertionBase, imp->insertionBase);
    (void)filer->writePoint3d(group::kExtentsMin, imp->extentsMin);
    (void)filer->writePoint3d(group::kExtentsMax, imp->extentsMax);
    (void)imp->ucs->ztxOutLayout(filer);
    (void)filer->writeObjectId(group::kBlockId, imp->block);
    // A null viewport is left out, and a reader that does not meet the code keeps the value it
    // already has.
    if (!imp->activeViewport.isNull())
        (void)filer->writeObjectId(group::kActiveViewportId, imp->activeViewport);
    return filer->filerStatus();
}

// Reads items until the next subclass marker, an item that neither the layout nor its coordinate
// system takes, or the end of the data. The groups may come in any order.
Tarn::ErrorStatus KoDbLayout::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    std::int32_t maintenance = 0;
    const std::int32_t version = fileVersion(filer, maintenance);
    const Tarn::ErrorStatus status = KoDbPlotSettings::ztxInFields(filer);
    // Without the layout's subclass marker none of the layout's own values are touched.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbLayout"))
        return filer->filerStatus();
    KoDbImpLayout* imp = layoutImp();
    // The locals start from the present values, so a group missing from the data keeps its value.
    kodb::OptionalText name = imp->name;
    std::int32_t tabOrder = imp->tabOrder;
    std::uint16_t flags = layoutFlags(*imp);
    KoGePoint2d limitsMin = imp->limitsMin;
    KoGePoint2d limitsMax = imp->limitsMax;
    KoGePoint3d insertionBase = imp->insertionBase;
    KoGePoint3d extentsMin = imp->extentsMin;
    KoGePoint3d extentsMax = imp->extentsMax;
    KoDbUcsPlane ucs = *imp->ucs;
    KoDbObjectId block = imp->block;
    KoDbObjectId activeViewport = imp->activeViewport;
    // Set when a name group is read in one of the affected releases, and acted on after the loop,
    // once the data is known to be good.
    bool dropName = false;
    while (true) {
        resbuf item{};
        // The end of the data and a read error both end the loop here; the filer's status tells
        // them apart afterwards.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        const auto point2d = [&value]() { return KoGePoint2d(value.rpoint[0], value.rpoint[1]); };
        const auto point3d = [&value]() { return KoGePoint3d(value.rpoint[0], value.rpoint[1], value.rpoint[2]); };
        bool stop = false;
        switch (item.restype) {
        case group::kName:
            name = std::u16string(value.rstring ? value.rstring : u"");
            dropName = dropsPageSetupName(version, maintenance);
            break;
        case group::kFlags: flags = static_cast<std::uint16_t>(value.rint); break;
        case group::kTabOrder: tabOrder = value.rint; break;
        case group::kLimitsMin: limitsMin = point2d(); break;
        case group::kLimitsMax: limitsMax = point2d(); break;
        case group::kInsertionBase: insertionBase = point3d(); break;
        case group::kExtentsMin: extentsMin = point3d(); break;
        case group::kExtentsMax: extentsMax = point3d(); break;
        case group::kBlockId: block = idOf(item); break;
        case group::kActiveViewportId: activeViewport = idOf(item); break;
        // This marker opens the part of another class, so it is handed back and not consumed.
        case kodb::ztx::kSubclassMarker: stop = true; break;
        case group::kOlderElevation:
            // Only older files keep the elevation under this code.
            if (version < KoDb::kZsf2000)
                ucs.setElevation(value.rreal);
            break;
        default:
            // Codes not listed above are offered to the coordinate system, which takes its own. A
            // refusal means that the item belongs to someone else.
            if (ucs.ztxInLayout(filer, item) != Tarn::eOk)
                stop = true;
            break;
        }
        // The item was read but not used, so it goes back for whoever reads next; otherwise it
        // would be lost.
        if (stop) {
            (void)filer->pushBackItem();
            break;
        }
    }
    // Reaching the end of the file is a normal way to finish. Any other error returns before the
    // layout's own values are changed.
    if (filer->filerStatus() != Tarn::eOk && filer->filerStatus() != Tarn::eEndOfFile)
        return filer->filerStatus();
    imp->name = name;
    imp->tabOrder = tabOrder;
    // A flag word of 3 switches both on, and 2 switches on plimcheck alone.
    imp->psltscale = (flags & kFlagPsltscale) != 0;
    imp->plimcheck = (flags & kFlagPlimcheck) != 0;
    imp->limitsMin = limitsMin;
    imp->limitsMax = limitsMax;
    imp->insertionBase = insertionBase;
    imp->extentsMin = extentsMin;
    imp->extentsMax = extentsMax;
    *imp->ucs = ucs;
    imp->block = block;
    imp->activeViewport = activeViewport;
    if (dropName)
        imp->values.name.reset();
    return Tarn::eOk;
}
