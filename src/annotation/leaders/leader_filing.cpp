// The filing of a leader in both formats. The vertices and the per-scale values filed with the leader's own record
// are those of its default scale; the other scales are objects of their own in the extension dictionary.

#include <kodb/annotation/leaders/leader_protocols.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "annotation/leaders/leader_imp.h"
#include "annotation/leaders/messages.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "objects/scales/context_data_filing.h"

#include <string_view>

namespace {

// What a drawing file's version says of the layout: the oldest layouts lack the annotation offset and code their
// arrowhead by name; those before version 22 carry the drawn values of the style too.
struct Layout
{
    // A filer whose version cannot be read gets these values, so it is taken for the oldest
    // layout.
    bool oldest = true;
    bool before22 = true;
};

// Writing and reading both ask this function, so the fields that depend on the version are present
// or absent on both sides alike. A version at or above kZsf2000 clears before22, and the
// arrowhead's style values then stay out of the record.
Layout layoutOf(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return {};
    return {KoDb::isPreR13Version(version, maintenance), version < KoDb::kZsf2000};
}

// The arrowhead codes of the oldest layouts.
std::uint16_t oldArrowCode(std::u16string_view name)
{
    // A name outside this table is filed as 0, the code of the built-in arrowhead, and reading
    // takes it back as built in. "_Dot" is filed as 3 and comes back as a block arrow.
    constexpr struct
    {
        std::u16string_view name;
        std::uint16_t code;
    } kCodes[] = {{u"_Closed", 1}, {u"_Open", 2}, {u"_Dot", 3}, {u"_Origin", 4}, {u"_Open90", 5}, {u"_Oblique", 7}};
    for (const auto& entry : kCodes)
        if (entry.name == name)
            return entry.code;
    return 0;
}

// Accepts exactly the codes of the table in oldArrowCode, with 6 left out, so a code added there
// must be added here as well. The answer tells that there is a block but not which one; the block
// itself comes from the style's variables.
bool namesOldArrowBlock(std::uint16_t code)
{
    return (code >= 1 && code <= 5) || code == 7;
}

// The record's values, read before anything is stored.
struct LeaderRecord
{
    // The initial values stand wherever a layout has no such field: annotationOffset, for one,
    // stays zero in the oldest layouts until the extended data is searched.
    KoDbHardPointerId annotation;
    bool filedFlag = false;
    std::uint16_t annoType = KoDbLeader::kNoAnno;
    KoDbHardPointerId style;
    std::uint16_t pathType = 0;
    KoGePoint3dArray vertices;
    KoGePoint3d planePoint;
    KoGeVector3d planeNormal = KoGeVector3d::kZAxis;
    KoGeVector3d horizontal = KoGeVector3d::kXAxis;
    KoGeVector3d blockOffset;
    KoGeVector3d annotationOffset;
    double annoHeight = 0.0;
    double annoWidth = 0.0;
    bool hookSide = true;
    bool arrowheadOn = true;
    std::uint16_t arrowCode = 0;
    bool detachOnUpdate = false;
    bool annotationErased = false;
};

// The oldest files keep a leader's annotation offset in its extended data, as the text "LEANOF" followed by the
// vector: it is taken out of them.
bool takeOffsetFromXData(KoDbLeader& leader, KoGeVector3d& offset)
{
    // Held until the end, so that a failed allocation while the rest is set back loses nothing.
    const resbufPointer held(leader.xData(u"TARN"));
    resbuf* chain = held.get();
    bool found = false;
    // The loop holds the item before the marker, because the list is singly linked and that item
    // must be joined to whatever follows the pair. The head of the chain is therefore never tested
    // as a marker. The search ends at the first pair found.
    for (resbuf* before = chain; before && before->rbnext && !found; before = before->rbnext) {
        resbuf* marker = before->rbnext;
        resbuf* value = marker->rbnext;
        // Both items must match: the text marker and, directly after it, a point. A marker without
        // its point is left in the data.
        if (marker->restype != 1000 || !marker->resval.rstring ||
            std::u16string_view(marker->resval.rstring) != u"LEANOF" || !value || value->restype != 1010)
            continue;
        offset = KoGeVector3d(value->resval.rpoint[0], value->resval.rpoint[1], value->resval.rpoint[2]);
        // The pair is cut out on both sides before it is released. With app, marker, value, rest
        // the chain becomes app, rest; clearing the value's link keeps the release of the marker
        // from running on into the rest, which held still owns.
        before->rbnext = value->rbnext;
        value->rbnext = nullptr;
        (void)koutRelRb(marker);
        found = true;
    }
    // The data is set back only when something was taken out; otherwise the leader is not touched.
    if (found)
        (void)leader.setXData(chain);
    return found;
}

// The writing side of takeOffsetFromXData, called by decomposeForSave: it appends the marker and
// the vector in the order and with the item types that function looks for.
void keepOffsetInXData(KoDbLeader& leader, const KoGeVector3d& offset)
{
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    resbufPointer held(leader.xData(u"TARN"));
    // A leader without data under this application name starts a new chain, whose first item must
    // be the name itself.
    if (!held.get()) {
        held.reset(koutNewRb(kodb::ztx::kXDataAppName));
        if (!held.get())
            return;
        (void)koutNewString(u"TARN", held.get()->resval.rstring);
    }
    resbuf* chain = held.get();
    resbuf* marker = koutNewRb(kodb::ztx::kXDataString);
    resbuf* value = koutNewRb(kodb::ztx::kXDataPoint);
    // Neither item hangs on the chain yet, so held would not release them; whichever one was made
    // is released here and the leader's data stays as it was.
    if (!marker || !value) {
        (void)koutRelRb(marker);
        (void)koutRelRb(value);
        return;
    }
    (void)koutNewString(u"LEANOF", marker->resval.rstring);
    value->resval.rpoint[0] = offset.x;
    value->resval.rpoint[1] = offset.y;
    value->resval.rpoint[2] = offset.z;
    marker->rbnext = value;
    // The two are linked to each other first and then hung on the end of the chain, so held
    // releases them along with the rest. The chain is not empty here, so its head stays the same.
    kds_catrb(&chain, marker);
    (void)leader.setXData(chain);
}

} // namespace

// The sequence of writes is the format itself: zsfInFields reads the same fields under the same
// layout conditions, and a field added, dropped or moved here must be changed there too. Results
// of single writes are dropped because the filer's status is returned at the end.
Tarn::ErrorStatus KoDbLeader::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = kodb::zsfOutContextData(this, filer, KoDbCurve::zsfOutFields(filer));
        status != Tarn::eOk)
        return status;
    const KoDbImpLeader& l = *leaderImp();
    // For a filer that translates ids the record is nothing but references, and the geometry is
    // left out. The flag goes first because the reader needs it to know whether an attached id
    // follows.
    if (filer->translatesIds()) {
        // An object of another module's class is kept by the attachment extension, whose reference must be
        // translated as well.
        const KoDbObjectId attached = l.attachedThroughExtension();
        (void)filer->writeBool(!attached.isNull());
        if (!attached.isNull())
            (void)filer->writeHardPointerId(attached);
        (void)filer->writeHardPointerId(l.annotationId);
        (void)filer->writeHardPointerId(l.dimensionStyle);
        return filer->filerStatus();
    }
    const KoDbLeaderObjectContextData* data = l.defaultData();
    if (!data)
        return Tarn::eInvalidInput;
    // A copy to another drawing takes the arrowhead block along, and a purge keeps it.
    if (filer->filerType() == KoDb::kWblockCloneFiler || filer->filerType() == KoDb::kPurgeFiler)
        (void)filer->writeHardPointerId(l.variable(kDimldrblkCode).id);
    const Layout layout = layoutOf(filer);
    (void)filer->writeHardPointerId(l.annotationId);
    (void)filer->writeBool(l.filedFlag);
    (void)filer->writeUInt16(static_cast<std::uint16_t>(l.annoType));
    (void)filer->writeHardPointerId(l.dimensionStyle);
    (void)filer->writeUInt16(static_cast<std::uint16_t>(l.pathType));
    // A leader without vertices files a count of 0 and no points, even if its data still holds
    // some; the reader sets hasVertices from that count.
    const KoGePoint3dArray& vertices = data->furtherVertices();
    (void)filer->writeUInt32(static_cast<std::uint32_t>(l.hasVertices ? vertices.length() : 0));
    if (l.hasVertices)
        for (const KoGePoint3d& vertex : vertices)
            (void)filer->writePoint3d(vertex);
    (void)filer->writePoint3d(l.plane.pointOnPlane());
    (void)filer->writeVector3d(l.plane.normal());
    (void)filer->writeVector3d(data->horizontal());
    (void)filer->writeVector3d(data->blockInsertOffset());
    // The oldest layouts have no place for this vector; decomposeForSave puts it in the extended
    // data for them.
    if (!layout.oldest)
        (void)filer->writeVector3d(data->annotationOffset());
    if (layout.before22)
        (void)filer->writeDouble(l.gap());
    (void)filer->writeDouble(l.annoHeight);
    (void)filer->writeDouble(l.annoWidth);
    (void)filer->writeBool(data->hookLineDirSameAsHorizon());
    (void)filer->writeBool(l.arrowheadOn);
    // 0 stands for the built-in arrowhead and, from the first layout after the oldest, 8 for any
    // block. An "_Oblique" block is thus filed as 7 in the oldest layout and as 8 in the others.
    // Reading consults the code for the oldest layout alone.
    std::uint16_t arrowCode = 0;
    if (l.arrowheadKind == KoDbImpLeader::kBlockArrow)
        arrowCode = layout.oldest ? oldArrowCode(l.arrowheadName) : 8;
    (void)filer->writeUInt16(arrowCode);
    // These five values are worked out from the style for programs that read such files.
    // zsfInFields reads past them into unused variables, so their number and types must stay the
    // same there.
    if (layout.before22) {
        const std::uint16_t colorIndex = kodb::dimColorIndex(l.variable(kDimclrdCode).color, color());
        (void)filer->writeDouble(l.arrowSize(data));
        (void)filer->writeBoolean(l.realVariable(kDimgapCode) < 0.0 ? 1 : 0);
        (void)filer->writeBoolean(l.integerVariable(kDimtadCode) != 0 ? 1 : 0);
        (void)filer->writeUInt16(colorIndex);
        (void)filer->writeUInt16(colorIndex);
    }
    (void)filer->writeBool(l.detachOnUpdate);
    (void)filer->writeBool(l.annotationErased);
    return filer->filerStatus();
}

// The fields are gathered in a LeaderRecord and stored after the filer's status has been checked,
// so a record that breaks off leaves the leader's own fields as they were. The base class and the
// context data have already been read by then.
Tarn::ErrorStatus KoDbLeader::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status =
        kodb::zsfInContextData(this, filer, kodb::ContextExtension::kRequired, KoDbCurve::zsfInFields(filer));
    if (status != Tarn::eOk)
        return status;
    KoDbImpLeader& l = *leaderImp();
    if (filer->translatesIds()) {
        bool throughExtension = false;
        KoDbHardPointerId annotation;
        KoDbHardPointerId style;
        KoDbHardPointerId attached;
        (void)filer->readBool(&throughExtension);
        if (throughExtension)
            (void)filer->readHardPointerId(&attached);
        (void)filer->readHardPointerId(&annotation);
        (void)filer->readHardPointerId(&style);
        // The ids are read into locals and stored together, so a failed read does not leave a new
        // annotation beside an old style.
        if (filer->filerStatus() == Tarn::eOk) {
            l.annotationId = annotation;
            l.dimensionStyle = style;
            if (throughExtension)
                if (const KoDbLeaderObjectAttachmentPE* pe = KoDbLeaderObjectAttachmentPE::of(this))
                    (void)pe->setAttachedObject(this, attached);
        }
        return filer->filerStatus();
    }
    KoDbLeaderObjectContextData* data = l.defaultData();
    if (!data)
        return Tarn::eZsfObjectImproperlyRead;
    // The writer put the arrowhead block's id here for the sake of the reference. It is not kept,
    // but it must be read so that the fields after it stay in step.
    if (filer->filerType() == KoDb::kWblockCloneFiler) {
        KoDbHardPointerId carried;
        (void)filer->readHardPointerId(&carried);
    }
    const Layout layout = layoutOf(filer);
    LeaderRecord r;
    (void)filer->readHardPointerId(&r.annotation);
    (void)filer->readBool(&r.filedFlag);
    (void)filer->readUInt16(&r.annoType);
    (void)filer->readHardPointerId(&r.style);
    (void)filer->readUInt16(&r.pathType);
    // This read is checked at once because the loop below depends on the number.
    std::uint32_t count = 0;
    if (const Tarn::ErrorStatus counted = filer->readUInt32(&count); counted != Tarn::eOk)
        return counted;
    // The count is believed only as far as the record holds points.
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint3d vertex;
        // The filer's own status is preferred to that of the single read, which serves when the
        // filer reports no error.
        if (const Tarn::ErrorStatus read = filer->readPoint3d(&vertex); read != Tarn::eOk)
            return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : read;
        // A negative index means that the point found no room; the read fails rather than leave
        // the leader with fewer vertices than were filed.
        if (r.vertices.append(vertex) < 0)
            return Tarn::eOutOfMemory;
    }
    (void)filer->readPoint3d(&r.planePoint);
    (void)filer->readVector3d(&r.planeNormal);
    (void)filer->readVector3d(&r.horizontal);
    (void)filer->readVector3d(&r.blockOffset);
    if (!layout.oldest)
        (void)filer->readVector3d(&r.annotationOffset);
    double unused = 0.0;
    if (layout.before22)
        (void)filer->readDouble(&unused);
    (void)filer->readDouble(&r.annoHeight);
    (void)filer->readDouble(&r.annoWidth);
    (void)filer->readBool(&r.hookSide);
    (void)filer->readBool(&r.arrowheadOn);
    (void)filer->readUInt16(&r.arrowCode);
    if (layout.before22) {
        std::int32_t flag = 0;
        std::uint16_t color = 0;
        (void)filer->readDouble(&unused);
        (void)filer->readBoolean(&flag);
        (void)filer->readBoolean(&flag);
        (void)filer->readUInt16(&color);
        (void)filer->readUInt16(&color);
    }
    (void)filer->readBool(&r.detachOnUpdate);
    (void)filer->readBool(&r.annotationErased);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();

    // The vertices go first because storing them can fail, and a return here comes before the
    // leader's other fields are changed.
    if (const Tarn::ErrorStatus set = data->setFurtherVertices(r.vertices); set != Tarn::eOk)
        return set;
    l.annotationId = r.annotation;
    // The flag is kept only beside an annotation: with a null id it becomes false whatever was
    // filed.
    l.filedFlag = r.annotation.isNull() ? false : r.filedFlag;
    // Numbers above kNoAnno become kNoAnno, so a damaged type cannot select a kind that does not
    // exist.
    l.annoType =
        r.annoType <= KoDbLeader::kNoAnno ? static_cast<std::int32_t>(r.annoType) : std::int32_t{KoDbLeader::kNoAnno};
    l.dimensionStyle = r.style;
    // Any value other than 1 means a path of straight segments.
    l.pathType = r.pathType == 1 ? 1 : 0;
    l.hasVertices = !r.vertices.isEmpty();
    // A normal of zero length has no direction to normalize, so the Z axis takes its place. The
    // horizontal below gets the X axis for the same reason.
    l.plane = KoGePlane(r.planePoint, r.planeNormal.isZeroLength() ? KoGeVector3d::kZAxis : r.planeNormal.normal());
    (void)data->setHorizontal(r.horizontal.isZeroLength() ? KoGeVector3d::kXAxis : r.horizontal);
    data->setBlockInsertOffset(r.blockOffset);
    data->setAnnotationOffset(r.annotationOffset);
    data->setHookLineDirSameAsHorizon(r.hookSide);
    l.annoHeight = r.annoHeight;
    l.annoWidth = r.annoWidth;
    l.arrowheadOn = r.arrowheadOn;
    l.detachOnUpdate = r.detachOnUpdate;
    l.annotationErased = r.annotationErased;
    // In a file the style's id may lead to nothing that opens as a dimension style. The leader
    // then reports it and goes on without a style, and the read still succeeds. Other filers have
    // their id stored unchecked.
    if (filer->isFileFiler() && !l.dimensionStyle.isNull()) {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(l.dimensionStyle, KoDb::kForRead);
        if (style.status() != Tarn::eOk) {
            (void)koutPrintf(kodb::messageText(kodb::msg::zsfLeaderBadStyle), tarnErrorStatusText(style.status()));
            l.dimensionStyle = KoDbObjectId::kNull;
        }
    }
    if (layout.oldest) {
        l.arrowheadKind = namesOldArrowBlock(r.arrowCode) ? KoDbImpLeader::kBlockArrow : KoDbImpLeader::kBuiltInArrow;
        // The vector is stored only when the marker was found; otherwise the zero offset set from
        // the record stays. Finding it also removes it from the extended data.
        if (KoGeVector3d offset; takeOffsetFromXData(*this, offset))
            data->setAnnotationOffset(offset);
        // These files keep no reactors of the leader's annotation.
        if (!l.annotationId.isNull()) {
            // The annotation may fail to open, and the leader is then read without the reactor;
            // the read itself does not fail.
            KoDbObject* annotation = nullptr;
            if (kodbOpenObjectOnLockedLayerForWrite(annotation, l.annotationId, KoDbObject::desc()) == Tarn::eOk) {
                // Closed before a refusal for want of memory goes on.
                try {
                    annotation->addPersistentReactor(objectId());
                } catch (...) {
                    (void)annotation->close();
                    throw;
                }
                (void)annotation->close();
            }
        }
    }
    if (layout.before22) {
        // The leader arrow of these files is the first arrow of the style, or its only one.
        const KoDbObjectId first = l.variable(kDimblk1Code).id;
        // With DIMSAH on and a valid DIMBLK1, that block is the leader's arrow; with DIMSAH off,
        // or no valid DIMBLK1, it is DIMBLK. It is stored below only if it differs from the
        // DIMLDRBLK already in force.
        const KoDbObjectId arrow =
            l.variable(kDimsahCode).integer != 0 && first.isValid() ? first : l.variable(kDimblkCode).id;
        if (arrow != l.variable(kDimldrblkCode).id)
            (void)l.setVariable(kDimldrblkCode, kodb::HeaderValue::ofId(arrow));
    }
    // A cloned leader with an annotation, whether held by its own id or through the extension, is
    // marked and queued, so the check is put off instead of being made in the middle of the read.
    if (filer->filerType() == KoDb::kDeepCloneFiler &&
        (!l.annotationId.isNull() || !l.attachedThroughExtension().isNull())) {
        l.checkAfterClone = true;
        l.queue();
    }
    // After an undo the next draw or explode sees this mark and refreshes the style data first.
    if (filer->isUndoFiler())
        l.styleDataStale = true;
    // Showing all scales belongs to highlighting and is not filed, so a leader just read starts
    // with it off.
    l.showAllScales = false;
    return l.setMustRefresh(Tarn::eOk);
}

namespace {

// The codes are shared by ztxOutFields and ztxInFields. The vertex code repeats, once for each
// point, and the points' order in the file is their order along the leader.
enum Group : std::int16_t {
    kGroupStyle = 3,
    kGroupVertex = 10,
    kGroupHeight = 40,
    kGroupWidth = 41,
    kGroupArrowhead = 71,
    kGroupPath = 72,
    kGroupAnnoType = 73,
    kGroupHookSide = 74,
    kGroupHookLine = 75,
    // Reading has no case for this code and passes over it: the vertices are counted as they
    // arrive.
    kGroupCount = 76,
    kGroupNormal = 210,
    kGroupHorizontal = 211,
    kGroupBlockOffset = 212,
    kGroupAnnotationOffset = 213,
    kGroupAnnotation = 340,
};

KoGeVector3d vectorOf(const resbuf& item)
{
    return KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

} // namespace

// Values equal to their default are mostly left out, so a default changed here must be changed in
// ztxInFields too, or an omitted group would be read back as something else.
Tarn::ErrorStatus KoDbLeader::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbCurve::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpLeader& l = *leaderImp();
    // A bag filer is given the values of the current scale; the others get those of the default
    // scale.
    const KoDbLeaderObjectContextData* data = filer->filerType() == KoDb::kBagFiler ? l.currentData() : l.defaultData();
    if (!data)
        return Tarn::eInvalidInput;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLeader");
    // The style travels by name, so its record must open; if it does not, the whole write fails.
    if (!l.dimensionStyle.isNull()) {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(l.dimensionStyle, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return style.status();
        const char16_t* name = nullptr;
        (void)style->getName(name);
        (void)filer->writeString(kGroupStyle, name ? name : u"");
    }
    // The hook line is asked for once, since it decides two groups below: whether the side is
    // written and whether the reader must take out an extra vertex.
    const bool hook = l.hasHookLine(data);
    bool whole = true;
    const KoGePoint3dArray points = l.effectiveVertices(data, &whole);
    // A shortened list would describe a different leader, so nothing more is written.
    if (!whole)
        return Tarn::eOutOfMemory;
    if (!l.arrowheadOn)
        (void)filer->writeInt16(kGroupArrowhead, 0);
    if (l.pathType != 0)
        (void)filer->writeInt16(kGroupPath, static_cast<std::int16_t>(l.pathType));
    if (l.annoType != KoDbLeader::kNoAnno)
        (void)filer->writeInt16(kGroupAnnoType, static_cast<std::int16_t>(l.annoType));
    // A negative DIMGAP stands for a frame around the text and a DIMTAD other than 0 for a line
    // under it.
    const bool framedOrUnder = l.realVariable(kDimgapCode) < 0.0 || l.integerVariable(kDimtadCode) != 0;
    const bool splineToText = l.pathType == 1 && (l.annoType == KoDbLeader::kMText || l.annoType == KoDbLeader::kFcf);
    // The side is written only when it is not the default and something depends on it: a hook
    // line, a frame or underline, or a spline that ends at text. Otherwise it is left out and
    // reads back as true.
    if (!data->hookLineDirSameAsHorizon() && (hook || framedOrUnder || splineToText))
        (void)filer->writeInt16(kGroupHookSide, 0);
    if (hook)
        (void)filer->writeInt16(kGroupHookLine, 1);
    if (l.annoHeight != 0.0)
        (void)filer->writeDouble(kGroupHeight, l.annoHeight);
    if (l.annoWidth != 0.0)
        (void)filer->writeDouble(kGroupWidth, l.annoWidth);
    (void)filer->writeInt16(kGroupCount, static_cast<std::int16_t>(points.length()));
    for (const KoGePoint3d& point : points)
        (void)filer->writePoint3d(kGroupVertex, point);
    if (!l.annotationId.isNull())
        (void)filer->writeObjectId(kGroupAnnotation, l.annotationId);
    if (!data->horizontal().isEqualTo(KoGeVector3d::kXAxis))
        (void)filer->writeVector3d(kGroupHorizontal, data->horizontal());
    if (!l.plane.normal().isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kGroupNormal, l.plane.normal());
    if (!data->blockInsertOffset().isZeroLength())
        (void)filer->writeVector3d(kGroupBlockOffset, data->blockInsertOffset());
    if (!data->annotationOffset().isZeroLength())
        (void)filer->writeVector3d(kGroupAnnotationOffset, data->annotationOffset());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLeader::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbCurve::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbLeader"))
        return filer->filerStatus();
    // The scales' data are not reloaded from the extension dictionary while the record is read into them.
    KoDbObjectContextDataRefresher refresher(this, KoString(u"KODB_ANNOTATIONSCALES"));
    KoDbImpLeader& l = *leaderImp();
    KoDbLeaderObjectContextData* data = l.defaultData();
    if (!data)
        return Tarn::eInvalidInput;
    // The leader may not belong to a database yet while it is read, and the style's name must
    // still be looked up in some drawing.
    KoDbDatabase* drawing = database() ? database() : l.drawing();
    KoGePoint3dArray points;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    KoGeVector3d horizontal = KoGeVector3d::kXAxis;
    KoGeVector3d blockOffset;
    KoGeVector3d annotationOffset;
    KoDbObjectId annotation;
    // Locals that receive no group keep these defaults, which are the values the writer leaves
    // out. They are stored after the loop, once all groups have been read, so the order of the
    // groups does not matter to them.
    bool hookSide = true;
    bool hookLine = false;
    bool room = true;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupStyle: {
            // The drawing's current style is the fallback: a name missing from the table gives
            // that style, and without a drawing the id stays null.
            KoDbObjectId style = drawing ? drawing->dimstyle() : KoDbObjectId::kNull;
            KoDbDimStyleTable* styles = nullptr;
            if (drawing && drawing->getSymbolTable(styles, KoDb::kForRead) == Tarn::eOk) {
                KoDbObjectId named;
                if (styles->getAt(item.resval.rstring, named) == Tarn::eOk)
                    style = named;
                (void)styles->close();
            }
            l.dimensionStyle = style;
            break;
        }
        case kGroupVertex:
            // After one failed append no further point is added, so the list cannot have a gap in
            // its middle. The loop still reads to the end, and the failure is returned after it.
            room = room &&
                   points.append(KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2])) >= 0;
            break;
        case kGroupHeight: l.annoHeight = item.resval.rreal; break;
        case kGroupWidth: l.annoWidth = item.resval.rreal; break;
        case kGroupArrowhead: l.arrowheadOn = item.resval.rint != 0; break;
        case kGroupPath: l.pathType = item.resval.rint == 1 ? 1 : 0; break;
        case kGroupAnnoType:
            l.annoType = item.resval.rint >= 0 && item.resval.rint <= KoDbLeader::kNoAnno
                             ? static_cast<std::int32_t>(item.resval.rint)
                             : std::int32_t{KoDbLeader::kNoAnno};
            break;
        case kGroupHookSide: hookSide = item.resval.rint != 0; break;
        case kGroupHookLine: hookLine = item.resval.rint != 0; break;
        case kGroupNormal: normal = vectorOf(item); break;
        case kGroupHorizontal:
            horizontal = vectorOf(item);
            if (horizontal.isZeroLength())
                horizontal = KoGeVector3d::kXAxis;
            break;
        case kGroupBlockOffset: blockOffset = vectorOf(item); break;
        case kGroupAnnotationOffset: annotationOffset = vectorOf(item); break;
        case kGroupAnnotation: {
            KoDbObjectId id;
            // A name that gives no id leaves the annotation as it was, which is null unless an
            // earlier group set it.
            if (kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk)
                annotation = id;
            break;
        }
        default: break;
        }
    }
    if (!room)
        return Tarn::eOutOfMemory;
    if (normal.isZeroLength())
        normal = KoGeVector3d::kZAxis;
    (void)data->setHorizontal(horizontal);
    data->setBlockInsertOffset(blockOffset);
    data->setAnnotationOffset(annotationOffset);
    data->setHookLineDirSameAsHorizon(hookSide);
    // Without vertices the leader is still left consistent: the flag is off, the list is empty and
    // the plane passes through the origin. The filer is then given the error and its message.
    if (points.isEmpty()) {
        l.hasVertices = false;
        data->clearFurtherVertices();
        l.plane = KoGePlane(KoGePoint3d::kOrigin, normal.normal());
        filer->setError(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxLeaderWithoutVertices));
        return Tarn::eInvalidInput;
    }
    // This format files no point of the plane, so the first vertex serves. Removing the hook
    // line's start cannot alter it, since that needs three points and changes the second at the
    // earliest.
    const KoGePoint3d first = points[0];
    // The hook line's start was written before the last vertex.
    if (hookLine && points.length() >= 3) {
        // Vertices A, B, C with a hook line starting at H arrive as A, B, H, C. C is copied over H
        // and the last point dropped, which gives A, B, C again; without this, each round trip
        // would add a vertex.
        points[points.length() - 2] = points.last();
        points.removeLast();
    }
    if (const Tarn::ErrorStatus set = data->setFurtherVertices(points); set != Tarn::eOk)
        return set;
    l.hasVertices = true;
    l.plane = KoGePlane(first, normal.normal());
    // The former annotation is detached while its id is still held, hence before the assignment
    // below. This also happens when the record names no annotation.
    if (!l.annotationId.isNull() && annotation != l.annotationId)
        if (const Tarn::ErrorStatus detached = detachAnnotation(); detached != Tarn::eOk)
            KODB_FATAL(detached);
    l.annotationId = annotation;
    l.showAllScales = false;
    return l.setMustRefresh(filer->filerStatus());
}

// Files before version 22 know no leader arrow of its own: the leader writes it as the style's first arrow (DIMBLK1
// when DIMSAH is on, DIMBLK otherwise), which reading takes back as its leader arrow. The oldest layouts have no
// annotation offset and keep no reactors of the annotation: the offset travels in the extended data, where reading
// finds it again, and the annotation lets go of the leader.
KoDbObject* KoDbLeader::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* replacement = KoDbCurve::decomposeForSave(version, replaceId, exchangeXData);
    if (!KoDb::isPre2000Version(static_cast<std::int32_t>(version)))
        return replacement;
    KoDbImpLeader& l = *leaderImp();
    // Example: with DIMSAH on, DIMBLK1 naming Y and DIMLDRBLK naming X, DIMBLK1 is set to X, and
    // zsfInFields then finds X as the first arrow and restores it as the leader's.
    const std::int16_t code = l.variable(kDimsahCode).integer != 0 ? kDimblk1Code : kDimblkCode;
    const KoDbObjectId arrow = l.variable(kDimldrblkCode).id;
    const bool oldest = version == KoDb::kZsfR12;
    // When the variable already names the arrow, a layout that has the annotation offset needs no
    // change, and the leader need not be opened for writing.
    if (l.variable(code).id == arrow && !oldest)
        return replacement;
    // Set only if this call did the upgrade, so that a leader the caller already had open for
    // writing is not downgraded at the end.
    const bool upgraded = !isWriteEnabled() && upgradeOpen() == Tarn::eOk;
    // If the leader could not be opened for writing these changes are skipped, and the base
    // class's answer is returned all the same.
    if (isWriteEnabled()) {
        if (l.variable(code).id != arrow)
            (void)l.setVariable(code, kodb::HeaderValue::ofId(arrow));
        if (oldest) {
            if (const KoDbLeaderObjectContextData* data = l.defaultData())
                keepOffsetInXData(*this, data->annotationOffset());
            // Only the reactor is removed: the leader keeps its annotation's id, from which
            // reading the oldest layout adds the reactor again.
            if (!l.annotationId.isNull()) {
                KoDbObject* annotation = nullptr;
                if (kodbOpenObjectOnLockedLayerForWrite(annotation, l.annotationId, KoDbObject::desc()) == Tarn::eOk) {
                    (void)annotation->removePersistentReactor(objectId());
                    (void)annotation->close();
                }
            }
        }
    }
    if (upgraded)
        (void)downgradeOpen();
    return replacement;
}
