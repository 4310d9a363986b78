// The exchange-format groups of block table records.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/block_table/messages.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The version as an integer, so that callers can compare it with the KoDb constants. A filer that
// cannot tell its version counts as R12, so groups that came in with later versions are neither
// written to it nor taken from it.
std::int32_t versionOf(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return KoDb::kZsfR12;
    return version;
}

// The groups of the "KoDbBlockTableRecord" subclass, besides the name.
enum Group : std::int16_t {
    kGroupBlockBegin = 360, // in entity lists only
    kGroupLayout = 340,
    kGroupPreviewChunk = 310,
    kGroupInsertUnits = 70,
    kGroupExplodable = 280,
    kGroupBlockScaling = 281,
};

// Bytes of the preview icon in one group: an icon of 300 bytes goes out as chunks of 127, 127 and
// 46.
constexpr std::size_t kIconChunk = 127;

// Groups of the reference list by entry kind.
constexpr std::int16_t kPlainGroup = 331;
constexpr std::int16_t kGhostGroup = 332;
constexpr std::int16_t kPhantomGroup = 333;

// True for a paper space name with something after it: the head is cut to the length of the plain
// name and compared by the symbol name collation. The plain name itself gives false. The name must
// not be null.
bool isNumberedPaperSpace(const char16_t* name)
{
    const std::u16string_view text = name;
    const std::u16string_view paper = kodbPaperSpaceName;
    if (text.size() < paper.size() || text == paper)
        return false;
    const std::u16string head(text.substr(0, paper.size()));
    return kodb::compareNames(head.c_str(), kodbPaperSpaceName) == 0;
}

} // namespace

// A null filer gives false, which exchangeName relies on: it asks here before it has tested its
// own filer.
bool KoDbImpBlockTableRecord::writtenAsAnonymous(const KoDbZtxFiler* filer) const
{
    return filer && kodbiSavesAsAnonymousRepresentation(KoDbBlockTableRecord::cast(publicObject()),
                                                        filer->filerType() == KoDb::kFileFiler, versionOf(filer));
}

std::u16string KoDbImpBlockTableRecord::exchangeName(const KoDbZtxFiler* filer) const
{
    const char16_t* shown = displayName();
    const std::int32_t place = index();
    // A named dynamic block that the file's format cannot keep is written as the anonymous block of its place.
    const bool anonymous = writtenAsAnonymous(filer);
    // Puts a number after the stored name, or after *U for a block written as anonymous: number 5
    // turns a stored *D into *D5.
    const auto numbered = [&](std::int32_t number) {
        std::u16string written = anonymous ? std::u16string(u"*U") : std::u16string(name());
        for (const char c : std::to_string(number))
            written += static_cast<char16_t>(c);
        return written;
    };
    // The test for a null filer stands first because versionOf calls into the filer. An ordinary
    // name, a layout name and a record without an index go out as shown.
    if (!filer || (!anonymous && name()[0] != u'*') || place < 0 || isLayoutName())
        return shown;
    const bool oldFile = versionOf(filer) < KoDb::kZsf2000;
    const bool file = filer->filerType() == KoDb::kFileFiler;
    if (!oldFile && !file)
        return shown;
    // The counts below come from the owning block table. Without one the place is used as it is
    // for a block written as anonymous, and any other keeps its shown name.
    KoDbObject* owner = nullptr;
    const KoDbObjectId ownerId = this->ownerId();
    if (ownerId.isNull() || ownerId.stub()->getObject(owner) != Tarn::eOk || !KoDbBlockTable::cast(owner))
        return anonymous ? numbered(place) : shown;
    // An anonymous block is numbered by its place, and a read gives it the place it takes in the file: the
    // erased records that the file leaves out, and the layout blocks of old files, do not count.
    const KoDbImpBlockTable* table = KoDbBlockTable::cast(owner)->blockTableImp();
    // With place 9 in an old file, two layout blocks and one erased record before it, three are
    // skipped and the number written is 6.
    const std::int32_t skipped =
        (oldFile ? table->layoutBlocksBefore(place) : 0) + (file ? table->erasedRecordsBefore(place) : 0);
    // With nothing skipped the shown name already has the right number. A block written as
    // anonymous still needs the *U form, since its shown name is its real one.
    if (skipped == 0 && !anonymous)
        return shown;
    return numbered(place - skipped);
}

// The name another object should write when it refers to this block, so that it agrees with the
// one in the block's own record. A null id or a block that cannot be opened gives an empty string.
std::u16string kodb::exchangeBlockName(const KoDbObjectId& block, const KoDbZtxFiler* filer)
{
    KoDbBlockTableRecord* record = nullptr;
    if (block.isNull() || kodbOpenKoDbObject(record, block, KoDb::kForRead) != Tarn::eOk)
        return {};
    std::u16string name = record->blockImp()->exchangeName(filer);
    (void)record->close();
    return name;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const std::int32_t version = versionOf(filer);
    const char16_t* shown = displayName();
    // Old exchange files hold only the one paper space.
    if (version < KoDb::kZsf2000 && isNumberedPaperSpace(shown))
        return Tarn::eOk;
    // Worked out before the first group of the subclass is written, so that a refusal below leaves
    // no half-written subclass.
    const std::u16string name = exchangeName(filer);
    // A block that was never named reads back as a damaged file, so it is not written.
    if (name.empty() && filer->filerType() == KoDb::kFileFiler)
        return Tarn::eInvalidSymbolTableName;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockTableRecord");
    (void)filer->writeString(kodb::ztx::kSymbolName, name.c_str());
    if (filer->filerType() == KoDb::kBagFiler)
        (void)filer->writeObjectId(kGroupBlockBegin, blockBeginId());
    if (version < KoDb::kZsf2000)
        return filer->filerStatus();
    (void)filer->writeObjectId(kGroupLayout, mLayout);
    // An empty icon writes no group. The last chunk takes what is left: for 300 bytes the starts
    // are 0, 127 and 254, and the last length is 46.
    for (std::size_t at = 0; at < mPreviewIcon.size(); at += kIconChunk) {
        kds_binary chunk{};
        chunk.clen = static_cast<std::int16_t>(std::min(kIconChunk, mPreviewIcon.size() - at));
        // The chunk points into the icon held by this record, without a copy; the cast is there
        // only because the buffer field is not const.
        chunk.buf = reinterpret_cast<char*>(const_cast<std::uint8_t*>(mPreviewIcon.data() + at));
        (void)filer->writeBChunk(kGroupPreviewChunk, chunk);
    }
    const KoDbDatabase* own = database();
    // Erased targets are left out of files only, while other filers still get them. A plain
    // reference must lie in this block's own database; the other two kinds go out whatever their
    // database.
    auto written = [&](const ReferenceEntry& entry) {
        if (filer->filerType() == KoDb::kFileFiler &&
            (entry.id.isErased() || entry.id.stub()->forwarded()->isPermanentlyErased()))
            return false;
        return entry.kind != kPlainReference || entry.id.database() == own;
    };
    // Asked before the opening brace, so that a list with nothing to write leaves no empty group
    // behind.
    if (std::any_of(mReferences.rbegin(), mReferences.rend(), written)) {
        (void)filer->writeString(kodb::ztx::kAppGroup, u"{BLKREFS");
        for (const ReferenceEntry& entry : mReferences) {
            if (!written(entry))
                continue;
            const std::int16_t group = entry.kind == kPlainReference   ? kPlainGroup
                                       : entry.kind == kGhostReference ? kGhostGroup
                                                                       : kPhantomGroup;
            (void)filer->writeObjectId(group, entry.id);
        }
        (void)filer->writeString(kodb::ztx::kAppGroup, u"}");
    }
    // The test is strict: a 2007 file holds none of these three, and the reading side uses the
    // same limit.
    if (version > KoDb::kZsf2007) {
        (void)filer->writeInt16(kGroupInsertUnits, static_cast<std::int16_t>(mInsertUnits));
        (void)filer->writeInt8(kGroupExplodable, static_cast<std::int8_t>(mExplodable ? 1 : 0));
        (void)filer->writeInt8(kGroupBlockScaling, static_cast<std::int8_t>(mBlockScaling));
    }
    return filer->filerStatus();
}

// Takes the groups in whatever order they come and passes over unknown ones. Only the name is
// required, and that is checked after the loop, when the other fields may already have been set.
Tarn::ErrorStatus KoDbImpBlockTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    const std::int32_t version = versionOf(filer);
    std::vector<std::uint8_t> icon;
    bool named = false;
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kodb::ztx::kSymbolName: {
            const char16_t* text = item.resval.rstring ? item.resval.rstring : u"";
            // A name with '*' is anonymous or a layout name and passes unchecked; any other must be a valid name.
            if (text[0] != u'*' && kodb::validateSymbolName(text, nameRules()) != Tarn::eOk) {
                filer->setError(Tarn::eInvalidSymbolTableName, kodb::messageText(kodb::msg::invalidBlockName), text);
                return filer->filerStatus();
            }
            // The checks are off for this one call and come back on before the status is looked
            // at, so the early return cannot leave them off.
            suspendNameChecks(true);
            const Tarn::ErrorStatus set = setName(text);
            suspendNameChecks(false);
            if (set != Tarn::eOk) {
                filer->setError(set, kodb::messageText(kodb::msg::invalidBlockName), text);
                return filer->filerStatus();
            }
            named = true;
            break;
        }
        case kGroupInsertUnits:
            if (version > KoDb::kZsf2007)
                mInsertUnits = static_cast<std::uint16_t>(item.resval.rint);
            break;
        case kGroupExplodable:
            if (version > KoDb::kZsf2007)
                mExplodable = item.resval.rint != 0;
            break;
        case kGroupBlockScaling:
            if (version > KoDb::kZsf2007)
                mBlockScaling = static_cast<std::uint8_t>(item.resval.rint);
            break;
        case kGroupPreviewChunk:
            // Chunks are joined in the order they arrive, so 127, 127 and 46 bytes make up the 300
            // again. The icon is set once, after the loop.
            if (version >= KoDb::kZsf2000 && item.resval.rbinary.clen > 0 && item.resval.rbinary.buf) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(item.resval.rbinary.buf);
                icon.insert(icon.end(), bytes, bytes + item.resval.rbinary.clen);
            }
            break;
        case kPlainGroup:
        case kGhostGroup:
        case kPhantomGroup: {
            if (version < KoDb::kZsf2000)
                break;
            KoDbObjectId id;
            if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk || id.isNull())
                break;
            const ReferenceKind kind = item.restype == kPlainGroup   ? kPlainReference
                                       : item.restype == kGhostGroup ? kGhostReference
                                                                     : kPhantomEntry;
            // An id is held once for each kind: a repeated group adds nothing, but the same id may
            // stand both as a plain and as a ghost reference.
            const bool listed =
                kind == kPlainReference
                    ? mReferences.holdsPlain(id)
                    : std::any_of(mReferences.begin(), mReferences.end(),
                                  [&](const ReferenceEntry& entry) { return entry.kind == kind && entry.id == id; });
            if (!listed)
                mReferences.push_back({id, kind});
            break;
        }
        case kGroupLayout:
            if (version >= KoDb::kZsf2000) {
                KoDbObjectId id;
                // Unlike the references above, a null id is accepted here and leaves the block
                // without a layout.
                if (kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk)
                    mLayout = id;
            }
            break;
        default: break;
        }
    }
    // A record without preview groups leaves the icon as it was.
    if (!icon.empty())
        setPreviewIconBytes(std::move(icon));
    if (!named) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::missingBlockName),
                        u"KoDbBlockTableRecord");
        return filer->filerStatus();
    }
    return filer->filerStatus();
}

// Checks the markers first, then cuts the index from the stored name. Dependent blocks and
// external or overlay references may lack markers; any other block without both is reported and
// refused, with its name left uncut.
Tarn::ErrorStatus KoDbImpBlockTableRecord::cleanupAfterExchangeRead()
{
    assertWriteEnabled(1, 1);
    if (!isDependent() && !mIsFromExternalReference && !mIsFromOverlayReference &&
        (blockBeginId().isNull() || blockEndId().isNull())) {
        (void)aprintf(kodb::messageText(kodb::msg::blockWithoutMarkers), name());
        return Tarn::eInvalidBlockName;
    }
    // A number after an anonymous or a layout name is the record's index, which the name as shown adds again.
    const std::u16string stored = name();
    if (stored.size() >= 2 && stored[0] == u'*') {
        const char16_t letter = stored[1];
        // Other names with a star, such as *Model_Space, are left whole. The letters are matched
        // in upper case only.
        if (std::u16string_view(u"TBDUXP").find(letter) != std::u16string_view::npos) {
            // How much of the name stays: *U12 becomes *U, and a numbered paper space is cut back
            // to the plain paper space name. With a bar in third place six characters stay, so
            // *U|ABC12 becomes *U|ABC.
            std::size_t keep = letter == u'P'                           ? std::u16string_view(kodbPaperSpaceName).size()
                               : stored.size() > 2 && stored[2] == u'|' ? 6
                                                                        : 2;
            if (stored.size() > keep) {
                // The shown name is dropped together with the longer stored name it went with.
                mDisplayName.clear();
                assignName(stored.substr(0, keep).c_str());
            }
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (isDependent())
        return Tarn::eXRefDependent;
    // Tested here as well as in the implementation, because the base class would otherwise already
    // have written its groups for a block that old files leave out.
    if (versionOf(filer) < KoDb::kZsf2000 && isNumberedPaperSpace(blockImp()->displayName()))
        return Tarn::eOk;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return blockImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbBlockTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    if (filer->filerType() == KoDb::kFileFiler)
        blockImp()->setMarkersPending();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    // Without the subclass marker the fields are not read at all, so a missing name is not
    // reported from here.
    if (!filer->atSubclassData(u"KoDbBlockTableRecord"))
        return filer->filerStatus();
    return blockImp()->ztxInFields(filer);
}
