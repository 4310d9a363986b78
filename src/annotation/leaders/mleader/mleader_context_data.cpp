// The geometry of a multileader at one annotation scale, and the object-context protocol that keeps it.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/annotation/leaders/mleader_context_data.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "objects/scales/held_context_manager.h"

#include <memory>

// Keeps a multileader's geometry in one record per annotation scale and gives the rest of the
// program access to those records. The public data class reads through dataImp() into the record
// that owns the leaders, text and block. The protocol class makes the record for a new scale by
// cloning an existing one, setting its context and then adjusting its sizes, in that order. The
// free functions and the KoDbImpMLeader methods at the end go through the protocol to find the
// current, the default or all records.
KORX_CONS_DEFINE_MEMBERS(KoDbMLeaderObjectContextData, KoDbAnnotScaleObjectContextData,
                         .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_MLEADEROBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextMLeaderPE, KoDbObjectContextPE,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kTransformAllowed |
                                       KoDbProxyFlags::kLayerChangeAllowed | KoDbProxyFlags::kLinetypeChangeAllowed)

// The records

KoDbImpMLeaderObjectContextData::KoDbImpMLeaderObjectContextData(KoDbMLeaderObjectContextData* owner)
    : KoDbImpAnnotScaleObjectContextData(owner)
{}

// Defined here, where the text and block headers are included, because deleting the held contents
// needs their complete types.
KoDbImpMLeaderObjectContextData::~KoDbImpMLeaderObjectContextData() = default;

// Drops only what the record owns. Sizes, attachment types, transform and plane keep their values,
// and pointers handed out earlier by leaderAt, lineAt, mtext() or blockReference() no longer hold.
void KoDbImpMLeaderObjectContextData::clear()
{
    leaders.clear();
    mtext.reset();
    blockReference.reset();
}

// Makes a deep copy, so the two records share no leader, text or block afterwards. The annotation
// context is not copied here. A field added to the record must be added to this list by hand, or
// copies will silently lose it.
void KoDbImpMLeaderObjectContextData::copyGeometry(const KoDbImpMLeaderObjectContextData& other)
{
    clear();
    for (const auto& leader : other.leaders)
        leaders.push_back(std::make_unique<MLeaderLeader>(*leader));
    // Where the other record has no text or block, clear() has already left this one without it.
    // The clone belongs to this record.
    if (other.mtext)
        mtext.reset(KoDbMText::cast(other.mtext->clone()));
    if (other.blockReference)
        blockReference.reset(KoDbBlockReference::cast(other.blockReference->clone()));
    scale = other.scale;
    contentBasePoint = other.contentBasePoint;
    textHeight = other.textHeight;
    arrowSize = other.arrowSize;
    landingGap = other.landingGap;
    textLeftAttachmentType = other.textLeftAttachmentType;
    textRightAttachmentType = other.textRightAttachmentType;
    textAlignmentType = other.textAlignmentType;
    blockTransform = other.blockTransform;
    blockConnectionType = other.blockConnectionType;
    plane = other.plane;
}

// Compares the stored leaderIndex, not the position in the list. With leaders numbered 0 and 2,
// asking for 2 finds the second one and asking for 1 gives null. The record keeps ownership of the
// result.
MLeaderLeader* KoDbImpMLeaderObjectContextData::leaderAt(std::int32_t leaderIndex) const
{
    for (const auto& leader : leaders)
        if (leader->leaderIndex == leaderIndex)
            return leader.get();
    return nullptr;
}

// Searches across all leaders, so a line is found without knowing which leader holds it. An
// unknown index gives null, which callers must expect, as recomputeBreakPoints does.
MLeaderLeaderLine* KoDbImpMLeaderObjectContextData::lineAt(std::int32_t lineIndex) const
{
    for (const auto& leader : leaders)
        for (const auto& line : leader->lines)
            if (line->lineIndex == lineIndex)
                return line.get();
    return nullptr;
}

// Adds up the lines of all leaders: two leaders with 2 and 3 lines give 5. It is a count, not a
// bound on lineIndex, which lineAt matches by value.
std::int32_t KoDbImpMLeaderObjectContextData::lineCount() const
{
    std::int32_t count = 0;
    for (const auto& leader : leaders)
        count += static_cast<std::int32_t>(leader->lines.size());
    return count;
}

// Gives 1 when the dog-leg runs along the record's x axis, 2 when it runs against it and 0 for no
// leader. With x axis (1, 0, 0), the direction (-1, 0, 0) gives 2, while (0, 1, 0) has a dot
// product of 0 and counts as 1.
std::int32_t KoDbImpMLeaderObjectContextData::sideOf(const MLeaderLeader* leader) const
{
    if (!leader)
        return 0;
    return leader->doglegDirection.dotProduct(xAxis()) >= 0.0 ? 1 : 2;
}

bool KoDbImpMLeaderObjectContextData::hasSide(std::int32_t side) const
{
    for (const auto& leader : leaders)
        if (sideOf(leader.get()) == side)
            return true;
    return false;
}

// Without a block reference the last stored transform stays as it was.
void KoDbImpMLeaderObjectContextData::refreshBlockTransform()
{
    if (blockReference)
        blockTransform = blockReference->blockTransform();
}

// The public class

KoDbMLeaderObjectContextData::KoDbMLeaderObjectContextData()
    : KoDbAnnotScaleObjectContextData(new KoDbImpMLeaderObjectContextData(this))
{}

KoDbMLeaderObjectContextData::~KoDbMLeaderObjectContextData() = default;

// The static cast holds because the constructor hands the base class a
// KoDbImpMLeaderObjectContextData. The method is const but returns a record that can be changed,
// so callers keep to the read and write rules themselves.
KoDbImpMLeaderObjectContextData* KoDbMLeaderObjectContextData::dataImp() const
{
    return static_cast<KoDbImpMLeaderObjectContextData*>(imp());
}

double KoDbMLeaderObjectContextData::scale() const
{
    return dataImp()->scale;
}

KoGePoint3d KoDbMLeaderObjectContextData::contentBasePoint() const
{
    return dataImp()->contentBasePoint;
}

double KoDbMLeaderObjectContextData::textHeight() const
{
    return dataImp()->textHeight;
}

double KoDbMLeaderObjectContextData::arrowSize() const
{
    return dataImp()->arrowSize;
}

double KoDbMLeaderObjectContextData::landingGap() const
{
    return dataImp()->landingGap;
}

std::int32_t KoDbMLeaderObjectContextData::textLeftAttachmentType() const
{
    return dataImp()->textLeftAttachmentType;
}

std::int32_t KoDbMLeaderObjectContextData::textRightAttachmentType() const
{
    return dataImp()->textRightAttachmentType;
}

std::int32_t KoDbMLeaderObjectContextData::textAlignmentType() const
{
    return dataImp()->textAlignmentType;
}

std::int32_t KoDbMLeaderObjectContextData::blockConnectionType() const
{
    return dataImp()->blockConnectionType;
}

KoGePlane KoDbMLeaderObjectContextData::plane() const
{
    return dataImp()->plane;
}

// Null when the record has no text. The text stays owned by the record, so the pointer must not be
// deleted or kept across a copyFrom, which replaces it.
const KoDbMText* KoDbMLeaderObjectContextData::mtext() const
{
    return dataImp()->mtext.get();
}

const KoDbBlockReference* KoDbMLeaderObjectContextData::blockReference() const
{
    return dataImp()->blockReference.get();
}

int KoDbMLeaderObjectContextData::numLeaders() const
{
    return static_cast<int>(dataImp()->leaders.size());
}

// The type is checked before anything changes, so an object of another class leaves the geometry
// untouched. The base class copies its own part last and its status is the result, by which time
// the geometry has already been replaced.
Tarn::ErrorStatus KoDbMLeaderObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbMLeaderObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    dataImp()->copyGeometry(*source->dataImp());
    (void)setModified(true);
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

// The protocol

KoDbObjectContextData* KoDbObjectContextMLeaderPE::createContextData(const KoDbObject* object, const KoString&,
                                                                     const KoDbObjectContext* context,
                                                                     KoDbObjectContextData* templateData,
                                                                     const KoDbContextDataSubManager* subManager) const
{
    if (!KoDbMLeader::cast(object) || !subManager)
        return nullptr;
    // The template comes first if it is multileader data, then the sub-manager's default. If
    // neither gives a source, or the clone fails the cast, a blank record is made instead.
    const KoDbObjectContextData* source = KoDbMLeaderObjectContextData::cast(templateData);
    if (!source)
        source = subManager->getDefaultContextData();
    // Held until it is handed out, so that a throw on the way frees it.
    std::unique_ptr<KoDbObjectContextData> made(source ? KoDbObjectContextData::cast(source->clone()) : nullptr);
    if (!made)
        made = std::make_unique<KoDbMLeaderObjectContextData>();
    // The context has to be set before updateContentScale runs, because the clone still carries
    // the context of its source until then.
    if (context)
        (void)made->setContext(*context);
    // The copy's sizes are of the source's scale: they are brought to the new scale's own.
    if (auto* data = KoDbMLeaderObjectContextData::cast(made.get()); data && context)
        (void)KoDbMLeader::cast(object)->mleaderImp()->updateContentScale(data);
    // Ownership passes to the caller here.
    return made.release();
}

// The manager is the one held for the multileader itself. With update set, its data is brought up
// to date before it is returned; a null manager is passed back without that step.
KoDbObjectContextDataManager* KoDbObjectContextMLeaderPE::contextDataManager(const KoDbObject* object,
                                                                             bool update) const
{
    KoDbObjectContextDataManager* manager = kodb::heldContextManager<KoDbMLeader>(object, &KoDbMLeader::mleaderImp);
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextMLeaderPE::saveContextDataManager(KoDbObject* object,
                                                                     KoDbObjectContextDataManager* manager) const
{
    return kodb::storeHeldContextManager<KoDbMLeader>(object, manager, &KoDbMLeader::mleaderImp);
}

// Null when there is no multileader, when no protocol object is found for it, or when the data
// found is not multileader data. Callers have to test for it.
KoDbMLeaderObjectContextData* getMLeaderAnnoScaleDefaultContextData(const KoDbMLeader* mleader)
{
    const KoDbObjectContextPE* pe = mleader ? KoDbObjectContextPE::getObjectContextPE(mleader) : nullptr;
    if (!pe)
        return nullptr;
    return KoDbMLeaderObjectContextData::cast(pe->getDefaultContextData(mleader, kMLeaderScales, true));
}

// Differs from the default lookup only in asking the protocol for the data of the current context.
KoDbMLeaderObjectContextData* getMLeaderAnnoScaleCurrentContextData(const KoDbMLeader* mleader)
{
    const KoDbObjectContextPE* pe = mleader ? KoDbObjectContextPE::getObjectContextPE(mleader) : nullptr;
    if (!pe)
        return nullptr;
    return KoDbMLeaderObjectContextData::cast(pe->getCurrentContextData(mleader, kMLeaderScales, true));
}

// What the multileader's operations share

KoDbMLeaderObjectContextData* KoDbImpMLeader::currentData() const
{
    return getMLeaderAnnoScaleCurrentContextData(mleader());
}

KoDbImpMLeaderObjectContextData* KoDbImpMLeader::current() const
{
    return KoDbImpMLeaderObjectContextData::of(currentData());
}

KoDbMLeaderObjectContextData* KoDbImpMLeader::defaultData() const
{
    return getMLeaderAnnoScaleDefaultContextData(mleader());
}

// The list borrows its records from the context data that owns them, so it should be used at once
// and not stored. recomputeBreakPoints depends on it to clear and refill the gaps at all scales
// together.
std::vector<KoDbImpMLeaderObjectContextData*> KoDbImpMLeader::everyScale() const
{
    std::vector<KoDbImpMLeaderObjectContextData*> all;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(mleader());
    KoDbContextDataSubManager* subManager =
        pe ? pe->getContextDataSubManager(mleader(), kMLeaderScales, true, true) : nullptr;
    // Contexts whose data is of another class are skipped: three contexts with one such among them
    // give two records.
    if (subManager)
        for (int i = 0; i < subManager->numContexts(false); ++i)
            if (auto* data = KoDbMLeaderObjectContextData::cast(subManager->getContextData(i, false)))
                all.push_back(data->dataImp());
    // The default record is used only when the loop found none, so a multileader with no scale
    // contexts still gets its one record worked on. The list stays empty if there is no default
    // either.
    if (all.empty())
        if (KoDbMLeaderObjectContextData* data = defaultData())
            all.push_back(data->dataImp());
    return all;
}
