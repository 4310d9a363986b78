// How a block reference and a multiple insert list themselves: the block by its shown name, the placement in the
// current user coordinate system, the scale factors, the rotation where it can be read in that system, the normal
// where it leaves that system's z axis, and then the attributes and the sequence end.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/unit_conversion.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "blocks/references/messages.h"
#include "database/entities/old_hatch_listing.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

// The listings of annotative objects share these two lines; their texts live with the texts that use them first.
constexpr kodb::MessageId kListAnnotative{7742};
constexpr kodb::MessageId kListAnnotativeScale{7743};

// An anonymous block shows as "*" and the letter of its kind ("*U12" as "*U"); the letter X marks the block of an
// old-style hatch.
std::u16string shownName(const KoDbBlockTableRecord& block, bool& oldHatch)
{
    oldHatch = false;
    const char16_t* name = nullptr;
    if (block.getName(name) != Tarn::eOk || !name)
        return u"";
    std::u16string shown = name;
    if (shown.size() >= 2 && shown[0] == u'*' &&
        ((shown[1] >= u'A' && shown[1] <= u'Z') || (shown[1] >= u'a' && shown[1] <= u'z'))) {
        oldHatch = shown[1] == u'X' || shown[1] == u'x';
        shown.resize(2);
    }
    return shown;
}

KoDbDatabase* listingDatabase(const KoDbBlockReference& reference)
{
    if (KoDbDatabase* own = reference.database())
        return own;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The z axis of the current user coordinate system: of paper space while a layout is current.
KoGeVector3d ucsZAxis(const KoDbDatabase& database)
{
    const bool paper = !database.tilemode();
    const KoGeVector3d x = paper ? database.pucsxdir() : database.ucsxdir();
    const KoGeVector3d y = paper ? database.pucsydir() : database.ucsydir();
    const KoGeVector3d z = x.crossProduct(y);
    return z.isZeroLength() ? KoGeVector3d::kZAxis : z.normal();
}

void listAnnotation(const KoDbBlockReference& reference)
{
    KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(&reference);
    if (!pe || !pe->annotative(const_cast<KoDbBlockReference*>(&reference)))
        return;
    (void)aprintf(u"%18s\n", kodb::messageText(kListAnnotative));
    const KoDbBlkRefObjectContextData* data = getBlkAnnoCurrentScaleContextData(&reference);
    if (!data)
        return;
    const std::unique_ptr<KoDbObjectContext> context(data->context());
    if (const auto* scale = KoDbAnnotationScale::cast(context.get())) {
        KoString name;
        if (scale->getName(name) == Tarn::eOk)
            (void)aprintf(u"%18s %s\n", kodb::messageText(kListAnnotativeScale), name.kwszPtr());
    }
}

// The units of a block that shows a dynamic block, against those of the drawing: the factor between them, 0
// when either is unset.
double unitsFactor(const KoDbBlockTableRecord& block, const KoDbDatabase* database)
{
    const std::int32_t from = block.blockInsertUnits();
    const std::int32_t to = database ? database->insunits() : 0;
    double factor = 0.0;
    if (from == 0 || to == 0 || kodbGetUnitsConversion(from, to, factor) != Tarn::eOk)
        return 0.0;
    return factor;
}

const char16_t* yesOrNo(bool yes)
{
    return kodb::messageText(yes ? kodb::msg::listYes : kodb::msg::listNo);
}

} // namespace

void KoDbBlockReference::list() const
{
    KoDbEntity::list();
    // A reference that shows a dynamic block through a block of its own lists the dynamic block, then its own.
    const KoDbObjectId own = blockTableRecord();
    const KoDbObjectId original = kodbiDynamicBlockOf(this);
    const bool represented = original.isValid() && original != own;
    kodb::references::BlockAccess access(represented ? original : own);
    const KoDbBlockTableRecord* block = access.block();
    if (!block)
        return;
    bool oldHatch = false;
    const std::u16string name = shownName(*block, oldHatch);
    (void)aprintf(u"%18s \"%s\"\n", kodb::messageText(kodb::msg::listBlockName), name.c_str());
    if (represented) {
        kodb::references::BlockAccess anonymous(own);
        if (const KoDbBlockTableRecord* shown = anonymous.block()) {
            bool ignored = false;
            (void)aprintf(u"%18s \"%s\"\n", kodb::messageText(kodb::msg::listAnonymousName),
                          shownName(*shown, ignored).c_str());
        }
    }
    if (block->isFromExternalReference())
        (void)aprintf(kodb::messageText(kodb::msg::listExternalReference), u"",
                      kodb::messageText(kodb::msg::listExternalReferenceNote));
    if (oldHatch)
        kodb::listOldHatchData(*this, listingDatabase(*this));
    listAnnotation(*this);

    const KoDbImpBlockReference* r = referenceImp();
    const KoGeVector3d n = r->normal();
    const double normal[3] = {n.x, n.y, n.z};
    const KoGePoint3d inPlane = getBlkAnnoPositionInEcs(this);
    const double ecs[3] = {inPlane.x, inPlane.y, inPlane.z};
    double ucs[3] = {0.0, 0.0, 0.0};
    (void)kodbEcs2Ucs(ecs, ucs, normal, false);
    (void)aprintf(u"%18s ", kodb::messageText(kodb::msg::listInsertionPoint));
    (void)aprintf(u"%sX=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", kodb::messageText(kodb::msg::listPointPrefix), ucs[0], ucs[1],
                  ucs[2]);

    KoGeScale3d scale = nonAnnotationScaleFactors();
    // The factors of a dynamic block's own block are shown in the drawing's units.
    const double factor = represented && !oldHatch ? unitsFactor(*block, listingDatabase(*this)) : 0.0;
    if (factor != 0.0)
        scale = KoGeScale3d(scale.sx / factor, scale.sy / factor, scale.sz / factor);
    (void)aprintf(u"%18s %9.16q1\n", kodb::messageText(kodb::msg::listXScale), scale.sx);
    (void)aprintf(u"%18s %9.16q1\n", kodb::messageText(kodb::msg::listYScale), scale.sy);
    // The rotation means something only in a plane seen the way the current user system sees it.
    const KoDbDatabase* database = listingDatabase(*this);
    if (database && n.isCodirectionalTo(ucsZAxis(*database))) {
        const double shown = fixangle(rotation() * (database->angdir() ? -1.0 : 1.0) - database->angbase());
        (void)aprintf(u"%18s %6.20q2\n", kodb::messageText(kodb::msg::listRotation), shown);
    }
    (void)aprintf(u"%18s %9.16q1\n", kodb::messageText(kodb::msg::listZScale), scale.sz);
    double axis[3] = {n.x, n.y, n.z};
    cvwtuv(axis, axis);
    if (std::fabs(axis[0]) > 1e-10 || std::fabs(axis[1]) > 1e-10 || axis[2] <= 0.0) {
        (void)aprintf(kodb::messageText(kodb::msg::listExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", axis[0], axis[1], axis[2]);
    }
    if (factor != 0.0) {
        // A factor is known only for units of the table's range, which has a name for each.
        const auto unitsName = static_cast<kodb::MessageId>(static_cast<std::int32_t>(kodb::msg::unitsUnitless) +
                                                            static_cast<std::int32_t>(block->blockInsertUnits()));
        (void)aprintf(u"%18s %s\n", kodb::messageText(kodb::msg::listUnits), kodb::messageText(unitsName));
        (void)aprintf(u"%18s %9.16q1\n", kodb::messageText(kodb::msg::listUnitFactor), factor);
    }
    if (represented) {
        (void)aprintf(u"%18s %s\n", kodb::messageText(kodb::msg::listUniformScale),
                      yesOrNo(block->blockScaling() != KoDbBlockTableRecord::kAny));
        (void)aprintf(u"%18s %s\n", kodb::messageText(kodb::msg::listExplodable), yesOrNo(block->explodable()));
        kodbiListDynamicBlockProperties(*this);
    }

    (void)kodb::references::forEachAttribute(*this, KoDb::kForRead, [](KoDbEntity& attribute) {
        (void)aprintf(u"\n");
        attribute.list();
        return Tarn::eOk;
    });
    const KoDbObjectId end = r->sequenceEndId();
    KoDbEntity* sequenceEnd = nullptr;
    if (!end.isNull() && kodbOpenKoDbEntity(sequenceEnd, end, KoDb::kForRead) == Tarn::eOk) {
        (void)aprintf(u"\n");
        sequenceEnd->list();
        if (sequenceEnd->close() != Tarn::eOk)
            KODB_FATAL(u"a sequence end could not be closed after its listing");
    }
}

void KoDbMInsertBlock::list() const
{
    KoDbBlockReference::list();
    if (columns() > 1)
        (void)aprintf(u"  %16s %d\n  %16s %9.16q0\n", kodb::messageText(kodb::msg::listColumns),
                      static_cast<int>(columns()), kodb::messageText(kodb::msg::listColumnSpacing), columnSpacing());
    if (rows() > 1)
        (void)aprintf(u"  %16s %d\n  %16s %9.16q0\n", kodb::messageText(kodb::msg::listRows), static_cast<int>(rows()),
                      kodb::messageText(kodb::msg::listRowSpacing), rowSpacing());
}
