/*
 * Moves the state of a KoDbMLeaderStyle to and from two forms: a binary record, where position
 * alone identifies a field, and a stream of coded groups. Each method lets the base class file its
 * part first, then works on the KoDbImpMLeaderStyle behind the style. The binary writer and reader
 * must list their fields in the same order, and both ask optionalFields which late additions the
 * record holds. Reading from a drawing file ends by stamping the style, so the layout has to be
 * settled before that. The exchange reader goes by code instead, and a field without a group
 * mostly keeps its present value.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/leader_styles/mleader_style.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/leader_styles/mleader_style_imp.h"

namespace kodb {
// Called at the end of zsfInFields, so that a later write of the style to a drawing file is no
// longer held to the layout of an unmarked one.
void stampMLeaderVersion(KoDbMLeaderStyle& style);
// Consulted by optionalFields for file filers; without the mark the other attachment and the left
// alignment are taken to be absent.
bool carriesMLeaderVersion(const KoDbMLeaderStyle& style);
} // namespace kodb

namespace {

// The state comes back mutable even from a const style, so the const writers hold it through a
// pointer to const and only the readers change it.
KoDbImpMLeaderStyle* impOf(const KoDbMLeaderStyle* style)
{
    return KoDbImpMLeaderStyle::of(style);
}

/// Which of the fields that older releases lacked a binary record carries: the break size, the attachment of
/// the other directions and the left alignment.
struct OptionalFields
{
    // Stands for the last field of the record, so its absence shifts nothing else.
    bool breakSize = true;
    // Governs two fields that come and go together, otherTextAttachment and textAlignAlwaysLeft.
    // Both sit in the middle of the record, so a wrong answer here misplaces every field after
    // them.
    bool otherAttachment = true;
};

// The writer leaves out what the reader of the same record will not look for, so that every record it writes
// reads back whole.
OptionalFields optionalFields(const KoDbMLeaderStyle& style, const KoDbZsfFiler* filer)
{
    // Starts with everything present; the tests below only take fields away.
    OptionalFields fields;
    // Both are zeroed because the result of zsfVersion is dropped: the comparisons below then
    // never see indeterminate values.
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    // Within kZsf2010 the maintenance number decides: 17 gives a record with none of the optional
    // fields, 20 one with the break size alone, and 22 one with all of them. The mark tested below
    // can still change the first and last kind of answer for a file.
    if (version == KoDb::kZsf2010 && maintenance >= 16 && maintenance <= 18)
        fields = {false, false};
    else if (version == KoDb::kZsf2010 && maintenance >= 19 && maintenance <= 21)
        fields = {true, false};
    // Runs last and replaces whatever was chosen above. It concerns file filers only, and a style
    // without a database skips it, so copies through other filers depend on the version alone. For
    // kZsf2010 it stops at maintenance 19; from 20 on the number is enough and the mark is not
    // consulted.
    if (filer->filerType() == KoDb::kFileFiler && (version != KoDb::kZsf2010 || maintenance < 20) && style.database() &&
        !kodb::carriesMLeaderVersion(style))
        fields = {true, false};
    // The result depends on the filer and on the mark of the style, so writer and reader agree
    // only while both are the same for a given record.
    return fields;
}

// Turns the entity name of a group into an object id. A name that cannot be resolved gives the
// null id, and the reading goes on instead of failing.
KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// Takes the packed 32-bit form that color() yields in ztxOutFields, so a colour goes out and comes
// back through the same number.
KoCmColor colorOf(std::uint32_t packed)
{
    KoCmColor color;
    (void)color.setColor(packed);
    return color;
}

} // namespace

// The results of the single writes are dropped; what counts is the status of the filer at the end.
// A new field needs its counterpart at the same place in zsfInFields.
Tarn::ErrorStatus KoDbMLeaderStyle::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpMLeaderStyle* imp = impOf(this);
    // Id translation needs nothing but the references. These four go in the order that zsfInFields
    // takes them, and a new id field has to be added in this branch of both methods as well as in
    // the full record.
    if (filer->filerType() == KoDb::kIdXlateFiler) {
        (void)filer->writeHardPointerId(imp->leaderLineTypeId);
        (void)filer->writeHardPointerId(imp->arrowSymbolId);
        (void)filer->writeHardPointerId(imp->textStyleId);
        (void)filer->writeHardPointerId(imp->blockId);
        return filer->filerStatus();
    }
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->contentType));
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->drawMLeaderOrderType));
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->drawLeaderOrderType));
    (void)filer->writeInt32(imp->maxLeaderSegmentsPoints);
    (void)filer->writeDouble(imp->firstSegmentAngleConstraint);
    (void)filer->writeDouble(imp->secondSegmentAngleConstraint);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->leaderLineType));
    (void)imp->leaderLineColor.zsfOut(filer);
    (void)filer->writeHardPointerId(imp->leaderLineTypeId);
    (void)filer->writeInt32(imp->leaderLineWeight);
    (void)filer->writeBool(imp->enableLanding);
    (void)filer->writeDouble(imp->landingGap);
    (void)filer->writeBool(imp->enableDogleg);
    (void)filer->writeDouble(imp->doglegLength);
    (void)filer->writeString(imp->description ? imp->description->kwszPtr() : u"");
    (void)filer->writeHardPointerId(imp->arrowSymbolId);
    (void)filer->writeDouble(imp->arrowSize);
    (void)filer->writeString(imp->defaultMTextContents);
    (void)filer->writeHardPointerId(imp->textStyleId);
    // May be asked this late because the fields written so far are in every layout; the first
    // optional one comes just below.
    const OptionalFields optional = optionalFields(*this, filer);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->textAttachment));
    if (optional.otherAttachment)
        (void)filer->writeInt16(static_cast<std::int16_t>(imp->otherTextAttachment));
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->textAngleType));
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->textAlignmentType));
    (void)imp->textColor.zsfOut(filer);
    (void)filer->writeDouble(imp->textHeight);
    (void)filer->writeBool(imp->enableFrameText);
    // Tied to the same flag as otherTextAttachment above, though other fields lie between them.
    if (optional.otherAttachment)
        (void)filer->writeBool(imp->textAlignAlwaysLeft);
    (void)filer->writeDouble(imp->alignSpace);
    (void)filer->writeHardPointerId(imp->blockId);
    (void)imp->blockColor.zsfOut(filer);
    (void)filer->writeDouble(imp->blockScale.sx);
    (void)filer->writeDouble(imp->blockScale.sy);
    (void)filer->writeDouble(imp->blockScale.sz);
    (void)filer->writeBool(imp->enableBlockScale);
    (void)filer->writeDouble(imp->blockRotation);
    (void)filer->writeBool(imp->enableBlockRotation);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->blockConnectionType));
    (void)filer->writeDouble(imp->scale);
    (void)filer->writeBool(imp->annotative);
    (void)filer->writeBool(imp->overwritePropChanged);
    // Kept at the very end, where the reader looks for it after overwritePropChanged.
    if (optional.breakSize)
        (void)filer->writeDouble(imp->breakSize);
    return filer->filerStatus();
}

// Mirrors zsfOutFields step by step. The style is changed in place as values arrive, so after a
// failure it may hold a mixture of new and earlier values.
Tarn::ErrorStatus KoDbMLeaderStyle::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpMLeaderStyle* imp = impOf(this);
    KoDbHardPointerId id;
    if (filer->filerType() == KoDb::kIdXlateFiler) {
        // The list repeats the writer's order for this filer: line type, arrow, text style, block.
        // Swapping two entries would exchange their references without any error.
        for (KoDbObjectId* field : {&imp->leaderLineTypeId, &imp->arrowSymbolId, &imp->textStyleId, &imp->blockId}) {
            (void)filer->readHardPointerId(&id);
            *field = id;
        }
        return filer->filerStatus();
    }
    // Must come before the stamping at the end. With the mark already set, an unmarked record
    // would be read as if it held the two attachment fields, and everything behind them would be
    // taken from the wrong place.
    const OptionalFields optional = optionalFields(*this, filer);
    std::int16_t i16 = 0;
    // Enumerated values take 16 bits in the record but 32 in memory, so they pass through i16 and
    // keep their sign: a stored -2 becomes -2 again.
    auto readShort = [&](std::int32_t& field) {
        (void)filer->readInt16(&i16);
        field = i16;
    };
    // The filer fills a hard pointer id while the fields are plain object ids, hence the step
    // through the shared local.
    auto readId = [&](KoDbObjectId& field) {
        (void)filer->readHardPointerId(&id);
        field = id;
    };
    readShort(imp->contentType);
    readShort(imp->drawMLeaderOrderType);
    readShort(imp->drawLeaderOrderType);
    (void)filer->readInt32(&imp->maxLeaderSegmentsPoints);
    (void)filer->readDouble(&imp->firstSegmentAngleConstraint);
    (void)filer->readDouble(&imp->secondSegmentAngleConstraint);
    readShort(imp->leaderLineType);
    (void)imp->leaderLineColor.zsfIn(filer);
    readId(imp->leaderLineTypeId);
    (void)filer->readInt32(&imp->leaderLineWeight);
    (void)filer->readBool(&imp->enableLanding);
    (void)filer->readDouble(&imp->landingGap);
    (void)filer->readBool(&imp->enableDogleg);
    (void)filer->readDouble(&imp->doglegLength);
    // The record cannot tell a missing description from an empty one, since the writer puts an
    // empty string for both. Either comes back as no description.
    KoString description;
    (void)filer->readString(description);
    if (description.isEmpty())
        imp->description.reset();
    else
        imp->description = description;
    readId(imp->arrowSymbolId);
    (void)filer->readDouble(&imp->arrowSize);
    (void)filer->readString(imp->defaultMTextContents);
    readId(imp->textStyleId);
    readShort(imp->textAttachment);
    // Without a stored value the other directions follow textAttachment, which has therefore to be
    // read first. If that was 7, otherTextAttachment becomes 7 too and not the 6 a new style
    // starts with.
    if (optional.otherAttachment)
        readShort(imp->otherTextAttachment);
    else
        imp->otherTextAttachment = imp->textAttachment;
    readShort(imp->textAngleType);
    readShort(imp->textAlignmentType);
    (void)imp->textColor.zsfIn(filer);
    (void)filer->readDouble(&imp->textHeight);
    (void)filer->readBool(&imp->enableFrameText);
    // There is no substitute here: when the field is absent, the style keeps the value it had,
    // which is false for a new one.
    if (optional.otherAttachment)
        (void)filer->readBool(&imp->textAlignAlwaysLeft);
    (void)filer->readDouble(&imp->alignSpace);
    readId(imp->blockId);
    (void)imp->blockColor.zsfIn(filer);
    (void)filer->readDouble(&imp->blockScale.sx);
    (void)filer->readDouble(&imp->blockScale.sy);
    (void)filer->readDouble(&imp->blockScale.sz);
    (void)filer->readBool(&imp->enableBlockScale);
    (void)filer->readDouble(&imp->blockRotation);
    (void)filer->readBool(&imp->enableBlockRotation);
    readShort(imp->blockConnectionType);
    (void)filer->readDouble(&imp->scale);
    (void)filer->readBool(&imp->annotative);
    (void)filer->readBool(&imp->overwritePropChanged);
    // When absent, the value in memory stays, 0.125 for a new style.
    if (optional.breakSize)
        (void)filer->readDouble(&imp->breakSize);
    // The template text is made from the contents read whenever it is asked for.
    // What a drawing file brings is this release's from now on.
    if (filer->filerType() == KoDb::kFileFiler && database())
        kodb::stampMLeaderVersion(*this);
    return filer->filerStatus();
}

namespace {

// The group codes of a multileader style in the exchange format.
#include "objects/leader_styles/mleader_style_groups.h"

} // namespace

// Writes one coded group per value after the subclass marker. No field depends on the filer's
// version here, unlike in the binary record, because a reader can recognise each group by its
// code.
Tarn::ErrorStatus KoDbMLeaderStyle::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpMLeaderStyle* imp = impOf(this);
    // Matters only to the ids below; the plain numbers and flags are written in either case.
    const bool all = filer->includesDefaultValues();
    // A null id is left out unless defaults are wanted. The reader then leaves its id as it was,
    // which is harmless for a style still at its defaults.
    auto id = [&](std::int16_t code, KoDbObjectId value) {
        if (all || !value.isNull())
            (void)filer->writeObjectId(code, value);
    };
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbMLeaderStyle");
    (void)filer->writeInt16(kContentType, static_cast<std::int16_t>(imp->contentType));
    (void)filer->writeInt16(kDrawMLeaderOrderType, static_cast<std::int16_t>(imp->drawMLeaderOrderType));
    (void)filer->writeInt16(kDrawLeaderOrderType, static_cast<std::int16_t>(imp->drawLeaderOrderType));
    (void)filer->writeInt32(kMaxLeaderSegmentsPoints, imp->maxLeaderSegmentsPoints);
    (void)filer->writeDouble(kFirstSegmentAngleConstraint, imp->firstSegmentAngleConstraint);
    (void)filer->writeDouble(kSecondSegmentAngleConstraint, imp->secondSegmentAngleConstraint);
    (void)filer->writeInt16(kLeaderLineType, static_cast<std::int16_t>(imp->leaderLineType));
    (void)filer->writeUInt32(kLeaderLineColor, imp->leaderLineColor.color());
    id(kLeaderLineTypeId, imp->leaderLineTypeId);
    (void)filer->writeInt32(kLeaderLineWeight, imp->leaderLineWeight);
    (void)filer->writeBool(kEnableLanding, imp->enableLanding);
    (void)filer->writeDouble(kLandingGap, imp->landingGap);
    (void)filer->writeBool(kEnableDogleg, imp->enableDogleg);
    (void)filer->writeDouble(kDoglegLength, imp->doglegLength);
    (void)filer->writeString(kDescription, imp->description ? imp->description->kwszPtr() : u"");
    id(kArrowSymbolId, imp->arrowSymbolId);
    (void)filer->writeDouble(kArrowSize, imp->arrowSize);
    // Left out when empty even if defaults are wanted; the reader arrives at empty contents when
    // it meets no such group.
    if (!imp->defaultMTextContents.isEmpty())
        (void)filer->writeString(kDefaultMTextContents, imp->defaultMTextContents);
    id(kTextStyleId, imp->textStyleId);
    (void)filer->writeInt16(kTextAttachment, static_cast<std::int16_t>(imp->textAttachment));
    (void)filer->writeInt16(kOtherTextAttachment, static_cast<std::int16_t>(imp->otherTextAttachment));
    (void)filer->writeInt16(kTextAngleType, static_cast<std::int16_t>(imp->textAngleType));
    (void)filer->writeInt16(kTextAlignmentType, static_cast<std::int16_t>(imp->textAlignmentType));
    (void)filer->writeUInt32(kTextColor, imp->textColor.color());
    (void)filer->writeDouble(kTextHeight, imp->textHeight);
    (void)filer->writeBool(kEnableFrameText, imp->enableFrameText);
    (void)filer->writeBool(kTextAlignAlwaysLeft, imp->textAlignAlwaysLeft);
    (void)filer->writeDouble(kAlignSpace, imp->alignSpace);
    id(kBlockId, imp->blockId);
    (void)filer->writeUInt32(kBlockColor, imp->blockColor.color());
    (void)filer->writeDouble(kBlockScaleX, imp->blockScale.sx);
    (void)filer->writeDouble(kBlockScaleY, imp->blockScale.sy);
    (void)filer->writeDouble(kBlockScaleZ, imp->blockScale.sz);
    (void)filer->writeBool(kEnableBlockScale, imp->enableBlockScale);
    (void)filer->writeDouble(kBlockRotation, imp->blockRotation);
    (void)filer->writeBool(kEnableBlockRotation, imp->enableBlockRotation);
    (void)filer->writeInt16(kBlockConnectionType, static_cast<std::int16_t>(imp->blockConnectionType));
    (void)filer->writeDouble(kScale, imp->scale);
    (void)filer->writeBool(kOverwritePropChanged, imp->overwritePropChanged);
    (void)filer->writeBool(kAnnotative, imp->annotative);
    (void)filer->writeDouble(kBreakSize, imp->breakSize);
    return filer->filerStatus();
}

// Reads groups in whatever order they come until the input ends or a code is not one of this
// class. If a scalar code comes twice, the later value stands.
Tarn::ErrorStatus KoDbMLeaderStyle::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    // A missing subclass marker is not turned into an error here: the filer's own status is
    // returned and the fields of this class stay untouched.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbMLeaderStyle"))
        return filer->filerStatus();
    KoDbImpMLeaderStyle* imp = impOf(this);
    // Gathers the template text apart from the style, since it may come in several groups.
    KoString contents;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        // Worked out for every group but used only by the boolean codes, where any nonzero number
        // means true.
        const bool flag = value.rint != 0;
        bool known = true;
        switch (item.restype) {
        case kContentType: imp->contentType = value.rint; break;
        case kDrawMLeaderOrderType: imp->drawMLeaderOrderType = value.rint; break;
        case kDrawLeaderOrderType: imp->drawLeaderOrderType = value.rint; break;
        case kMaxLeaderSegmentsPoints: imp->maxLeaderSegmentsPoints = value.rlong; break;
        case kFirstSegmentAngleConstraint: imp->firstSegmentAngleConstraint = value.rreal; break;
        case kSecondSegmentAngleConstraint: imp->secondSegmentAngleConstraint = value.rreal; break;
        case kLeaderLineType: imp->leaderLineType = value.rint; break;
        // The group value is signed, the packed colour is not; the cast keeps the bits, so -1
        // becomes 4294967295.
        case kLeaderLineColor: imp->leaderLineColor = colorOf(static_cast<std::uint32_t>(value.rlong)); break;
        case kLeaderLineTypeId: imp->leaderLineTypeId = idOf(item); break;
        case kLeaderLineWeight: imp->leaderLineWeight = value.rlong; break;
        case kEnableLanding: imp->enableLanding = flag; break;
        case kLandingGap: imp->landingGap = value.rreal; break;
        case kEnableDogleg: imp->enableDogleg = flag; break;
        case kDoglegLength: imp->doglegLength = value.rreal; break;
        case kDescription:
            // Goes through the public setter, which can refuse the text. That ends the reading
            // with an error on the filer, and the template contents gathered so far are not
            // stored.
            if (setDescription(value.rstring) != Tarn::eOk) {
                filer->setError(u"Bad mleaderstyle description");
                return filer->filerStatus();
            }
            break;
        case kArrowSymbolId: imp->arrowSymbolId = idOf(item); break;
        case kArrowSize: imp->arrowSize = value.rreal; break;
        // Pieces are joined in the order they arrive: "ab" followed by "cd" gives "abcd". A null
        // string counts as empty.
        case kDefaultMTextContents: contents = contents.concat(value.rstring ? value.rstring : u""); break;
        case kTextStyleId: imp->textStyleId = idOf(item); break;
        case kTextAttachment: imp->textAttachment = value.rint; break;
        case kOtherTextAttachment: imp->otherTextAttachment = value.rint; break;
        case kTextAngleType: imp->textAngleType = value.rint; break;
        case kTextAlignmentType: imp->textAlignmentType = value.rint; break;
        case kTextColor: imp->textColor = colorOf(static_cast<std::uint32_t>(value.rlong)); break;
        case kTextHeight: imp->textHeight = value.rreal; break;
        case kEnableFrameText: imp->enableFrameText = flag; break;
        case kTextAlignAlwaysLeft: imp->textAlignAlwaysLeft = flag; break;
        case kAlignSpace: imp->alignSpace = value.rreal; break;
        case kBlockId: imp->blockId = idOf(item); break;
        case kBlockColor: imp->blockColor = colorOf(static_cast<std::uint32_t>(value.rlong)); break;
        case kBlockScaleX: imp->blockScale.sx = value.rreal; break;
        case kBlockScaleY: imp->blockScale.sy = value.rreal; break;
        case kBlockScaleZ: imp->blockScale.sz = value.rreal; break;
        case kEnableBlockScale: imp->enableBlockScale = flag; break;
        case kBlockRotation: imp->blockRotation = value.rreal; break;
        case kEnableBlockRotation: imp->enableBlockRotation = flag; break;
        case kBlockConnectionType: imp->blockConnectionType = value.rint; break;
        case kScale: imp->scale = value.rreal; break;
        case kOverwritePropChanged: imp->overwritePropChanged = flag; break;
        case kAnnotative: imp->annotative = flag; break;
        case kBreakSize: imp->breakSize = value.rreal; break;
        default: known = false; break;
        }
        // A break inside the switch leaves only the switch, so the flag carries the decision out
        // here. The foreign group is handed back for whoever reads next.
        if (!known) {
            (void)filer->pushBackItem();
            break;
        }
    }
    // Assigned even when no contents group came, so earlier contents do not survive a reading.
    imp->defaultMTextContents = contents;
    // Running out of input is the ordinary way for the loop to end and counts as success; other
    // errors are passed on.
    return filer->filerStatus() == Tarn::eEndOfFile ? Tarn::eOk : filer->filerStatus();
}
