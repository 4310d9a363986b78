// The filing of attributes and attribute definitions: binary and exchange records after the text's, and the lock
// that files before format 26 keep as extended data.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/text/entities/mtext.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "database/objects/xdata.h"
#include "text/attributes/attribute_imp.h"
#include "text/entities/mtext/mtext_imp.h"

#include <initializer_list>
#include <optional>

namespace {

constexpr const char16_t* kLockApplication = u"KoDbAttr";
// From this version on the lock has its own field in both kinds of record. Writers and readers
// compare against this one constant, so they agree on which records hold it.
constexpr std::int32_t kFirstVersionWithLock = KoDb::kZsf2010Beta;

// ztxInFields refuses a code that its switch does not list, so a new group needs an entry both
// here and there.
enum Group : std::int16_t {
    kGroupTag = 2,
    kGroupPrompt = 3,
    kGroupAlignment = 11,
    kGroupFlags = 70,
    kGroupKind = 71,
    kGroupReallyLocked = 72,
    kGroupFieldLength = 73,
    kGroupVerticalMode = 74,
    kGroupLockPosition = 280,
};

// For these filers the record starts with the kind and, for multi-line kinds, the MText. Reading
// and writing both ask this function; if the two differed, every later field would be read from
// the wrong place.
bool carriesKind(const KoDbZsfFiler* filer)
{
    switch (filer->filerType()) {
    case KoDb::kCopyFiler:
    case KoDb::kUndoFiler:
    case KoDb::kDeepCloneFiler:
    case KoDb::kWblockCloneFiler: return true;
    default: return false;
    }
}

// For these filers the tag, flags and lock are left out, and only the MText, if there is one, is
// passed on to them.
bool onlyReferences(const KoDbZsfFiler* filer)
{
    return filer->filerType() == KoDb::kIdXlateFiler || filer->filerType() == KoDb::kPurgeFiler;
}

std::int32_t versionOf(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

std::int32_t versionOf(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

// The pointer leads into the optional itself and is good only while that lives unchanged, so it
// must not be kept.
const char16_t* orEmpty(const std::optional<std::u16string>& text)
{
    return text ? text->c_str() : u"";
}

// A failed read and an empty string both give nullopt; callers tell them apart by the status. As a
// missing tag is written as an empty string, it comes back as missing.
std::optional<std::u16string> readOptional(KoDbZsfFiler* filer, Tarn::ErrorStatus& status)
{
    KoString text;
    status = filer->readString(text);
    if (status != Tarn::eOk || text.isEmpty())
        return std::nullopt;
    return std::u16string(text.kwszPtr());
}

} // namespace

// The binary record

Tarn::ErrorStatus KoDbImpAttribute::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (onlyReferences(filer))
        return mtext ? mtext->zsfOutFields(filer) : filer->filerStatus();
    if (carriesKind(filer)) {
        (void)filer->writeUInt8(static_cast<std::uint8_t>(kind));
        if ((kind == kMTextAttribute || kind == kMTextAttributeDefinition) && mtext) {
            const Tarn::ErrorStatus status = mtext->zsfOutFields(filer);
            if (status != Tarn::eOk)
                return status;
        }
    }
    (void)filer->writeString(orEmpty(tag));
    (void)filer->writeUInt16(fieldLength);
    (void)filer->writeUInt8(flags);
    // This test and fileBeforeLock in zsfInFields are exact opposites and must stay so: filers
    // that are not files carry the lock at any version, files only from kFirstVersionWithLock.
    if (!filer->isFileFiler() || versionOf(filer) >= kFirstVersionWithLock)
        (void)filer->writeBool(lockPosition);
    if (isDefinition())
        (void)filer->writeString(promptText() ? promptText()->c_str() : u"");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAttribute::zsfInFields(KoDbZsfFiler* filer)
{
    if (onlyReferences(filer))
        return mtext ? mtext->zsfInFields(filer) : filer->filerStatus();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (carriesKind(filer)) {
        std::uint8_t read = kSingleLine;
        status = filer->readUInt8(&read);
        if (status != Tarn::eOk)
            return status;
        kind = read;
        if (kind == kMTextAttribute || kind == kMTextAttributeDefinition) {
            // A new MText is filled, so nothing of a former one mixes with the data read.
            mtext = std::make_unique<KoDbMText>();
            status = mtext->zsfInFields(filer);
            if (status != Tarn::eOk) {
                dropMText();
                return status;
            }
        } else {
            mtext.reset();
        }
    }
    // The order is fixed by zsfOutFields: tag, field length, flags, lock, prompt.
    tag = readOptional(filer, status);
    if (status != Tarn::eOk)
        return status;
    if ((status = filer->readUInt16(&fieldLength)) != Tarn::eOk)
        return status;
    if ((status = filer->readUInt8(&flags)) != Tarn::eOk)
        return status;
    const bool fileBeforeLock = filer->isFileFiler() && versionOf(filer) < kFirstVersionWithLock;
    if (!fileBeforeLock) {
        bool locked = false;
        if ((status = filer->readBool(&locked)) != Tarn::eOk)
            return status;
        lockPosition = locked;
    }
    if (isDefinition()) {
        std::optional<std::u16string> read = readOptional(filer, status);
        if (status != Tarn::eOk)
            return status;
        storePrompt(read ? read->c_str() : nullptr);
    }
    if (fileBeforeLock)
        takeLegacyLock();
    return filer->filerStatus();
}

namespace {

Tarn::ErrorStatus fileOut(const KoDbText& self, const KoDbImpAttribute& a, KoDbZsfFiler* filer)
{
    // The text's part comes first in the stream, and the qualified call keeps from coming back to
    // the override. When it fails, the attribute's part is not written.
    const Tarn::ErrorStatus status = self.KoDbText::zsfOutFields(filer);
    return status != Tarn::eOk ? status : a.zsfOutFields(filer);
}

Tarn::ErrorStatus fileIn(KoDbText& self, KoDbImpAttribute& a, KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = self.KoDbText::zsfInFields(filer);
    return status != Tarn::eOk ? status : a.zsfInFields(filer);
}

} // namespace

Tarn::ErrorStatus KoDbAttribute::zsfOutFields(KoDbZsfFiler* filer) const
{
    return fileOut(*this, *attributeImp(), filer);
}

Tarn::ErrorStatus KoDbAttribute::zsfInFields(KoDbZsfFiler* filer)
{
    return fileIn(*this, *attributeImp(), filer);
}

Tarn::ErrorStatus KoDbAttributeDefinition::zsfOutFields(KoDbZsfFiler* filer) const
{
    return fileOut(*this, *definitionImp(), filer);
}

Tarn::ErrorStatus KoDbAttributeDefinition::zsfInFields(KoDbZsfFiler* filer)
{
    return fileIn(*this, *definitionImp(), filer);
}

// The lock of older files

void KoDbImpAttribute::storeLegacyLock()
{
    KoDbText* self = text();
    resbufPointer stored(self->xData(kLockApplication));
    // The chain is the application's name, a first 16-bit value and then the lock, so the lock
    // sits two links on. When name, 0, 1 is stored and the position is locked, nothing is written
    // again.
    const resbuf* first = stored.get() ? stored.get()->rbnext : nullptr;
    const resbuf* second = first ? first->rbnext : nullptr;
    if (second && second->restype == kodb::ztx::kXDataInteger16 && (second->resval.rint != 0) == lockPosition)
        return;
    resbuf* built = nullptr;
    const Tarn::ErrorStatus registered =
        kodb::attributes::buildLockPositionXData(self->database(), lockPosition, &built);
    // The chain is held from here whatever the registration gave, but it goes onto the object only
    // when that succeeded.
    resbufPointer chain(built);
    if (registered == Tarn::eOk && chain.get())
        (void)self->setXData(chain.get());
}

namespace kodb::attributes {

// The chain holds the name, a 0, and then 1 or 0 for the lock; only that last value is looked at
// when it is read back. The caller gets the chain even when the status is an error. A null
// database skips the registration and counts as success.
Tarn::ErrorStatus buildLockPositionXData(KoDbDatabase* database, bool locked, resbuf** chain)
{
    if (!chain)
        return Tarn::eNullObjectPointer;
    // The application is registered when the drawing lacks it; the record is made whatever that gives.
    const Tarn::ErrorStatus status =
        !database || kodb::registerApplication(database, kLockApplication) ? Tarn::eOk : Tarn::eInvalidInput;
    *chain = koutBuildList(kodb::ztx::kXDataAppName, kLockApplication, kodb::ztx::kXDataInteger16, 0,
                           kodb::ztx::kXDataInteger16, locked ? 1 : 0, 0);
    return status;
}

} // namespace kodb::attributes

void KoDbImpAttribute::takeLegacyLock()
{
    KoDbText* self = text();
    // An object outside a drawing that is already locked keeps its lock.
    if (!self->database() && lockPosition)
        return;
    resbufPointer stored(self->xData(kLockApplication));
    if (!stored.get())
        return;
    const resbuf* first = stored.get()->rbnext;
    const resbuf* second = first ? first->rbnext : nullptr;
    // Once data of the application exists, a missing or mistyped second value means unlocked;
    // without any data the function has left above and the lock is unchanged.
    lockPosition = second && second->restype == kodb::ztx::kXDataInteger16 && second->resval.rint != 0;
    // The application's name alone removes its data.
    resbufPointer name(koutBuildList(kodb::ztx::kXDataAppName, kLockApplication, 0));
    if (name.get())
        (void)self->setXData(name.get());
}

namespace {

KoDbObject* decompose(KoDbText& self, KoDbImpAttribute& a, KoDb::KoDbZsfVersion version)
{
    // Storing the lock changes the object, so it must be open for writing; versions with their own
    // lock field do not need the extended data.
    if (version < kFirstVersionWithLock && self.database() && self.isWriteEnabled())
        a.storeLegacyLock();
    return nullptr;
}

} // namespace

KoDbObject* KoDbAttribute::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* replacement = KoDbText::decomposeForSave(version, replaceId, exchangeXData);
    (void)decompose(*this, *attributeImp(), version);
    return replacement;
}

KoDbObject* KoDbAttributeDefinition::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                      bool& exchangeXData)
{
    KoDbObject* replacement = KoDbText::decomposeForSave(version, replaceId, exchangeXData);
    (void)decompose(*this, *definitionImp(), version);
    return replacement;
}

// The exchange record

namespace {

// Marks an MText as filed inside the record of its attribute for the time of one write or read.
class EmbeddedFiling
{
public:
    // The MText comes in as const because ztxOutFields is const; the mark is set on the
    // implementation behind it.
    explicit EmbeddedFiling(const KoDbMText& mtext) : mImp(*mtext.mtextImp()) { mImp.embeddedFiling = true; }
    // Clearing here covers the early returns as well. The mark goes to false, not back to its
    // former value, so two of these must not overlap on one MText.
    ~EmbeddedFiling() { mImp.embeddedFiling = false; }
    EmbeddedFiling(const EmbeddedFiling&) = delete;
    EmbeddedFiling& operator=(const EmbeddedFiling&) = delete;

private:
    KoDbImpMText& mImp;
};

} // namespace

Tarn::ErrorStatus KoDbImpAttribute::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = ztxOutTextPart(filer);
    if (status != Tarn::eOk)
        return status;
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker,
                             isDefinition() ? u"KoDbAttributeDefinition" : u"KoDbAttribute");
    if (isDefinition())
        (void)filer->writeString(kGroupPrompt, promptText() ? promptText()->c_str() : u"");
    (void)filer->writeString(kGroupTag, orEmpty(tag));
    (void)filer->writeInt16(kGroupFlags, flags);
    if (defaults)
        (void)filer->writeInt16(kGroupFieldLength, static_cast<std::int16_t>(fieldLength));
    // Left out when zero unless defaults are asked for; the reader leaves verticalMode untouched
    // when the group is missing.
    if (defaults || verticalMode != 0)
        (void)filer->writeInt16(kGroupVerticalMode, verticalMode);
    const std::int32_t version = versionOf(filer);
    if (version >= kFirstVersionWithLock)
        (void)filer->writeUInt8(kGroupLockPosition, lockPosition ? 1 : 0);
    // A multi-line object carries its MText in every exchange record, files as well as entity lists.
    if (version >= kFirstVersionWithLock && isMultiline()) {
        (void)filer->writeInt16(kGroupKind, static_cast<std::int16_t>(kind));
        (void)filer->writeBool(kGroupReallyLocked, reallyLocked);
        (void)filer->writePoint3d(kGroupAlignment, text()->alignmentPoint());
        // The MText goes last: ztxInFields looks for an embedded object only after the attribute's
        // own groups have ended.
        if (mtext) {
            const EmbeddedFiling embedding(*mtext);
            const Tarn::ErrorStatus embedded = mtext->ztxOutFields(filer);
            if (embedded != Tarn::eOk)
                return embedded;
        }
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAttribute::ztxInFields(KoDbZtxFiler* filer)
{
    const std::int32_t version = versionOf(filer);
    const bool lockKnown = version >= kFirstVersionWithLock;
    bool hasTag = false;
    bool hasPrompt = false;
    bool hasFlags = false;
    // Only remembered in the loop and set near the end, when the kind and the MText are final, as
    // the groups may come in any order.
    std::optional<KoGePoint3d> alignment;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    // Any status other than eOk ends the loop; eEndOfFile is the normal end of the groups.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupPrompt:
            if (!isDefinition())
                return kodb::refuseZtxGroup(filer, item.restype);
            storePrompt(item.resval.rstring ? item.resval.rstring : u"");
            hasPrompt = true;
            break;
        case kGroupTag:
            storeTag(item.resval.rstring ? item.resval.rstring : u"");
            hasTag = true;
            break;
        case kGroupAlignment:
            // In a record from before the lock version this group is accepted but not used, and so
            // are the kind and both lock groups.
            if (lockKnown)
                alignment = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        case kGroupFlags:
            flags = static_cast<std::uint8_t>(item.resval.rint & 0xFF);
            hasFlags = true;
            break;
        case kGroupKind:
            if (lockKnown)
                kind = item.resval.rint;
            break;
        case kGroupReallyLocked:
            if (lockKnown)
                reallyLocked = item.resval.rint == 1;
            break;
        case kGroupFieldLength: fieldLength = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupVerticalMode: verticalMode = item.resval.rint; break;
        case kGroupLockPosition:
            if (lockKnown)
                lockPosition = item.resval.rint != 0;
            break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // The MText reads its own start of the embedded object, so the start found here goes back.
    if (status == Tarn::eEndOfFile && filer->atEmbeddedObjectStart() && filer->pushBackItem() == Tarn::eOk) {
        // An MText already present is filled anew instead of being replaced. It takes the text's
        // properties first, and its own groups are read after that.
        if (!mtext)
            mtext = std::make_unique<KoDbMText>();
        (void)mtext->setPropertiesFrom(text(), true);
        const EmbeddedFiling embedding(*mtext);
        status = mtext->ztxInFields(filer);
        if (status != Tarn::eOk && status != Tarn::eEndOfFile)
            return status;
    }
    // Tag and flags are required from both classes, the prompt only from a definition. The first
    // gap in table order is reported: a definition with flags but neither prompt nor tag is
    // refused for group 3.
    std::initializer_list<std::pair<Group, bool>> required = {
        {kGroupPrompt, hasPrompt || !isDefinition()}, {kGroupTag, hasTag}, {kGroupFlags, hasFlags}};
    for (const auto& [code, present] : required)
        if (!present)
            return kodb::refuseMissingZtxGroup(filer, code);
    // An MText read above or left from before goes when the object is not multi-line.
    if (!isMultiline())
        mtext.reset();
    if (alignment)
        (void)text()->setAlignmentPoint(*alignment);
    if (!lockKnown)
        takeLegacyLock();
    // After a complete record the status holds eEndOfFile, which is success here, so it is not
    // passed on.
    return Tarn::eOk;
}

namespace {

Tarn::ErrorStatus exchangeOut(const KoDbText& self, const KoDbImpAttribute& a, KoDbZtxFiler* filer)
{
    // The entity's part is called, not KoDbText's: the text part goes out through ztxOutTextPart
    // inside a.ztxOutFields.
    const Tarn::ErrorStatus status = self.KoDbEntity::ztxOutFields(filer);
    return status != Tarn::eOk ? status : a.ztxOutFields(filer);
}

Tarn::ErrorStatus exchangeIn(KoDbText& self, KoDbImpAttribute& a, KoDbZtxFiler* filer, const char16_t* subclass)
{
    // The braces below matter: whichever refresher was made ends with them, on early returns as
    // well, and only then is the MText brought in line with the scales.
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The per-scale copies wait for the whole record, the attribute's own groups (its alignment point) too.
        std::optional<KoDbObjectContextDataRefresher> kept;
        std::optional<KoDbObjectContextDataRefresher> reloaded;
        if (filer->filerType() == KoDb::kFileFiler)
            reloaded.emplace(&self, KoString(u"KODB_ANNOTATIONSCALES"), true);
        else
            kept.emplace(&self, KoString(u"KODB_ANNOTATIONSCALES"));
        status = self.KoDbText::ztxInFields(filer);
        if (status != Tarn::eOk)
            return status;
        // Without the expected marker the attribute's groups stay unread and the filer's status is
        // the answer.
        if (!filer->atSubclassData(subclass))
            return filer->filerStatus();
        status = a.ztxInFields(filer);
    }
    // The file keeps the MText's data of each scale in the object's alone: the MText takes its scales from them.
    if (status == Tarn::eOk && a.isMultiline())
        kodb::attributes::syncMTextAnnotation(a, false);
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbAttribute::ztxOutFields(KoDbZtxFiler* filer) const
{
    return exchangeOut(*this, *attributeImp(), filer);
}

Tarn::ErrorStatus KoDbAttribute::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // The name has to equal the marker that ztxOutFields writes for this class, or the attribute's
    // groups are not read.
    return exchangeIn(*this, *attributeImp(), filer, u"KoDbAttribute");
}

Tarn::ErrorStatus KoDbAttributeDefinition::ztxOutFields(KoDbZtxFiler* filer) const
{
    return exchangeOut(*this, *definitionImp(), filer);
}

Tarn::ErrorStatus KoDbAttributeDefinition::ztxInFields(KoDbZtxFiler* filer)
{
    // Checked before anything is read, as reading changes the object from the first group on.
    assertWriteEnabled();
    return exchangeIn(*this, *definitionImp(), filer, u"KoDbAttributeDefinition");
}
