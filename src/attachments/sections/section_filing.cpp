/*
 * Saves and loads the fields of a section plane through two kinds of filer, one that goes by the
 * order of the fields and one that tags every value with a group code. The writers and readers let
 * the base class do its part first and stop if that fails. The section line and the back line
 * travel as two lists, which splitVertices takes apart on the way out. The readers join them again
 * for a closed section and keep the back line aside for an open one, so the tagged reader needs
 * the state before the points.
 */
#include <kodb/attachments/sections/section.h>

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>

#include "attachments/sections/section_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

namespace {

// The group codes of a section plane in the exchange format.
enum GroupCode : std::int16_t {
    // Section vertices and back line points have codes of their own, 11 and 12, so the tagged
    // reader tells them apart without the counts 92 and 93, which it passes over.
    kName = 1,
    kVerticalDirection = 10,
    kSectionVertex = 11,
    kBackLinePoint = 12,
    kTopHeight = 40,
    kBottomHeight = 41,
    kColorIndex = 62,
    kTrueColor = 420,
    kColorName = 430,
    kTransparency = 70,
    kState = 90,
    kFlags = 91,
    kSectionCount = 92,
    kBackCount = 93,
    kSettings = 360,
};

KoDbImpSection* impOf(const KoDbSection* section)
{
    return KoDbImpSection::of(section);
}

/// The section line and the back line as they travel: apart, whatever the state.
void splitVertices(const KoDbImpSection& imp, std::vector<KoGePoint3d>& line, std::vector<KoGePoint3d>& back)
{
    // A closed section keeps its back line as the last two vertices: five vertices travel as three
    // and two. A closed one of fewer than four travels whole with an empty back list, and joining
    // the two on reading gives the same vertices again. An open section sends the saved back line
    // instead.
    if (imp.isClosed() && imp.count() >= 4) {
        line.assign(imp.vertices.begin(), imp.vertices.end() - 2);
        back.assign(imp.vertices.end() - 2, imp.vertices.end());
    } else {
        line = imp.vertices;
        back = imp.isClosed() ? std::vector<KoGePoint3d>() : imp.savedBackLine;
    }
}

/// The transient mark stays out of files; undo records and copies keep it.
std::uint32_t filedFlags(const KoDbImpSection& imp, bool toFile)
{
    return toFile ? (imp.flags & ~KoDbImpSection::kTransient) : imp.flags;
}

/// Reads a count and its points, stopping at the first failed read. A negative count is refused.
bool readPoints(KoDbZsfFiler* filer, std::vector<KoGePoint3d>& points)
{
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return false;
    // The refusal is set on the filer as well, because zsfInFields answers with the filer's status
    // and not with this result. A count of zero is valid and adds no point.
    if (count < 0) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return false;
    }
    // The points are read one by one, so that a count beyond the data costs no more than the data there.
    for (std::int32_t i = 0; i < count; ++i) {
        KoGePoint3d point;
        if (filer->readPoint3d(&point) != Tarn::eOk)
            return false;
        points.push_back(point);
    }
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbSection::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSection* imp = impOf(this);
    std::vector<KoGePoint3d> line;
    std::vector<KoGePoint3d> back;
    // The two lists are local copies, so taking the back line off for the record leaves the
    // section's own vertices as they are.
    splitVertices(*imp, line, back);
    (void)filer->writeInt32(imp->state);
    (void)filer->writeInt32(static_cast<std::int32_t>(filedFlags(*imp, filer->filerType() == KoDb::kFileFiler)));
    (void)filer->writeString(imp->name);
    (void)filer->writeVector3d(imp->verticalDirection);
    (void)filer->writeDouble(imp->topHeight);
    (void)filer->writeDouble(imp->bottomHeight);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->indicatorTransparency));
    (void)imp->indicatorFillColor.zsfOutAsTrueColor(filer);
    (void)filer->writeInt32(static_cast<std::int32_t>(line.size()));
    for (const KoGePoint3d& point : line)
        (void)filer->writePoint3d(point);
    (void)filer->writeInt32(static_cast<std::int32_t>(back.size()));
    for (const KoGePoint3d& point : back)
        (void)filer->writePoint3d(point);
    (void)filer->writeHardOwnershipId(imp->settings.id());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSection::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpSection* imp = impOf(this);
    // Flags and transparency are stored in other integer types than the section uses, so they pass
    // through locals of the stored width; the flags are then turned back to unsigned bit for bit.
    std::int32_t flags = 0;
    std::int16_t transparency = 0;
    (void)filer->readInt32(&imp->state);
    (void)filer->readInt32(&flags);
    imp->flags = static_cast<std::uint32_t>(flags);
    KoString name;
    imp->name = filer->readString(name) == Tarn::eOk ? name : KoString();
    (void)filer->readVector3d(&imp->verticalDirection);
    (void)filer->readDouble(&imp->topHeight);
    (void)filer->readDouble(&imp->bottomHeight);
    (void)filer->readInt16(&transparency);
    imp->indicatorTransparency = transparency;
    (void)imp->indicatorFillColor.zsfInAsTrueColor(filer);
    // readPoints appends, so the lists are emptied first; otherwise an undo into a live section
    // would add the restored vertices to those already there.
    imp->vertices.clear();
    imp->savedBackLine.clear();
    // The status is checked before the counts, so that after a failed read no count is taken from
    // a filer that has already stopped.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    std::vector<KoGePoint3d> back;
    if (!readPoints(filer, imp->vertices) || !readPoints(filer, back))
        return filer->filerStatus();
    // The join waits until both lists are complete. With a closed state, three line points and two
    // back points become five vertices, the form that splitVertices expects; otherwise the back
    // points are kept in savedBackLine.
    if (imp->isClosed())
        imp->vertices.insert(imp->vertices.end(), back.begin(), back.end());
    else
        imp->savedBackLine = std::move(back);
    KoDbHardOwnershipId settings;
    (void)filer->readHardOwnershipId(&settings);
    // Settings held by pointer are replaced by what the record names; undo and copies carry the id they had.
    if (!KoDbObjectId(settings).isNull() || !imp->settings.object()) {
        // The old object is deleted only when the section holds it by pointer and it has no id of
        // its own, which means that no database owns it. A null id in the record leaves an object
        // held this way in place.
        if (imp->settings.object() && imp->settings.id().isNull() && imp->settings.object()->objectId().isNull())
            delete imp->settings.object();
        imp->settings = KoDbIdOrObject(KoDbObjectId(settings));
    }
    // An undo and a section outside a database leave the visual style alone; for the rest it is
    // brought up to date after the fields and the settings id are in.
    if (database() && filer->filerType() != KoDb::kUndoFiler)
        (void)kodb::updateSectionVisualStyle(*this, kodb::getSectionVisualStyle(*this, false));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSection::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSection* imp = impOf(this);
    std::vector<KoGePoint3d> line;
    std::vector<KoGePoint3d> back;
    splitVertices(*imp, line, back);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSection");
    (void)filer->writeInt32(kState, imp->state);
    (void)filer->writeInt32(kFlags,
                            static_cast<std::int32_t>(filedFlags(*imp, filer->filerType() == KoDb::kFileFiler)));
    (void)filer->writeString(kName, imp->name);
    (void)filer->writeVector3d(kVerticalDirection, imp->verticalDirection);
    (void)filer->writeDouble(kTopHeight, imp->topHeight);
    (void)filer->writeDouble(kBottomHeight, imp->bottomHeight);
    (void)filer->writeInt16(kTransparency, static_cast<std::int16_t>(imp->indicatorTransparency));
    (void)imp->indicatorFillColor.ztxOut(filer, 0);
    (void)filer->writeInt32(kSectionCount, static_cast<std::int32_t>(line.size()));
    for (const KoGePoint3d& point : line)
        (void)filer->writePoint3d(kSectionVertex, point);
    (void)filer->writeInt32(kBackCount, static_cast<std::int32_t>(back.size()));
    for (const KoGePoint3d& point : back)
        (void)filer->writePoint3d(kBackLinePoint, point);
    (void)filer->writeObjectId(kSettings, imp->settings.id());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // Without the subclass marker the section is left as it was, since the lists are cleared only
    // below this test.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbSection"))
        return filer->filerStatus();
    KoDbImpSection* imp = impOf(this);
    imp->vertices.clear();
    imp->savedBackLine.clear();
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        // The point is built for every item, but only the direction and the two point codes use
        // it.
        const KoGePoint3d point(value.rpoint[0], value.rpoint[1], value.rpoint[2]);
        switch (item.restype) {
        case kName: imp->name = value.rstring ? value.rstring : u""; break;
        case kVerticalDirection: imp->verticalDirection = point.asVector(); break;
        case kTopHeight: imp->topHeight = value.rreal; break;
        case kBottomHeight: imp->bottomHeight = value.rreal; break;
        case kTransparency: imp->indicatorTransparency = value.rint; break;
        case kState: imp->state = value.rlong; break;
        case kFlags: imp->flags = static_cast<std::uint32_t>(value.rlong); break;
        // The fill color may begin with any of these three codes. The item just read goes back to
        // the filer, so that the color starts its own reading at that item and not at the one
        // after it.
        case kColorIndex:
        case kTrueColor:
        case kColorName:
            (void)filer->pushBackItem();
            (void)imp->indicatorFillColor.ztxIn(filer, 0);
            break;
        case kSectionVertex: imp->vertices.push_back(point); break;
        case kBackLinePoint:
            // This choice depends on the state, which the writer puts out before all points. The
            // back points also follow the section vertices there, so for a closed section they
            // land at the end of the list, where splitVertices looks for them.
            if (imp->isClosed())
                imp->vertices.push_back(point);
            else
                imp->savedBackLine.push_back(point);
            break;
        case kSettings: {
            KoDbObjectId id;
            // The settings are replaced only when the stored name resolves to an id. As in
            // zsfInFields, an object held by pointer that belongs to no database is deleted first.
            if (kodbGetObjectId(id, value.rlname) == Tarn::eOk) {
                if (imp->settings.object() && imp->settings.id().isNull() &&
                    imp->settings.object()->objectId().isNull())
                    delete imp->settings.object();
                imp->settings = KoDbIdOrObject(id);
            }
            break;
        }
        default: break;
        }
    }
    return Tarn::eOk;
}
