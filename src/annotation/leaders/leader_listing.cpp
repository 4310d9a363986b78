// The leader's listing and audit.

#include <kodb/annotation/leaders/fcf.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/override_audit.h"
#include "annotation/leaders/leader_imp.h"
#include "annotation/leaders/messages.h"

#include <memory>

namespace {

// Prints a leader's properties as labelled lines and checks that its annotation link is sound.
// list() works from top to bottom through small helpers, which print a padded label and end the
// line with a converted point, a converted direction or a message text. The two audits run the
// base class check first and, in the second pass only, hand its status on to the override check.
// The leader's audit then tests the annotation id against the annotation type and can detach the
// annotation.
void listLabel(kodb::MessageId label)
{
    (void)aprintf(u"  %22s ", kodb::messageText(label));
}

void listPoint(kodb::MessageId label, const KoGePoint3d& world)
{
    // The array is both input and output of the conversion, so the caller's point stays as it was.
    double point[3] = {world.x, world.y, world.z};
    cvwtu(point, point);
    listLabel(label);
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", point[0], point[1], point[2]);
}

void listVector(kodb::MessageId label, const KoGeVector3d& world)
{
    // A direction takes two conversions in a row, the second working on the result of the first,
    // where a point takes one.
    double vector[3] = {world.x, world.y, world.z};
    cvwtlv(vector, vector);
    cvltuv(vector, vector);
    listLabel(label);
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", vector[0], vector[1], vector[2]);
}

void listChoice(kodb::MessageId label, kodb::MessageId value)
{
    listLabel(label);
    (void)aprintf(u"%s\n", kodb::messageText(value));
}

} // namespace

void KoDbLeader::list() const
{
    KoDbCurve::list();
    const KoDbImpLeader& l = *leaderImp();
    // The leader counts as associative when its extension dictionary opens and has the entry. A
    // dictionary that does not open gives false, so the listing goes on.
    const bool associative = [this] {
        KoDbDictionary* dictionary = nullptr;
        if (kodbOpenKoDbObject(dictionary, extensionDictionary(), KoDb::kForRead) != Tarn::eOk)
            return false;
        // The answer is kept in a local so that the dictionary can be closed before returning.
        const bool found = dictionary->has(u"TARN_DIMASSOC");
        (void)dictionary->close();
        return found;
    }();
    (void)aprintf(u"  %s\n", kodb::messageText(associative ? kodb::msg::listLeaderAssociative
                                                           : kodb::msg::listLeaderNotAssociative));
    const KoDbLeaderObjectContextData* data = l.currentData();
    listVector(kodb::msg::listLeaderNormal, normal());
    // Without current data the X axis is listed, which is also the initial value of the direction
    // in new context data.
    listVector(kodb::msg::listLeaderHorizontal, data ? data->horizontal() : KoGeVector3d::kXAxis);
    for (int i = 0; i < numVertices(); ++i)
        listPoint(kodb::msg::listLeaderVertex, vertexAt(i));
    listChoice(kodb::msg::listLeaderHookLine, hasHookLine() ? kodb::msg::listLeaderYes : kodb::msg::listLeaderNo);
    listChoice(kodb::msg::listLeaderArrowhead, hasArrowHead() ? kodb::msg::listLeaderYes : kodb::msg::listLeaderNo);
    listChoice(kodb::msg::listLeaderPath, isSplined() ? kodb::msg::listLeaderSpline : kodb::msg::listLeaderStraight);
    if (!l.annotationId.isNull()) {
        KoDbObject* annotation = nullptr;
        // An annotation that cannot be opened is passed over without a line.
        if (kodbOpenKoDbObject(annotation, l.annotationId, KoDb::kForRead) == Tarn::eOk) {
            // Room for sixteen hexadecimal digits of a 64-bit handle and the terminating null.
            char16_t handle[17] = {};
            annotation->objectId().handle().getIntoAsciiBuffer(handle);
            listLabel(kodb::msg::listLeaderAnnotation);
            (void)aprintf(u"%s %s\n", annotation->isA()->ztxName(), handle);
            (void)annotation->close();
        }
    }
    // The scale line below is for annotative leaders only, so the listing ends here for the
    // others.
    if (!l.isAnnotative()) {
        (void)aprintf(u"  %s\n", kodb::messageText(kodb::msg::listLeaderNotAnnotative));
        return;
    }
    (void)aprintf(u"  %s\n", kodb::messageText(kodb::msg::listLeaderAnnotative));
    // The context handed out belongs to this function, and the unique_ptr deletes it after the
    // name is printed.
    if (data)
        if (const std::unique_ptr<KoDbObjectContext> scale(data->context()); scale) {
            KoString name;
            if (scale->getName(name) == Tarn::eOk) {
                listLabel(kodb::msg::listLeaderScale);
                (void)aprintf(u"%s\n", name.kwszPtr());
            }
        }
}

// An annotation id must name an object of the kind that the annotation type says; a leader that points at nothing
// has none.
Tarn::ErrorStatus KoDbLeader::audit(KoDbAuditInfo* info)
{
    Tarn::ErrorStatus base = KoDbCurve::audit(info);
    // A drawing's audit visits the leader in both passes: its own checks run in the second, once the first has put
    // the extended data that holds the overrides in order, so that each error is counted once.
    if (!info || info->auditPass() == KoDbAuditInfo::PASS1)
        return base;
    if (database())
        base = kodb::auditOverrides(*this, *info, base);
    KoDbImpLeader& l = *leaderImp();
    // Null means that the link is in order; otherwise this is also the text that the report
    // prints.
    const char16_t* finding = nullptr;
    if (l.annoType == kNoAnno) {
        if (!l.annotationId.isNull())
            finding = u"Not null";
    } else {
        // A type that is neither text nor frame is checked as a block reference.
        const KoRxClass* expected = l.annoType == kMText ? KoDbMText::desc()
                                    : l.annoType == kFcf ? KoDbFcf::desc()
                                                         : KoDbBlockReference::desc();
        KoDbObject* annotation = nullptr;
        // Opening with the expected class tests existence and kind at once: a text type whose id
        // names a block reference ends as "Bad mtext id".
        if (kodbOpenKoDbObject(annotation, l.annotationId, KoDb::kForRead, expected) == Tarn::eOk)
            (void)annotation->close();
        else
            finding = l.annoType == kMText ? u"Bad mtext id" : l.annoType == kFcf ? u"Bad fcf id" : u"Bad blkref id";
    }
    if (!finding)
        return base;
    info->printError(this, u"annotation id", finding, u"Disable annotation");
    info->errorsFound(1);
    // The error has been counted by now, and this status replaces whatever the base check
    // answered.
    if (!info->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    assertWriteEnabled();
    // Id and type are reset together, since kNoAnno with an id left over would be reported as "Not
    // null" by the next audit.
    l.annotationId = KoDbObjectId::kNull;
    l.annoType = kNoAnno;
    info->errorsFixed(1);
    // A base status other than eOk takes precedence, so errors left unfixed earlier are not hidden
    // by this repair.
    return base != Tarn::eOk ? base : Tarn::eFixedAllErrors;
}

Tarn::ErrorStatus KoDbFcf::audit(KoDbAuditInfo* info)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(info);
    if (!info || info->auditPass() == KoDbAuditInfo::PASS1 || !database())
        return base;
    return kodb::auditOverrides(*this, *info, base);
}
