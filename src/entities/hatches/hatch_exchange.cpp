// The exchange groups of a hatch. Exchange files keep the pattern of the current annotation scale, elliptical
// edges by their geometric angles, and the gradient of a solid fill in versions after 2004.

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_loop_filing.h"
#include "foundation/strings/ascii_case.h"

namespace {

// Passed for the pattern angle, the pattern scale and the seed points; the other reals written
// here go without a precision argument.
constexpr int kFullPrecision = 16;
constexpr std::size_t kLongestName = 34;
constexpr int kGradientColorOffset = 1;

// Codes repeat between fields: 10 stands for both the elevation point and a seed point. Position
// in the sequence tells them apart, so ztxOutFields and ztxInFields must go through the groups in
// the same order.
enum GroupCode : std::int16_t {
    kGroupElevation = 10,
    kGroupSeedPoint = 10,
    kGroupPatternName = 2,
    kGroupSolidFill = 70,
    kGroupAssociative = 71,
    kGroupLoopCount = 91,
    kGroupLoopType = 92,
    kGroupIdCount = 97,
    kGroupBoundaryId = 330,
    kGroupStyle = 75,
    kGroupPatternType = 76,
    kGroupPatternAngle = 52,
    kGroupPatternScale = 41,
    kGroupPatternDouble = 77,
    kGroupPixelSize = 47,
    kGroupSeedCount = 98,
    kGroupObjectType = 450,
    kGroupGradientType = 451,
    kGroupOneColor = 452,
    kGroupColorCount = 453,
    kGroupGradientAngle = 460,
    kGroupGradientShift = 461,
    kGroupShadeTint = 462,
    kGroupColorValue = 463,
    kGroupGradientName = 470,
};

// A filer that cannot tell its version counts as one without gradient groups. The comparison is
// strict, so a 2004 file gets none. Writer and reader both ask here and so agree on whether the
// groups may occur.
bool gradientGroupsPossible(KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version > KoDb::kZsf2004;
}

// The flag is tested as a bit, so a loop with other flags beside it still counts. The answer
// decides whether a pixel size group belongs in the file; an empty loop list gives false.
bool anyDerived(const std::vector<KoHatchBoundaryLoop>& loops)
{
    for (const KoHatchBoundaryLoop& loop : loops)
        if ((loop.type() & KoDbHatch::kDerived) != 0)
            return true;
    return false;
}

} // namespace

Tarn::ErrorStatus KoDbImpHatch::ztxOutFields(KoDbZtxFiler* filer) const
{
    const bool gradientGroups = gradientGroupsPossible(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbHatch");
    (void)filer->writePoint3d(kGroupElevation, KoGePoint3d(0.0, 0.0, elevation));
    (void)filer->writeVector3d(kodb::ztx::kNormal, normal);
    (void)filer->writeString(kGroupPatternName, patternName.c_str());
    (void)filer->writeInt16(kGroupSolidFill, solidFill ? 1 : 0);
    (void)filer->writeInt16(kGroupAssociative, associative ? 1 : 0);
    (void)filer->writeInt32(kGroupLoopCount, static_cast<std::int32_t>(loops.size()));
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const KoHatchBoundaryLoop& loop = loops[i];
        std::int32_t type = 0;
        // The geometry comes from the loop that filedLoopAt picks, which also sets the type, while
        // the boundary ids below come from the stored loop.
        const KoHatchBoundaryLoop& filed = filedLoopAt(static_cast<int>(i), type);
        (void)filer->writeInt32(kGroupLoopType, type);
        kodb::ztxOutLoopGeometry(filer, filed);
        (void)filer->writeInt32(kGroupIdCount, loop.ids.length());
        for (int k = 0; k < loop.ids.length(); ++k)
            (void)filer->writeObjectId(kGroupBoundaryId, loop.ids[k]);
    }
    (void)filer->writeInt16(kGroupStyle, static_cast<std::int16_t>(style));
    (void)filer->writeInt16(kGroupPatternType, static_cast<std::int16_t>(patternType));
    // A solid fill has no angle, scale, double or pattern groups. The reader leaves them out by
    // the same flag, which it has already read from group 70.
    if (!solidFill) {
        (void)filer->writeDouble(kGroupPatternAngle, patternAngle, kFullPrecision);
        (void)filer->writeDouble(kGroupPatternScale, patternScale, kFullPrecision);
        (void)filer->writeInt16(kGroupPatternDouble, patternDouble ? 1 : 0);
        kodb::ztxOutPattern(filer, currentPattern());
    }
    if (anyDerived(loops))
        (void)filer->writeDouble(kGroupPixelSize, pixelSize);
    (void)filer->writeInt32(kGroupSeedCount, seedPoints.length());
    for (int i = 0; i < seedPoints.length(); ++i)
        (void)filer->writePoint2d(kGroupSeedPoint, seedPoints[i], kFullPrecision);
    if (gradientGroups && solidFill) {
        (void)filer->writeInt32(kGroupObjectType, static_cast<std::int32_t>(objectType));
        (void)filer->writeInt32(kGroupGradientType, static_cast<std::int32_t>(gradient.type));
        (void)filer->writeDouble(kGroupGradientAngle, gradient.angle);
        (void)filer->writeDouble(kGroupGradientShift, gradient.shift);
        (void)filer->writeInt32(kGroupOneColor, gradient.oneColorMode ? 1 : 0);
        (void)filer->writeDouble(kGroupShadeTint, gradient.shadeTint);
        (void)filer->writeInt32(kGroupColorCount, static_cast<std::int32_t>(gradient.colors.size()));
        // A color without a matching value is filed with 0.0: with three colors and two values,
        // the third color gets 0.0. The reader expects a value before each color.
        for (std::size_t i = 0; i < gradient.colors.size(); ++i) {
            (void)filer->writeDouble(kGroupColorValue, i < gradient.values.size() ? gradient.values[i] : 0.0f);
            (void)gradient.colors[i].ztxOut(filer, kGradientColorOffset);
        }
        (void)filer->writeString(kGroupGradientName, gradient.name.c_str());
    }
    return filer->filerStatus();
}

// Reads the groups into locals in the order ztxOutFields writes them, and stores them only once
// the whole sequence was read. A missing group or a refused value returns early, with the hatch's
// fields as they were.
Tarn::ErrorStatus KoDbImpHatch::ztxInFields(KoDbZtxFiler* filer)
{
    // Kept before the name is overwritten, for the comparison near the end that decides whether a
    // list edit named another pattern.
    const std::u16string keptName = patternName;
    kodb::ZtxSequence in(filer);
    if (!in.next(kGroupElevation))
        return in.status();
    // The elevation is the z of the point; x and y, which the writer sets to 0.0, are ignored.
    const double readElevation = in.point3d().z;
    if (!in.next(kodb::ztx::kNormal))
        return in.status();
    KoGeVector3d readNormal = in.point3d().asVector();
    // A zero-length normal has no direction to normalize, so the z axis takes its place. Another
    // vector is brought to unit length, for example (0, 0, 5) to (0, 0, 1).
    readNormal = readNormal.isZeroLength() ? KoGeVector3d::kZAxis : readNormal.normal();
    if (!in.next(kGroupPatternName))
        return in.status();
    std::u16string name = kodb::asciiUppercase(in.text());
    // A longer name is cut, not refused: one of 40 code units loses its last 6.
    if (name.size() > kLongestName)
        name.resize(kLongestName);
    if (!in.next(kGroupSolidFill))
        return in.status();
    const bool solid = in.int16() != 0;
    if (!in.next(kGroupAssociative))
        return in.status();
    const bool assoc = in.int16() != 0;
    if (!in.next(kGroupLoopCount))
        return in.status();
    const std::int32_t loopCount = in.int32();
    // A negative count is refused, while zero is valid and leaves the list empty. The comma
    // expression marks the refusal first and then returns the resulting status.
    if (loopCount < 0)
        return (void)in.refuse(), in.status();
    std::vector<KoHatchBoundaryLoop> readLoops;
    for (std::int32_t i = 0; i < loopCount; ++i) {
        if (!in.next(kGroupLoopType))
            return in.status();
        const std::int32_t type = in.int32();
        KoHatchBoundaryLoop loop;
        if (!kodb::ztxInLoopGeometry(in, type, loop))
            return in.status();
        if (!in.next(kGroupIdCount))
            return in.status();
        const std::int32_t ids = in.int32();
        if (ids < 0)
            return (void)in.refuse(), in.status();
        for (std::int32_t k = 0; k < ids; ++k) {
            if (!in.next(kGroupBoundaryId))
                return in.status();
            KoDbObjectId id;
            // An id that cannot be resolved, or resolves to null, is skipped without an error, so
            // a loop may end with fewer ids than its count says. A failed take does end the read.
            if (kodbGetObjectId(id, in.item().resval.rlname) == Tarn::eOk && !id.isNull() && !in.take(loop.ids, id))
                return in.status();
        }
        readLoops.push_back(std::move(loop));
    }
    if (!in.next(kGroupStyle))
        return in.status();
    const std::int16_t readStyle = in.int16();
    if (!in.next(kGroupPatternType))
        return in.status();
    const std::int16_t readType = in.int16();
    // Checked while still plain integers, since the casts to the enums further down test nothing.
    if (readStyle < KoDbHatch::kNormal || readStyle > KoDbHatch::kIgnore || readType < 0 ||
        readType > KoDbHatch::kCustomDefined)
        return (void)in.refuse(), in.status();
    double angle = 0.0, scale = 1.0;
    bool isDouble = false;
    KoHatchPattern pattern;
    if (!solid) {
        if (!in.next(kGroupPatternAngle))
            return in.status();
        angle = in.real();
        if (!in.next(kGroupPatternScale))
            return in.status();
        scale = in.real();
        if (!in.next(kGroupPatternDouble))
            return in.status();
        isDouble = in.int16() != 0;
        if (!kodb::ztxInPattern(in, pattern))
            return in.status();
    }
    double pixel = 0.0;
    // Whether this group follows depends on the types of the loops just read, so the loops must be
    // complete before the question is asked. Without a derived loop the pixel size becomes 0.0.
    if (anyDerived(readLoops)) {
        if (!in.next(kGroupPixelSize))
            return in.status();
        pixel = in.real();
    }
    if (!in.next(kGroupSeedCount))
        return in.status();
    const std::int32_t seeds = in.int32();
    if (seeds < 0)
        return (void)in.refuse(), in.status();
    KoGePoint2dArray readSeeds;
    for (std::int32_t i = 0; i < seeds; ++i) {
        if (!in.next(kGroupSeedPoint) || !in.take(readSeeds, in.point2d()))
            return in.status();
    }
    // Starts as a copy of the hatch's present gradient, so that a file without gradient groups,
    // without colors or with an empty gradient name leaves those parts unchanged.
    kodb::HatchGradient readGradient = gradient;
    KoDbHatch::HatchObjectType readObject = KoDbHatch::kHatchObject;
    // The groups are optional even in versions that may have them. After a successful peek the
    // object type is the current item, so its value is read without a call of next.
    if (solid && gradientGroupsPossible(filer) && in.peek(kGroupObjectType)) {
        readObject = in.int32() == 1 ? KoDbHatch::kGradientObject : KoDbHatch::kHatchObject;
        if (!in.next(kGroupGradientType))
            return in.status();
        readGradient.type = in.int32() == 1 ? KoDbHatch::kUserDefinedGradient : KoDbHatch::kPreDefinedGradient;
        if (!in.next(kGroupGradientAngle))
            return in.status();
        readGradient.angle = in.real();
        if (!in.next(kGroupGradientShift))
            return in.status();
        readGradient.shift = static_cast<float>(in.real());
        if (!in.next(kGroupOneColor))
            return in.status();
        readGradient.oneColorMode = in.int32() != 0;
        if (!in.next(kGroupShadeTint))
            return in.status();
        readGradient.shadeTint = static_cast<float>(in.real());
        if (!in.next(kGroupColorCount))
            return in.status();
        const std::int32_t colors = in.int32();
        if (colors < 0)
            return (void)in.refuse(), in.status();
        std::vector<KoCmColor> stops;
        std::vector<float> values;
        for (std::int32_t i = 0; i < colors; ++i) {
            if (!in.next(kGroupColorValue))
                return in.status();
            values.push_back(static_cast<float>(in.real()));
            KoCmColor color;
            (void)color.ztxIn(filer, kGradientColorOffset);
            stops.push_back(color);
        }
        // With a count of zero the present colors and values stay. Otherwise both lists are
        // replaced together, which keeps them equally long.
        if (colors > 0) {
            readGradient.colors = std::move(stops);
            readGradient.values = std::move(values);
        }
        if (!in.next(kGroupGradientName))
            return in.status();
        std::u16string gradientName = in.text();
        if (gradientName.size() > kLongestName)
            gradientName.resize(kLongestName);
        if (!gradientName.empty())
            readGradient.name = gradientName;
    }
    if (in.status() != Tarn::eOk)
        return in.status();

    elevation = readElevation;
    normal = readNormal;
    patternName = name;
    solidFill = solid;
    associative = assoc;
    loops = std::move(readLoops);
    style = static_cast<KoDbHatch::HatchStyle>(readStyle);
    patternType = static_cast<KoDbHatch::HatchPatternType>(readType);
    // For a solid fill the former angle, scale and double flag stay, since the file held none to
    // replace them.
    if (!solid) {
        patternAngle = angle;
        patternScale = scale;
        patternDouble = isDouble;
    }
    pixelSize = pixel;
    seedPoints = std::move(readSeeds);
    objectType = readObject;
    gradient = std::move(readGradient);
    // Comes after patternName was stored; the other way round, the name read from the file would
    // overwrite the one set here.
    if (objectType == KoDbHatch::kGradientObject)
        setSolidPatternName();
    if (KoDbHatchScaleContextData* data = currentScaleData()) {
        data->scaleImp()->pattern = std::move(pattern);
        // The scale's loop list gets one empty loop for each loop of the hatch, with only the type
        // filled in, so the indexes of the two lists match.
        data->scaleImp()->loops.assign(loops.size(), KoHatchBoundaryLoop());
        for (std::size_t i = 0; i < loops.size(); ++i)
            data->scaleImp()->loops[i].setType(loops[i].type());
    }
    // A file read makes the hatch a reactor of each boundary object read before it, on a locked layer too.
    const KoDbObjectId self = hatch()->objectId();
    if (filer->filerType() == KoDb::kFileFiler && !self.isNull())
        for (const KoHatchBoundaryLoop& loop : loops)
            for (int k = 0; k < loop.ids.length(); ++k) {
                KoDbObject* object = nullptr;
                // A boundary object that cannot be opened for writing is passed over: the loop
                // keeps its id, but the hatch is not added to its reactors.
                if (kodbForceOpenObjectOnLockedLayer(object, loop.ids[k], KoDb::kForWrite) != Tarn::eOk)
                    continue;
                // Closed before a refusal for want of memory goes on.
                try {
                    object->addPersistentReactor(self);
                } catch (...) {
                    (void)object->close();
                    throw;
                }
                (void)object->close();
            }
    // An edit through a result-buffer list that names another pattern takes that pattern's lines.
    if (filer->filerType() == KoDb::kBagFiler && patternName != keptName && !solidFill)
        (void)hatch()->setPattern(patternType, patternName.c_str());
    // The evaluation runs last, when the loops, the pattern and the style it may draw on are all
    // in place.
    densityCheck = true;
    evaluateHatch1(false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return hatchImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbHatch::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // A failure of the base class or a missing subclass marker ends the read here, before the
    // hatch's own fields are touched.
    if (KoDbEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbHatch"))
        return filer->filerStatus();
    return hatchImp()->ztxInFields(filer);
}
