// The binary and exchange records of a multiline style.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/record_index.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/multilines/messages.h"
#include "entities/multilines/mline_style_imp.h"
#include "entities/multilines/mline_style_values.h"

#include <cmath>
#include <string>

namespace {

constexpr std::int16_t kGroupName = 2;
constexpr std::int16_t kGroupFlags = 70;
constexpr std::int16_t kGroupDescription = 3;
constexpr std::int16_t kGroupColor = 62;
constexpr std::int16_t kGroupStartAngle = 51;
constexpr std::int16_t kGroupEndAngle = 52;
constexpr std::int16_t kGroupCount = 71;
constexpr std::int16_t kGroupOffset = 49;
constexpr std::int16_t kGroupLinetype = 6;

bool versionAbove(const KoDbZsfFiler* filer, KoDb::KoDbZsfVersion limit)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    return filer->zsfVersion(version, maintenance) != Tarn::eOk || version > limit;
}

bool versionAbove(const KoDbZtxFiler* filer, KoDb::KoDbZsfVersion limit)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    return filer->zsfVersion(version, maintenance) != Tarn::eOk || version > limit;
}

} // namespace

using kodb::findLinetype;
using kodb::fromFileFlags;
using kodb::linetypeName;
using kodb::styleDatabase;
using kodb::toFileFlags;

Tarn::ErrorStatus KoDbMlineStyle::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    (void)filer->writeString(imp->name.c_str());
    (void)filer->writeString(imp->description.c_str());
    (void)filer->writeUInt16(imp->flags);
    if (versionAbove(filer, KoDb::kZsf2004))
        (void)imp->fillColor.zsfOut(filer);
    else
        (void)filer->writeUInt16(imp->fillColor.colorIndex());
    (void)filer->writeDouble(imp->startAngle);
    (void)filer->writeDouble(imp->endAngle);
    status = filer->writeInt8(static_cast<std::int8_t>(imp->elements.size()));
    for (const KoDbMlineStyleElement& element : imp->elements) {
        (void)filer->writeDouble(element.offset);
        (void)element.color.zsfOut(filer);
        if (filer->isFileFiler()) {
            std::int32_t index = -1;
            status = objectIdToIndex(index, element.linetypeId, kMemberLinetype);
            if (status != Tarn::eOk)
                return status;
            status = filer->writeInt16(static_cast<std::int16_t>(index));
        } else {
            status = filer->writeHardPointerId(KoDbHardPointerId(element.linetypeId));
        }
    }
    return status != Tarn::eOk ? status : filer->filerStatus();
}

// Everything is read into locals first: a damaged record leaves the style as it was.
Tarn::ErrorStatus KoDbMlineStyle::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpMlineStyle read(this);
    read.reset();
    KoString name;
    KoString description;
    (void)filer->readString(name);
    (void)filer->readString(description);
    (void)filer->readUInt16(&read.flags);
    if (versionAbove(filer, KoDb::kZsf2004)) {
        (void)read.fillColor.zsfIn(filer);
    } else {
        std::uint16_t index = 0;
        (void)filer->readUInt16(&index);
        (void)read.fillColor.setColorIndex(index);
    }
    (void)filer->readDouble(&read.startAngle);
    (void)filer->readDouble(&read.endAngle);
    std::int8_t count = 0;
    status = filer->readInt8(&count);
    KoDbDatabase* database = styleDatabase(*this, nullptr);
    for (int i = 0; i < count && status == Tarn::eOk; ++i) {
        KoDbMlineStyleElement element;
        (void)filer->readDouble(&element.offset);
        (void)element.color.zsfIn(filer);
        if (filer->isFileFiler()) {
            std::int16_t index = 0;
            status = filer->readInt16(&index);
            // The reader of old-release drawings stores each linetype at the index its file gives, so the table
            // keeps no translation and indexes stand as read. An index the table does not know reads as its first
            // record.
            std::uint16_t place = static_cast<std::uint16_t>(index);
            if (place == 0xFFFF)
                place = 0;
            if (status == Tarn::eOk) {
                status = indexToObjectId(element.linetypeId, place, kMemberLinetype, database);
                // A place the table does not have is the record's failure, not only this field's.
                if (status != Tarn::eOk)
                    filer->setFilerStatus(status);
            }
        } else {
            KoDbHardPointerId id;
            status = filer->readHardPointerId(&id);
            element.linetypeId = id;
        }
        read.elements.push_back(element);
    }
    if (status == Tarn::eOk)
        status = filer->filerStatus();
    if (status != Tarn::eOk)
        return status;
    KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    read.storeName(name.kwszPtr(), KoDbImpMlineStyle::kNameLength + 1);
    imp->name = read.name;
    imp->longName.clear();
    imp->description = description.kwszPtr() ? description.kwszPtr() : u"";
    if (imp->description.size() > KoDbImpMlineStyle::kDescriptionLength)
        imp->description.resize(KoDbImpMlineStyle::kDescriptionLength);
    imp->flags = read.flags;
    imp->fillColor = read.fillColor;
    imp->startAngle = read.startAngle;
    imp->endAngle = read.endAngle;
    imp->elements = std::move(read.elements);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMlineStyle::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)KoDbObject::ztxOutFields(filer);
    const KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    const bool trueColors = versionAbove(filer, KoDb::kZsf2004);
    auto writeColor = [&](const KoCmColor& color) {
        if (trueColors)
            (void)color.ztxOut(filer, 0);
        else
            (void)filer->writeInt16(kGroupColor, static_cast<std::int16_t>(color.colorIndex()));
    };
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbMlineStyle");
    (void)filer->writeString(kGroupName, imp->name.c_str());
    (void)filer->writeInt16(kGroupFlags, static_cast<std::int16_t>(toFileFlags(imp->flags)));
    (void)filer->writeString(kGroupDescription, imp->description.c_str());
    writeColor(imp->fillColor);
    (void)filer->writeDouble(kGroupStartAngle, imp->startAngle);
    (void)filer->writeDouble(kGroupEndAngle, imp->endAngle);
    (void)filer->writeInt16(kGroupCount, static_cast<std::int16_t>(imp->elements.size()));
    KoDbDatabase* database = styleDatabase(*this, filer->database());
    for (const KoDbMlineStyleElement& element : imp->elements) {
        (void)filer->writeDouble(kGroupOffset, element.offset);
        writeColor(element.color);
        (void)filer->writeString(kGroupLinetype, linetypeName(database, element.linetypeId).c_str());
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMlineStyle::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbMlineStyle"))
        return filer->filerStatus();
    KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    if (objectId().isNull())
        imp->reset();
    const bool trueColors = versionAbove(filer, KoDb::kZsf2004);
    KoDbDatabase* database = styleDatabase(*this, filer->database());

    auto fail = [&](kodb::MessageId message, Tarn::ErrorStatus status) {
        filer->setError(status, kodb::messageText(message));
        return status;
    };
    auto readColor = [&](const resbuf& item, KoCmColor& color) {
        if (!trueColors)
            return color.setColorIndex(static_cast<std::uint16_t>(item.resval.rint));
        (void)filer->pushBackItem();
        return color.ztxIn(filer, 0);
    };
    // The elements of group 71: each begins with its offset; a group of another kind ends the list and is
    // handed back.
    auto readElements = [&](int count) {
        while (!imp->elements.empty())
            if (removeElementAt(0) != Tarn::eOk)
                break;
        for (int n = 0; n < count; ++n) {
            KoCmColor color;
            (void)color.setColorIndex(0);
            KoDbObjectId linetype;
            double offset = 0.0;
            bool pending = false;
            resbuf item{};
            while (filer->readResBuf(&item) == Tarn::eOk) {
                if (item.restype == kGroupOffset) {
                    if (pending) {
                        (void)filer->pushBackItem();
                        break;
                    }
                    offset = item.resval.rreal;
                    pending = true;
                } else if (item.restype == kGroupColor) {
                    if (readColor(item, color) != Tarn::eOk)
                        return fail(kodb::msg::mlstyleBadColor, Tarn::eInvalidInput);
                } else if (item.restype == kGroupLinetype) {
                    (void)findLinetype(database, item.resval.rstring, linetype);
                } else {
                    (void)filer->pushBackItem();
                    break;
                }
            }
            if (!pending)
                break;
            int index = 0;
            // A file describes the style as it was stored, whatever already refers to it; the check guards edits.
            const bool check = filer->filerType() != KoDb::kFileFiler;
            if (const Tarn::ErrorStatus status = addElement(index, offset, color, linetype, check); status != Tarn::eOk)
                return fail(kodb::msg::mlstyleBadElement, status);
        }
        return Tarn::eOk;
    };

    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while (status == Tarn::eOk && filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupName: status = setName(item.resval.rstring); break;
        case kGroupDescription: status = setDescription(item.resval.rstring); break;
        case kGroupStartAngle:
            if ((status = setStartAngle(item.resval.rreal)) != Tarn::eOk)
                status = fail(kodb::msg::mlstyleBadStartAngle, status);
            break;
        case kGroupEndAngle:
            if ((status = setEndAngle(item.resval.rreal)) != Tarn::eOk)
                status = fail(kodb::msg::mlstyleBadEndAngle, status);
            break;
        case kGroupColor: {
            KoCmColor color;
            if (readColor(item, color) != Tarn::eOk)
                status = fail(kodb::msg::mlstyleBadColor, Tarn::eInvalidInput);
            else
                imp->fillColor = color;
            break;
        }
        case kGroupFlags: imp->flags = fromFileFlags(static_cast<std::uint16_t>(item.resval.rint)); break;
        case kGroupCount: status = readElements(item.resval.rint); break;
        default: (void)filer->pushBackItem(); return filer->filerStatus();
        }
    }
    return filer->filerStatus();
}
