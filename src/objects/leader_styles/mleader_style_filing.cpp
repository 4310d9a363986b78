#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/leader_styles/mleader_style.h>

#include "objects/leader_styles/mleader_style_imp.h"

namespace kodb {
void stampMLeaderVersion(KoDbMLeaderStyle& style);
bool carriesMLeaderVersion(const KoDbMLeaderStyle& style);
} // namespace kodb

namespace {

KoDbImpMLeaderStyle* impOf(const KoDbMLeaderStyle* style)
{
    return KoDbImpMLeaderStyle::of(style);
}

/// Which of the fields that older releases lacked a binary record carries: the break size, the attachment of
/// the other directions and the left alignment.
struct OptionalFields
{
    bool breakSize = true;
    bool otherAttachment = true;
};

// The writer leaves out what the reader of the same record will not look for, so that every record it writes
// reads back whole.
OptionalFields optionalFields(const KoDbMLeaderStyle& style, const KoDbZsfFiler* filer)
{
    OptionalFields fields;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    if (version == 27 && maintenance >= 16 && maintenance <= 18)
        fields = {false, false};
    else if (version == 27 && maintenance >= 19 && maintenance <= 21)
        fields = {true, false};
    if (filer->filerType() == KoDb::kFileFiler && (version != 27 || maintenance < 20) && style.database() &&
        !kodb::carriesMLeaderVersion(style))
        fields = {true, false};
    return fields;
}

KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

KoCmColor colorOf(std::uint32_t packed)
{
    KoCmColor color;
    (void)color.setColor(packed);
    return color;
}

} // namespace

Tarn::ErrorStatus KoDbMLeaderStyle::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpMLeaderStyle* imp = impOf(this);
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
    const OptionalFields optional = optionalFields(*this, filer);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->textAttachment));
    if (optional.otherAttachment)
        (void)filer->writeInt16(static_cast<std::int16_t>(imp->otherTextAttachment));
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->textAngleType));
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->textAlignmentType));
    (void)imp->textColor.zsfOut(filer);
    (void)filer->writeDouble(imp->textHeight);
    (void)filer->writeBool(imp->enableFrameText);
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
    if (optional.breakSize)
        (void)filer->writeDouble(imp->breakSize);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMLeaderStyle::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpMLeaderStyle* imp = impOf(this);
    KoDbHardPointerId id;
    if (filer->filerType() == KoDb::kIdXlateFiler) {
        for (KoDbObjectId* field : {&imp->leaderLineTypeId, &imp->arrowSymbolId, &imp->textStyleId, &imp->blockId}) {
            (void)filer->readHardPointerId(&id);
            *field = id;
        }
        return filer->filerStatus();
    }
    const OptionalFields optional = optionalFields(*this, filer);
    std::int16_t i16 = 0;
    auto readShort = [&](std::int32_t& field) {
        (void)filer->readInt16(&i16);
        field = i16;
    };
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
    if (optional.otherAttachment)
        readShort(imp->otherTextAttachment);
    else
        imp->otherTextAttachment = imp->textAttachment;
    readShort(imp->textAngleType);
    readShort(imp->textAlignmentType);
    (void)imp->textColor.zsfIn(filer);
    (void)filer->readDouble(&imp->textHeight);
    (void)filer->readBool(&imp->enableFrameText);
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
    if (optional.breakSize)
        (void)filer->readDouble(&imp->breakSize);
    // The template text is made from the contents read whenever it is asked for.
    // What a drawing file brings is this release's from now on.
    if (filer->filerType() == KoDb::kFileFiler && database())
        kodb::stampMLeaderVersion(*this);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMLeaderStyle::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpMLeaderStyle* imp = impOf(this);
    const bool all = filer->includesDefaultValues();
    auto id = [&](std::int16_t code, KoDbObjectId value) {
        if (all || !value.isNull())
            (void)filer->writeObjectId(code, value);
    };
    (void)filer->writeString(100, u"KoDbMLeaderStyle");
    (void)filer->writeInt16(170, static_cast<std::int16_t>(imp->contentType));
    (void)filer->writeInt16(171, static_cast<std::int16_t>(imp->drawMLeaderOrderType));
    (void)filer->writeInt16(172, static_cast<std::int16_t>(imp->drawLeaderOrderType));
    (void)filer->writeInt32(90, imp->maxLeaderSegmentsPoints);
    (void)filer->writeDouble(40, imp->firstSegmentAngleConstraint);
    (void)filer->writeDouble(41, imp->secondSegmentAngleConstraint);
    (void)filer->writeInt16(173, static_cast<std::int16_t>(imp->leaderLineType));
    (void)filer->writeUInt32(91, imp->leaderLineColor.color());
    id(340, imp->leaderLineTypeId);
    (void)filer->writeInt32(92, imp->leaderLineWeight);
    (void)filer->writeBool(290, imp->enableLanding);
    (void)filer->writeDouble(42, imp->landingGap);
    (void)filer->writeBool(291, imp->enableDogleg);
    (void)filer->writeDouble(43, imp->doglegLength);
    (void)filer->writeString(3, imp->description ? imp->description->kwszPtr() : u"");
    id(341, imp->arrowSymbolId);
    (void)filer->writeDouble(44, imp->arrowSize);
    if (!imp->defaultMTextContents.isEmpty())
        (void)filer->writeString(300, imp->defaultMTextContents);
    id(342, imp->textStyleId);
    (void)filer->writeInt16(174, static_cast<std::int16_t>(imp->textAttachment));
    (void)filer->writeInt16(178, static_cast<std::int16_t>(imp->otherTextAttachment));
    (void)filer->writeInt16(175, static_cast<std::int16_t>(imp->textAngleType));
    (void)filer->writeInt16(176, static_cast<std::int16_t>(imp->textAlignmentType));
    (void)filer->writeUInt32(93, imp->textColor.color());
    (void)filer->writeDouble(45, imp->textHeight);
    (void)filer->writeBool(292, imp->enableFrameText);
    (void)filer->writeBool(297, imp->textAlignAlwaysLeft);
    (void)filer->writeDouble(46, imp->alignSpace);
    id(343, imp->blockId);
    (void)filer->writeUInt32(94, imp->blockColor.color());
    (void)filer->writeDouble(47, imp->blockScale.sx);
    (void)filer->writeDouble(49, imp->blockScale.sy);
    (void)filer->writeDouble(140, imp->blockScale.sz);
    (void)filer->writeBool(293, imp->enableBlockScale);
    (void)filer->writeDouble(141, imp->blockRotation);
    (void)filer->writeBool(294, imp->enableBlockRotation);
    (void)filer->writeInt16(177, static_cast<std::int16_t>(imp->blockConnectionType));
    (void)filer->writeDouble(142, imp->scale);
    (void)filer->writeBool(295, imp->overwritePropChanged);
    (void)filer->writeBool(296, imp->annotative);
    (void)filer->writeDouble(143, imp->breakSize);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMLeaderStyle::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbMLeaderStyle"))
        return filer->filerStatus();
    KoDbImpMLeaderStyle* imp = impOf(this);
    KoString contents;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        const bool flag = value.rint != 0;
        bool known = true;
        switch (item.restype) {
        case 170: imp->contentType = value.rint; break;
        case 171: imp->drawMLeaderOrderType = value.rint; break;
        case 172: imp->drawLeaderOrderType = value.rint; break;
        case 90: imp->maxLeaderSegmentsPoints = value.rlong; break;
        case 40: imp->firstSegmentAngleConstraint = value.rreal; break;
        case 41: imp->secondSegmentAngleConstraint = value.rreal; break;
        case 173: imp->leaderLineType = value.rint; break;
        case 91: imp->leaderLineColor = colorOf(static_cast<std::uint32_t>(value.rlong)); break;
        case 340: imp->leaderLineTypeId = idOf(item); break;
        case 92: imp->leaderLineWeight = value.rlong; break;
        case 290: imp->enableLanding = flag; break;
        case 42: imp->landingGap = value.rreal; break;
        case 291: imp->enableDogleg = flag; break;
        case 43: imp->doglegLength = value.rreal; break;
        case 3:
            if (setDescription(value.rstring) != Tarn::eOk) {
                filer->setError(u"Bad mleaderstyle description");
                return filer->filerStatus();
            }
            break;
        case 341: imp->arrowSymbolId = idOf(item); break;
        case 44: imp->arrowSize = value.rreal; break;
        case 300: contents = contents.concat(value.rstring ? value.rstring : u""); break;
        case 342: imp->textStyleId = idOf(item); break;
        case 174: imp->textAttachment = value.rint; break;
        case 178: imp->otherTextAttachment = value.rint; break;
        case 175: imp->textAngleType = value.rint; break;
        case 176: imp->textAlignmentType = value.rint; break;
        case 93: imp->textColor = colorOf(static_cast<std::uint32_t>(value.rlong)); break;
        case 45: imp->textHeight = value.rreal; break;
        case 292: imp->enableFrameText = flag; break;
        case 297: imp->textAlignAlwaysLeft = flag; break;
        case 46: imp->alignSpace = value.rreal; break;
        case 343: imp->blockId = idOf(item); break;
        case 94: imp->blockColor = colorOf(static_cast<std::uint32_t>(value.rlong)); break;
        case 47: imp->blockScale.sx = value.rreal; break;
        case 49: imp->blockScale.sy = value.rreal; break;
        case 140: imp->blockScale.sz = value.rreal; break;
        case 293: imp->enableBlockScale = flag; break;
        case 141: imp->blockRotation = value.rreal; break;
        case 294: imp->enableBlockRotation = flag; break;
        case 177: imp->blockConnectionType = value.rint; break;
        case 142: imp->scale = value.rreal; break;
        case 295: imp->overwritePropChanged = flag; break;
        case 296: imp->annotative = flag; break;
        case 143: imp->breakSize = value.rreal; break;
        default: known = false; break;
        }
        if (!known) {
            (void)filer->pushBackItem();
            break;
        }
    }
    imp->defaultMTextContents = contents;
    return filer->filerStatus() == Tarn::eEndOfFile ? Tarn::eOk : filer->filerStatus();
}
