// The binary record of a hatch, for drawing files and the memory records of undo, copies and clones. Versions after
// 2004 carry the gradient; copies carry the switch of line generation; memory records carry the hatch's per-scale
// and per-view data, which drawing files keep as objects of their own.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_loop_filing.h"
#include "entities/hatches/reactors/hatch_oops_watcher.h"
#include "foundation/strings/ascii_case.h"
#include "objects/scales/context_data_filing.h"

#include <memory>

namespace {

// Longest name kept on reading, in UTF-16 code units; the writer applies no limit of its own.
constexpr std::size_t kLongestName = 34;

// The result of zsfVersion is ignored. The version starts as kZsfCurrent, so a filer that leaves
// it alone is treated as writing or reading the current format.
std::int32_t versionOf(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return static_cast<std::int32_t>(version);
}

bool carriesGradient(const KoDbZsfFiler* filer)
{
    return versionOf(filer) > KoDb::kZsf2004;
}

// Undo and page records carry the watcher's lists. Writer and reader both ask here and must agree,
// because the fields have no codes to tell them apart: one written but not read would shift
// everything after it.
bool carriesWatcher(const KoDbZsfFiler* filer)
{
    return filer->filerType() == KoDb::kUndoFiler || filer->filerType() == KoDb::kPageFiler;
}

bool carriesLineSwitch(const KoDbZsfFiler* filer)
{
    const KoDb::FilerType type = filer->filerType();
    return type == KoDb::kCopyFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler;
}

bool anyDerived(const std::vector<KoHatchBoundaryLoop>& loops)
{
    for (const KoHatchBoundaryLoop& loop : loops)
        if ((loop.type() & KoDbHatch::kDerived) != 0)
            return true;
    return false;
}

// Turns a value out of range into a failed read. An error the filer already reports is kept, and
// only a filer still at eOk is given eZsfNeedsRecovery.
Tarn::ErrorStatus failed(KoDbZsfFiler* filer)
{
    if (filer->filerStatus() == Tarn::eOk)
        filer->setFilerStatus(Tarn::eZsfNeedsRecovery);
    return filer->filerStatus();
}

std::u16string readName(KoDbZsfFiler* filer)
{
    KoString text;
    (void)filer->readString(text);
    std::u16string name(text.kwszPtr() ? text.kwszPtr() : u"");
    if (name.size() > kLongestName)
        name.resize(kLongestName);
    return name;
}

} // namespace

// The fields are written by position alone, so a change here needs the same change in zsfInFields,
// at the same place and under the same condition.
Tarn::ErrorStatus KoDbImpHatch::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (carriesGradient(filer)) {
        (void)filer->writeUInt32(static_cast<std::uint32_t>(objectType));
        (void)filer->writeUInt32(static_cast<std::uint32_t>(gradient.type));
        (void)filer->writeDouble(gradient.angle);
        (void)filer->writeDouble(gradient.shift);
        (void)filer->writeUInt32(gradient.oneColorMode ? 1 : 0);
        (void)filer->writeDouble(gradient.shadeTint);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(gradient.colors.size()));
        for (std::size_t i = 0; i < gradient.colors.size(); ++i) {
            (void)filer->writeDouble(i < gradient.values.size() ? gradient.values[i] : 0.0f);
            (void)gradient.colors[i].zsfOut(filer);
        }
        (void)filer->writeString(gradient.name.c_str());
    }
    (void)filer->writeDouble(elevation);
    (void)filer->writeVector3d(normal);
    (void)filer->writeString(patternName.c_str());
    (void)filer->writeBool(solidFill);
    (void)filer->writeBool(associative);
    (void)filer->writeInt32(static_cast<std::int32_t>(loops.size()));
    // Loops kept per scale are written as the default view and its scale hold them.
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    KoDbHatchViewContextData* defaultView = contexts ? KoDbHatchViewContextData::cast(contexts->getDefaultContextData(
                                                           hatch(), u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION", false))
                                                     : nullptr;
    // Held through a pointer because the lock is taken only when there is a default view. It lasts
    // until the function returns and so covers the loops and the pattern written below. The
    // constructor gets a view that is not null and looks up the scale for it.
    std::unique_ptr<KoDbHatchEvaluationLock> lock;
    if (defaultView)
        lock = std::make_unique<KoDbHatchEvaluationLock>(hatch(), defaultView);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const KoHatchBoundaryLoop& loop = loops[i];
        std::int32_t type = 0;
        // Type and geometry come from the loop that filedLoopAt picks while the lock above holds;
        // the ids come from the stored loop.
        const KoHatchBoundaryLoop& filed = filedLoopAt(static_cast<int>(i), type);
        (void)filer->writeInt32(type);
        kodb::zsfOutLoopGeometry(filer, filed);
        (void)filer->writeInt32(loop.ids.length());
        for (int k = 0; k < loop.ids.length(); ++k)
            (void)filer->writeSoftPointerId(loop.ids[k]);
    }
    (void)filer->writeInt16(static_cast<std::int16_t>(style));
    (void)filer->writeInt16(static_cast<std::int16_t>(patternType));
    if (!solidFill) {
        (void)filer->writeDouble(patternAngle);
        (void)filer->writeDouble(patternScale);
        (void)filer->writeBool(patternDouble);
        // The exchange file takes the current pattern, but this record takes that of the default
        // scale. Without such data an empty pattern is written, so the reader still finds one in
        // its place.
        const KoDbHatchScaleContextData* data = defaultScaleData();
        kodb::zsfOutPattern(filer, data ? data->hatchPattern() : KoHatchPattern());
    }
    if (anyDerived(loops))
        (void)filer->writeDouble(pixelSize);
    (void)filer->writeInt32(seedPoints.length());
    for (int i = 0; i < seedPoints.length(); ++i)
        (void)filer->writePoint2d(seedPoints[i]);
    if (carriesWatcher(filer)) {
        // Without a watcher the count is 0 and no list follows, but the count itself is still
        // written because the reader expects it.
        const int lists = watcher ? watcher->numLists() : 0;
        (void)filer->writeInt32(lists);
        for (int i = 0; i < lists; ++i) {
            const KoArray<KoDbObjectId>& ids = watcher->listAt(i);
            (void)filer->writeInt32(ids.length());
            for (int k = 0; k < ids.length(); ++k)
                (void)filer->writeSoftPointerId(ids[k]);
        }
    }
    if (carriesLineSwitch(filer))
        (void)filer->writeBool(lineGeneration);
    return filer->filerStatus();
}

namespace {

// What the record holds, read before any of it is stored.
struct FiledHatch
{
    KoDbHatch::HatchObjectType objectType = KoDbHatch::kHatchObject;
    kodb::HatchGradient gradient;
    // Tells a gradient that was read from one the version does not carry. In the second case the
    // hatch keeps its own object type and gradient.
    bool gradientRead = false;
    double elevation = 0.0;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    std::u16string patternName;
    bool solidFill = false;
    bool associative = false;
    std::vector<KoHatchBoundaryLoop> loops;
    // Style and pattern type stay raw integers until zsfInFields has checked their range.
    std::int16_t style = 0;
    std::int16_t patternType = 0;
    double patternAngle = 0.0;
    double patternScale = 1.0;
    bool patternDouble = false;
    KoHatchPattern pattern;
    double pixelSize = 0.0;
    KoGePoint2dArray seedPoints;
    bool lineGeneration = true;
    // Set only for the copy and clone filers, so that other records leave the hatch's switch alone
    // instead of giving it the default above.
    bool lineSwitchRead = false;
    std::vector<KoArray<KoDbObjectId>> watcherLists;
};

Tarn::ErrorStatus readGradient(KoDbZsfFiler* filer, FiledHatch& read)
{
    // The writer files flags and enums as 32-bit values and the floats as doubles, so they are
    // read at that width and narrowed afterwards.
    std::uint32_t objectType = 0, gradientType = 0, oneColor = 0, count = 0;
    double shift = 0.0, tint = 0.0;
    (void)filer->readUInt32(&objectType);
    (void)filer->readUInt32(&gradientType);
    (void)filer->readDouble(&read.gradient.angle);
    (void)filer->readDouble(&shift);
    (void)filer->readUInt32(&oneColor);
    (void)filer->readDouble(&tint);
    (void)filer->readUInt32(&count);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Each stop takes a value and a color, hence the count times 2: 10 colors ask for 20. The
    // product is formed in 64 bits, so a count near the 32-bit limit cannot wrap round to a small
    // number.
    if (objectType > KoDbHatch::kGradientObject || !kodb::zsfRecordHolds(filer, std::uint64_t(count) * 2))
        return failed(filer);
    read.objectType = static_cast<KoDbHatch::HatchObjectType>(objectType);
    read.gradient.type = static_cast<KoDbHatch::GradientPatternType>(gradientType);
    read.gradient.shift = static_cast<float>(shift);
    read.gradient.oneColorMode = oneColor != 0;
    read.gradient.shadeTint = static_cast<float>(tint);
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        double value = 0.0;
        KoCmColor color;
        (void)filer->readDouble(&value);
        (void)color.zsfIn(filer);
        read.gradient.values.push_back(static_cast<float>(value));
        read.gradient.colors.push_back(color);
    }
    read.gradient.name = readName(filer);
    read.gradientRead = true;
    return filer->filerStatus();
}

} // namespace

// Collects the record in a FiledHatch and stores it only after the last check, so a broken record
// leaves the loops, names and gradient as they were. The moved flag is the exception: it is set
// before the first read and stays set when the read fails.
Tarn::ErrorStatus KoDbImpHatch::zsfInFields(KoDbZsfFiler* filer)
{
    FiledHatch read;
    // A hatch read for an id translation or a deep clone has moved: the host hears of it at its close.
    if (filer->filerType() == KoDb::kIdXlateFiler || filer->filerType() == KoDb::kDeepCloneFiler)
        moved = true;
    if (carriesGradient(filer) && readGradient(filer, read) != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->readDouble(&read.elevation);
    (void)filer->readVector3d(&read.normal);
    read.patternName = kodb::asciiUppercase(readName(filer));
    (void)filer->readBool(&read.solidFill);
    (void)filer->readBool(&read.associative);
    std::int32_t loopCount = 0;
    (void)filer->readInt32(&loopCount);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // A loop has at least a type, some geometry and an id count, hence the factor 3: 4 loops ask
    // for 12. A count the record cannot hold is refused before a single loop is read.
    if (loopCount < 0 || !kodb::zsfRecordHolds(filer, std::uint64_t(loopCount) * 3))
        return failed(filer);
    // In an id translation null ids are kept, so each list stays as long as the record says. Other
    // reads drop them, and a loop may end with fewer ids than its count.
    const bool keepNull = filer->filerType() == KoDb::kIdXlateFiler;
    for (std::int32_t i = 0; i < loopCount && filer->filerStatus() == Tarn::eOk; ++i) {
        std::int32_t type = 0;
        (void)filer->readInt32(&type);
        KoHatchBoundaryLoop loop;
        if (kodb::zsfInLoopGeometry(filer, type, loop) != Tarn::eOk)
            return filer->filerStatus();
        std::int32_t idCount = 0;
        (void)filer->readInt32(&idCount);
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        if (idCount < 0 || !kodb::zsfRecordHolds(filer, std::uint64_t(idCount)))
            return failed(filer);
        for (std::int32_t k = 0; k < idCount && filer->filerStatus() == Tarn::eOk; ++k) {
            KoDbSoftPointerId id;
            (void)filer->readSoftPointerId(&id);
            if (keepNull || !id.isNull())
                (void)kodb::appendOrFail(filer, loop.ids, id);
        }
        read.loops.push_back(std::move(loop));
    }
    (void)filer->readInt16(&read.style);
    (void)filer->readInt16(&read.patternType);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (!read.solidFill) {
        (void)filer->readDouble(&read.patternAngle);
        (void)filer->readDouble(&read.patternScale);
        (void)filer->readBool(&read.patternDouble);
        if (filer->filerStatus() != Tarn::eOk || kodb::zsfInPattern(filer, read.pattern) != Tarn::eOk)
            return filer->filerStatus();
    }
    // The types just read decide whether a pixel size follows, by the same test the writer uses.
    if (anyDerived(read.loops))
        (void)filer->readDouble(&read.pixelSize);
    std::int32_t seeds = 0;
    (void)filer->readInt32(&seeds);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (seeds < 0 || !kodb::zsfRecordHolds(filer, std::uint64_t(seeds)))
        return failed(filer);
    for (std::int32_t i = 0; i < seeds && filer->filerStatus() == Tarn::eOk; ++i) {
        KoGePoint2d point;
        (void)filer->readPoint2d(&point);
        (void)kodb::appendOrFail(filer, read.seedPoints, point);
    }
    if (carriesWatcher(filer)) {
        std::int32_t lists = 0;
        (void)filer->readInt32(&lists);
        if (lists < 0 || !kodb::zsfRecordHolds(filer, std::uint64_t(lists)))
            return failed(filer);
        for (std::int32_t i = 0; i < lists && filer->filerStatus() == Tarn::eOk; ++i) {
            std::int32_t ids = 0;
            (void)filer->readInt32(&ids);
            if (ids < 0 || !kodb::zsfRecordHolds(filer, std::uint64_t(ids)))
                return failed(filer);
            KoArray<KoDbObjectId> list;
            for (std::int32_t k = 0; k < ids && filer->filerStatus() == Tarn::eOk; ++k) {
                KoDbSoftPointerId id;
                (void)filer->readSoftPointerId(&id);
                (void)kodb::appendOrFail(filer, list, id);
            }
            read.watcherLists.push_back(std::move(list));
        }
    }
    if (carriesLineSwitch(filer)) {
        (void)filer->readBool(&read.lineGeneration);
        read.lineSwitchRead = true;
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The last check before the hatch changes: a style or pattern type outside its enum refuses
    // the whole record, even though all its fields could be read. The casts below rely on this.
    if (read.style < KoDbHatch::kNormal || read.style > KoDbHatch::kIgnore || read.patternType < 0 ||
        read.patternType > KoDbHatch::kCustomDefined)
        return failed(filer);

    // All was read: the hatch takes it.
    if (read.gradientRead) {
        objectType = read.objectType;
        if (!read.gradient.colors.empty()) {
            gradient = read.gradient;
        } else {
            // The record brought no colors, so the hatch's own colors and values are moved out
            // before the assignment and put back after it. Type, angle, shift, tint, color mode
            // and name still come from the record.
            std::vector<KoCmColor> colors = std::move(gradient.colors);
            std::vector<float> values = std::move(gradient.values);
            gradient = read.gradient;
            gradient.colors = std::move(colors);
            gradient.values = std::move(values);
        }
    }
    elevation = read.elevation;
    normal = read.normal;
    patternName = read.patternName;
    solidFill = read.solidFill;
    associative = read.associative;
    loops = std::move(read.loops);
    style = static_cast<KoDbHatch::HatchStyle>(read.style);
    patternType = static_cast<KoDbHatch::HatchPatternType>(read.patternType);
    if (objectType == KoDbHatch::kGradientObject)
        setSolidPatternName();
    // A solid record holds no angle, scale or double flag, so the hatch keeps the former ones
    // rather than the defaults of FiledHatch.
    if (!solidFill) {
        patternAngle = read.patternAngle;
        patternScale = read.patternScale;
        patternDouble = read.patternDouble;
    }
    pixelSize = read.pixelSize;
    seedPoints = std::move(read.seedPoints);
    if (read.lineSwitchRead)
        lineGeneration = read.lineGeneration;
    // Page records carry the lists too, but only an undo passes them on. A failure goes into the
    // filer's status, since this function still returns eOk; KoDbHatch::zsfInFields looks at that
    // status at its end.
    if (filer->filerType() == KoDb::kUndoFiler && readOopsWatcher(std::move(read.watcherLists)) != Tarn::eOk)
        filer->setFilerStatus(Tarn::eOutOfMemory);
    // A drawing file brings the pattern of the default scale; memory records bring the data themselves after this.
    if (filer->isFileFiler() && !solidFill)
        if (KoDbHatchScaleContextData* data = defaultScaleData()) {
            // Moved, not copied: a copy that found no room would leave the data without its lines.
            data->scaleImp()->pattern = std::move(read.pattern);
            // One empty loop for each loop of the hatch, carrying only its type, so that the
            // indexes of both lists match. The hatch's loops must be stored before this.
            data->scaleImp()->loops.assign(loops.size(), KoHatchBoundaryLoop());
            for (std::size_t i = 0; i < loops.size(); ++i)
                data->scaleImp()->loops[i].setType(loops[i].type());
        }
    // The lines are not evaluated here. KoDbHatch::zsfInFields does that after it has also read
    // the context data, which follow these fields in the record.
    densityCheck = true;
    return Tarn::eOk;
}

// The base class's fields come first, then the hatch's own, then the context data, and zsfInFields
// reads them in that order. The first failure stops the chain and is returned.
Tarn::ErrorStatus KoDbHatch::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = hatchImp()->zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // Without a context extension for the hatch the record ends after its own fields; the reader
    // passes kOptional for the context data.
    if (!KoDbObjectContextPE::getObjectContextPE(this))
        return filer->filerStatus();
    return kodb::zsfOutContextData(this, filer);
}

Tarn::ErrorStatus KoDbHatch::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = hatchImp()->zsfInFields(filer); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus contexts = kodb::zsfInContextData(this, filer, kodb::ContextExtension::kOptional);
    // Only a read from a drawing file that left the filer at eOk gets here, and the file's version
    // goes along as a number.
    if (filer->isFileFiler() && filer->filerStatus() == Tarn::eOk)
        hatchImp()->takeBackGradient(versionOf(filer));
    // An undo brings back loops of annotative blocks: those blocks are drawn again.
    if (filer->filerType() == KoDb::kUndoFiler) {
        // The ids of all annotative block loops are gathered and queued in one call. An id found
        // in two loops is listed twice, and an empty list is not queued.
        KoArray<KoDbObjectId> blocks;
        for (const KoHatchBoundaryLoop& loop : hatchImp()->loops)
            if ((loop.type() & kIsAnnotativeBlock) != 0)
                blocks.append(loop.ids);
        if (!blocks.isEmpty())
            (void)kodbQueueForRegen(blocks.asArrayPtr(), blocks.length());
    }
    // The lines are worked out again even when the contexts could not be read: the loops they come from were.
    hatchImp()->evaluateHatch1(false);
    // An error from the context data is returned first; otherwise the filer's status reports a
    // failure noted there along the way, such as the lack of memory for the watcher's lists.
    return contexts != Tarn::eOk ? contexts : filer->filerStatus();
}
