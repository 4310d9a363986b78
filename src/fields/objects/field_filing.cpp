#include "database/filers/exchange/shared_group_codes.h"
#include "fields/objects/field_imp.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_guards.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/foundation/basics/format_versions.h>

#include <string>
#include <vector>

// On file a field names its children and the objects of its code by index into two lists filed beside the code,
// so that the code survives the translation of ids when drawings are read, copied or inserted.

using namespace kodb::fields;

namespace {

using Text = std::u16string;

// The groups of the "KoDbField" subclass. The code and the cached text travel in pieces: every piece but the
// last under one code, the last under another.
enum Group : std::int16_t {
    kGroupEvaluatorId = 1,
    kGroupCodeLast = 2,
    kGroupCodePiece = 3,
    kGroupFormat = 4, // only by the versions that file it
    kGroupDataKey = 6,
    kGroupValueKey = 7, // the field's value follows
    kGroupCachedTextPiece = 9,
    kGroupChildCount = 90,
    kGroupEvaluationOption = 91,
    kGroupFilingOption = 92,
    kGroupDataCount = 93,
    kGroupState = 94,
    kGroupEvaluationStatus = 95,
    kGroupErrorCode = 96,
    kGroupObjectCount = 97,
    kGroupCachedTextLength = 98,
    kGroupErrorMessage = 300,
    kGroupCachedTextLast = 301,
    kGroupObject = 331,
    kGroupSelf = 340, // the field's own id, when a copy is written for another drawing
    kGroupChild = 360,
};

constexpr const char16_t* kOwnerObjectId = u"_OwnerObjectId";
constexpr const char16_t* kOwnerTablePtr = u"_OwnerTablePtr";
constexpr const char16_t* kFieldValueKey = u"KOFD_FIELD_VALUE";
constexpr std::size_t kPiece = 250;

/// Data entries that hold in-memory ids and addresses stay out of files and are dropped when read from one.
bool inMemoryOnly(const Text& key)
{
    return key == kOwnerObjectId || key == kOwnerTablePtr;
}

Text reference(const char16_t* option, std::int64_t n)
{
    return u"%<\\" + Text(option) + u" " + decimalText(n) + u">%";
}

/// Rewrites the references of a code, each through `rewrite`, which answers whether it replaced one.
template <class Rewrite>
Text rewriteReferences(Text code, Rewrite rewrite)
{
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t from = 0; kodbFindField(code.c_str(), from, begin, end);) {
        const std::size_t b = static_cast<std::size_t>(begin);
        const std::size_t length = static_cast<std::size_t>(end - begin + 1);
        KoFdParsedFieldCode parsed;
        Text replacement;
        if (kodbParseFieldCode(code.substr(b, length).c_str(), parsed) && parsed.isReference &&
            rewrite(parsed, replacement)) {
            code.replace(b, length, replacement);
            from = begin + static_cast<std::int32_t>(replacement.size());
        } else {
            from = end + 1;
        }
    }
    return code;
}

/// The code in index form, with the ids of the children that have one and of the objects it names.
Text indexForm(const KoDbImpField& imp, std::vector<KoDbObjectId>& childIds, std::vector<KoDbObjectId>& objectIds)
{
    for (const KoDbFieldChild& child : imp.children)
        if (!child.id.isNull())
            childIds.push_back(child.id);
    return rewriteReferences(imp.code, [&](const KoFdParsedFieldCode& parsed, Text& out) {
        if (parsed.referenceKind == KoFdImp::kFieldId) {
            for (std::size_t i = 0; i < childIds.size(); ++i) {
                if (static_cast<std::int64_t>(childIds[i].asValue()) == parsed.referenceValue) {
                    out = reference(u"_FldIdx", static_cast<std::int64_t>(i));
                    return true;
                }
            }
            return false;
        }
        if (parsed.referenceKind == KoFdImp::kObjectId) {
            out = reference(u"_ObjIdx", static_cast<std::int64_t>(objectIds.size()));
            objectIds.push_back(KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(parsed.referenceValue)));
            return true;
        }
        return false;
    });
}

/// The code with its indexes turned back into the ids read; an index outside the lists stays.
Text idForm(const Text& code, const std::vector<KoDbFieldChild>& children, const std::vector<KoDbObjectId>& objectIds)
{
    return rewriteReferences(code, [&](const KoFdParsedFieldCode& parsed, Text& out) {
        const std::int64_t n = parsed.referenceValue;
        if (parsed.referenceKind == KoFdImp::kFieldIndex && n < static_cast<std::int64_t>(children.size())) {
            out = reference(u"_FldId", static_cast<std::int64_t>(children[static_cast<std::size_t>(n)].id.asValue()));
            return true;
        }
        if (parsed.referenceKind == KoFdImp::kObjectIndex && n < static_cast<std::int64_t>(objectIds.size())) {
            out = reference(u"_ObjId", static_cast<std::int64_t>(objectIds[static_cast<std::size_t>(n)].asValue()));
            return true;
        }
        return false;
    });
}

bool writesFormat(KoDb::KoDbZsfVersion version)
{
    return version <= KoDb::kZsf2007;
}

} // namespace

Tarn::ErrorStatus KoDbField::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    const KoDbImpField& imp = *impOf(this);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    if (filer->filerType() == KoDb::kWblockCloneFiler)
        (void)filer->writeHardPointerId(objectId());
    std::vector<KoDbObjectId> childIds;
    std::vector<KoDbObjectId> objectIds;
    const Text code = indexForm(imp, childIds, objectIds);
    (void)filer->writeString(imp.evaluatorId ? imp.evaluatorId : u"");
    (void)filer->writeString(code.c_str());
    (void)filer->writeInt32(static_cast<std::int32_t>(childIds.size()));
    for (const KoDbObjectId& id : childIds)
        (void)filer->writeHardOwnershipId(id);
    (void)filer->writeInt32(static_cast<std::int32_t>(objectIds.size()));
    for (const KoDbObjectId& id : objectIds)
        (void)filer->writeSoftPointerId(id);
    if (writesFormat(version))
        (void)filer->writeString(imp.value.getFormat() ? imp.value.getFormat() : u"");
    (void)filer->writeInt32(imp.evaluationOption);
    (void)filer->writeInt32(imp.filingOption);
    (void)filer->writeInt32(imp.state);
    (void)filer->writeInt32(imp.evaluationStatus);
    (void)filer->writeInt32(imp.errorCode);
    (void)filer->writeString(imp.errorMessage.c_str());
    const bool text = isTextField();
    if (text || (imp.filingOption & kSkipFilingResult))
        status = KoValue().zsfOutFields(filer);
    else
        status = imp.value.zsfOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->writeString(text ? u"" : imp.cachedText.c_str());
    (void)filer->writeInt32(text ? 0 : imp.cachedTextLength);
    const bool toFile = filer->filerType() == KoDb::kFileFiler;
    std::int32_t count = 0;
    for (const auto& [key, value] : imp.data)
        if (!(toFile && inMemoryOnly(key)))
            ++count;
    (void)filer->writeInt32(count);
    for (const auto& [key, value] : imp.data) {
        if (toFile && inMemoryOnly(key))
            continue;
        (void)filer->writeString(key.c_str());
        if ((status = value->zsfOutFields(filer)) != Tarn::eOk)
            return filer->filerStatus();
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbField::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    KoDbImpField& imp = *impOf(this);
    if (filer->filerType() == KoDb::kWblockCloneFiler) {
        KoDbHardPointerId own;
        (void)filer->readHardPointerId(&own);
    }
    KoString evaluator;
    KoString code;
    if ((status = filer->readString(evaluator)) != Tarn::eOk || (status = filer->readString(code)) != Tarn::eOk)
        return filer->filerStatus();
    // Counts come from the file: each id is read in turn, so a count beyond the record fails on its reads.
    std::int32_t count = 0;
    if ((status = filer->readInt32(&count)) != Tarn::eOk || count < 0)
        return status != Tarn::eOk ? status : Tarn::eInvalidInput;
    std::vector<KoDbFieldChild> children;
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbHardOwnershipId id;
        if ((status = filer->readHardOwnershipId(&id)) != Tarn::eOk)
            return filer->filerStatus();
        children.push_back({id, nullptr});
    }
    if ((status = filer->readInt32(&count)) != Tarn::eOk || count < 0)
        return status != Tarn::eOk ? status : Tarn::eInvalidInput;
    std::vector<KoDbObjectId> objectIds;
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbSoftPointerId id;
        if ((status = filer->readSoftPointerId(&id)) != Tarn::eOk)
            return filer->filerStatus();
        objectIds.push_back(id);
    }
    KoString format;
    if (writesFormat(version) && (status = filer->readString(format)) != Tarn::eOk)
        return filer->filerStatus();
    std::int32_t numbers[5] = {};
    for (std::int32_t& n : numbers)
        if ((status = filer->readInt32(&n)) != Tarn::eOk)
            return filer->filerStatus();
    KoString message;
    if ((status = filer->readString(message)) != Tarn::eOk)
        return filer->filerStatus();
    KoValue value;
    if ((status = value.zsfInFields(filer)) != Tarn::eOk)
        return filer->filerStatus();
    KoString cached;
    std::int32_t cachedLength = 0;
    if ((status = filer->readString(cached)) != Tarn::eOk || (status = filer->readInt32(&cachedLength)) != Tarn::eOk)
        return filer->filerStatus();
    if ((status = filer->readInt32(&count)) != Tarn::eOk || count < 0)
        return status != Tarn::eOk ? status : Tarn::eInvalidInput;
    const bool fromFile = filer->filerType() == KoDb::kFileFiler;
    std::map<Text, std::unique_ptr<KoValue>> data;
    for (std::int32_t i = 0; i < count; ++i) {
        KoString key;
        auto entry = std::make_unique<KoValue>();
        if ((status = filer->readString(key)) != Tarn::eOk || (status = entry->zsfInFields(filer)) != Tarn::eOk)
            return filer->filerStatus();
        if (!(fromFile && inMemoryOnly(key.kwszPtr())))
            data[key.kwszPtr()] = std::move(entry);
    }

    // All read: the field takes it over.
    imp.releaseChildren();
    imp.children = std::move(children);
    imp.evaluatorId = evaluator.isEmpty() ? nullptr : internName(evaluator.kwszPtr());
    imp.code = idForm(code.kwszPtr(), imp.children, objectIds);
    imp.returnedCode.clear();
    imp.evaluationOption = numbers[0];
    imp.filingOption = numbers[1];
    imp.state = numbers[2];
    imp.evaluationStatus = numbers[3];
    imp.errorCode = numbers[4];
    imp.errorMessage = message.kwszPtr();
    imp.value = value;
    if (writesFormat(version) && !format.isEmpty())
        (void)imp.value.setFormat(format.kwszPtr());
    imp.cachedText = cached.kwszPtr();
    imp.cachedTextLength = cachedLength;
    imp.data = std::move(data);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbField::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    const KoDbImpField& imp = *impOf(this);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbField");
    if (filer->filerType() == KoDb::kWblockCloneFiler)
        (void)filer->writeObjectId(kGroupSelf, objectId());
    std::vector<KoDbObjectId> childIds;
    std::vector<KoDbObjectId> objectIds;
    const Text code = indexForm(imp, childIds, objectIds);
    (void)filer->writeString(kGroupEvaluatorId, imp.evaluatorId ? imp.evaluatorId : u"");
    auto writePieces = [&](const Text& text, std::int16_t more, std::int16_t last) {
        std::size_t at = 0;
        while (text.size() - at > kPiece) {
            (void)filer->writeString(more, text.substr(at, kPiece).c_str());
            at += kPiece;
        }
        (void)filer->writeString(last, text.substr(at).c_str());
    };
    writePieces(code, kGroupCodePiece, kGroupCodeLast);
    (void)filer->writeInt32(kGroupChildCount, static_cast<std::int32_t>(childIds.size()));
    for (const KoDbObjectId& id : childIds)
        (void)filer->writeObjectId(kGroupChild, id);
    (void)filer->writeInt32(kGroupObjectCount, static_cast<std::int32_t>(objectIds.size()));
    for (const KoDbObjectId& id : objectIds)
        (void)filer->writeObjectId(kGroupObject, id);
    if (writesFormat(version))
        (void)filer->writeString(kGroupFormat, imp.value.getFormat() ? imp.value.getFormat() : u"");
    (void)filer->writeInt32(kGroupEvaluationOption, imp.evaluationOption);
    (void)filer->writeInt32(kGroupFilingOption, imp.filingOption);
    (void)filer->writeInt32(kGroupState, imp.state);
    (void)filer->writeInt32(kGroupEvaluationStatus, imp.evaluationStatus);
    (void)filer->writeInt32(kGroupErrorCode, imp.errorCode);
    (void)filer->writeString(kGroupErrorMessage, imp.errorMessage.c_str());
    // Exchange files keep no in-memory ids or addresses.
    const bool toFile = filer->filerType() == KoDb::kFileFiler;
    std::int32_t count = 0;
    for (const auto& [key, value] : imp.data)
        if (!(toFile && inMemoryOnly(key)))
            ++count;
    (void)filer->writeInt32(kGroupDataCount, count);
    for (const auto& [key, value] : imp.data) {
        if (toFile && inMemoryOnly(key))
            continue;
        (void)filer->writeString(kGroupDataKey, key.c_str());
        if ((status = value->ztxOutFields(filer)) != Tarn::eOk)
            return filer->filerStatus();
    }
    (void)filer->writeString(kGroupValueKey, kFieldValueKey);
    const bool text = isTextField();
    status = (text || (imp.filingOption & kSkipFilingResult)) ? KoValue().ztxOutFields(filer)
                                                              : imp.value.ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    writePieces(text ? Text() : imp.cachedText, kGroupCachedTextPiece, kGroupCachedTextLast);
    (void)filer->writeInt32(kGroupCachedTextLength, text ? 0 : imp.cachedTextLength);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbField::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbField"))
        return filer->filerStatus();
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    KoDbImpField& imp = *impOf(this);
    imp.releaseChildren();
    imp.evaluatorId = nullptr;
    imp.code.clear();
    imp.cachedText.clear();
    imp.data.clear();
    std::vector<KoDbObjectId> objectIds;
    Text format;
    const bool fromFile = filer->filerType() == KoDb::kFileFiler;
    resbuf item{};
    bool stop = false;
    while (!stop && filer->readResBuf(&item) == Tarn::eOk) {
        const std::int16_t code = item.restype;
        const char16_t* text = item.resval.rstring ? item.resval.rstring : u"";
        const KoDbObjectId id(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
        switch (code) {
        case kGroupEvaluatorId: imp.evaluatorId = *text ? internName(text) : nullptr; break;
        case kGroupCodeLast:
        case kGroupCodePiece: imp.code += text; break;
        case kGroupFormat:
            if (writesFormat(version))
                format = text;
            break;
        case kGroupDataKey: {
            const Text key = text;
            auto entry = std::make_unique<KoValue>();
            if (entry->ztxInFields(filer) != Tarn::eOk) {
                stop = true;
                break;
            }
            if (!(fromFile && inMemoryOnly(key)))
                imp.data[key] = std::move(entry);
            break;
        }
        case kGroupValueKey: stop = imp.value.ztxInFields(filer) != Tarn::eOk; break;
        case kGroupCachedTextPiece:
        case kGroupCachedTextLast: imp.cachedText += text; break;
        case kGroupEvaluationOption: imp.evaluationOption = item.resval.rlong; break;
        case kGroupFilingOption: imp.filingOption = item.resval.rlong; break;
        case kGroupState: imp.state = item.resval.rlong; break;
        case kGroupEvaluationStatus: imp.evaluationStatus = item.resval.rlong; break;
        case kGroupErrorCode: imp.errorCode = item.resval.rlong; break;
        case kGroupCachedTextLength: imp.cachedTextLength = item.resval.rlong; break;
        case kGroupErrorMessage: imp.errorMessage = text; break;
        case kGroupObject: objectIds.push_back(id); break;
        case kGroupChild: imp.children.push_back({id, nullptr}); break;
        default: break;
        }
    }
    if (!format.empty())
        (void)imp.value.setFormat(format.c_str());
    imp.code = idForm(imp.code, imp.children, objectIds);
    imp.returnedCode.clear();
    return filer->filerStatus();
}
