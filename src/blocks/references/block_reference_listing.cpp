// How a block reference and a multiple insert list themselves: the block by its shown name, the placement in the
// current user coordinate system, the scale factors, the rotation where it can be read in that system, the normal
// where it leaves that system's z axis, and then the attributes and the sequence end.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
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

} // namespace

void KoDbBlockReference::list() const
{
    KoDbEntity::list();
    // TODO(parametric/dynblocks): a reference with a block representation lists the dynamic block it was made from
    // (its own anonymous block on a second line), the units of that block against INSUNITS with the scale factors
    // divided by their ratio, the scaling and explodable lines, and the visible properties of its parameters.
    kodb::references::BlockAccess access(blockTableRecord());
    const KoDbBlockTableRecord* block = access.block();
    if (!block)
        return;
    bool oldHatch = false;
    const std::u16string name = shownName(*block, oldHatch);
    (void)aprintf(u"%18s \"%s\"\n", kodb::messageText(kodb::msg::listBlockName), name.c_str());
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

    const KoGeScale3d scale = nonAnnotationScaleFactors();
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
