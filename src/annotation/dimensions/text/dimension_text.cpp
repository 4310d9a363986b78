// The user text of a dimension and the field that may hold it, and the checksum with which a file remembers the text
// that the field showed.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/text_conversion.h>

#include "annotation/dimensions/dimension_imp.h"
#include "text/editor/character_conversions.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr char16_t kTextField[] = u"TEXT";
constexpr char16_t kChecksumKey[] = u"KOFD_FIELDTEXT_CHECKSUM";

std::u16string evaluatedText(KoDbField& field)
{
    const char16_t* text = field.getFieldCode(KoDbField::kEvaluatedText);
    return text ? std::u16string(text) : std::u16string();
}

// The "TEXT" field opened in the mode asked; null when the dimension has none or it cannot be opened.
KoDbField* textField(const KoDbDimension& dimension, KoDb::OpenMode mode)
{
    if (!dimension.hasFields())
        return nullptr;
    KoDbField* field = nullptr;
    return dimension.getField(kTextField, field, mode) == Tarn::eOk ? field : nullptr;
}

void closeField(KoDbField* field)
{
    if (field && !field->objectId().isNull())
        (void)field->close();
}

bool kodbHasFieldCodePrefix(std::u16string_view text)
{
    const std::size_t open = text.find(u"%<");
    return open != std::u16string_view::npos && text.find(u">%", open + 2) != std::u16string_view::npos;
}

std::u16string withoutEscapes(const char16_t* text)
{
    std::u16string plain(text);
    if (plain.empty())
        return plain;
    (void)convertFromMIFCIF(plain.data());
    plain.resize(std::char_traits<char16_t>::length(plain.c_str()));
    return plain;
}

// Equal when identical or when they differ only in the last digits their sums can hold.
bool sameChecksum(double a, double b)
{
    return a == b || std::fabs((a + b) / (a - b)) > 2e10;
}

} // namespace

const std::u16string& KoDbImpDimension::cachedDimensionText() const
{
    if (!dimensionText.empty())
        return dimensionText;
    if (auto* dimension = KoDbDimension::cast(publicObject()))
        if (KoDbField* field = textField(*dimension, KoDb::kForRead)) {
            dimensionText = evaluatedText(*field);
            closeField(field);
        }
    return dimensionText;
}

std::u16string KoDbImpDimension::freshDimensionText()
{
    if (auto* dimension = KoDbDimension::cast(publicObject()))
        if (KoDbField* field = textField(*dimension, KoDb::kForRead)) {
            dimensionText = evaluatedText(*field);
            closeField(field);
        }
    return dimensionText;
}

std::u16string KoDbDimension::dimensionText() const
{
    return dimensionImp()->freshDimensionText();
}

Tarn::ErrorStatus KoDbDimension::setDimensionText(const char16_t* text)
{
    assertWriteEnabled();
    KoDbImpDimension& d = *dimensionImp();
    d.markContextsForRecompute(true);
    if (!text) {
        d.dimensionText.clear();
        if (hasFields())
            (void)removeField(kTextField);
        return Tarn::eOk;
    }
    d.dimensionText = withoutEscapes(text);
    if (!database())
        return Tarn::eOk;
    if (KoDbField* field = textField(*this, KoDb::kForWrite)) {
        const Tarn::ErrorStatus status = field->setFieldCode(text, KoDbField::kPreserveFields | KoDbField::kTextField);
        if (status == Tarn::eOk)
            d.dimensionText = evaluatedText(*field);
        // A code without fields only repeats its text.
        const bool childless = status == Tarn::eOk && field->childCount() == 0;
        closeField(field);
        if (childless)
            (void)removeField(kTextField);
        return status;
    }
    if (!kodbHasFieldCodePrefix(text))
        return Tarn::eOk;
    auto* field = new KoDbField;
    KoDbObjectId id;
    Tarn::ErrorStatus status = field->setFieldCode(text, KoDbField::kTextField);
    if (status == Tarn::eOk)
        status = setField(kTextField, field, id);
    if (status != Tarn::eOk) {
        delete field;
        return Tarn::eOk;
    }
    d.dimensionText = evaluatedText(*field);
    closeField(field);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimension::removeTextField()
{
    KoDbField* field = textField(*this, KoDb::kForWrite);
    if (!field)
        return Tarn::eNotApplicable;
    dimensionImp()->dimensionText = evaluatedText(*field);
    if (field->objectId().isNull())
        return removeField(kTextField);
    const Tarn::ErrorStatus status = field->erase();
    (void)field->close();
    return status;
}

// The checksum of the text filed, kept on the text's field, lets a later read tell whether a program that does not
// know fields changed the text.
void KoDbImpDimension::recordFieldChecksum(std::int32_t version, bool binaryFile) const
{
    auto* dimension = KoDbDimension::cast(publicObject());
    KoDbField* field = dimension ? textField(*dimension, KoDb::kForWrite) : nullptr;
    if (!field)
        return;
    const bool unicode = !KoDb::kodbIsOlderZsfVersion(version);
    const std::int32_t page = unicode || !binaryFile ? 0 : kodb::recordedCodePage(*dimension);
    const KoValue sum(kodb::fieldTextChecksum(dimensionText, unicode, page));
    (void)field->setData(kChecksumKey, &sum);
    closeField(field);
}

void KoDbImpDimension::checkFieldChecksum(std::int32_t version, std::int32_t codePage)
{
    auto* dimension = KoDbDimension::cast(publicObject());
    KoDbField* field = dimension ? textField(*dimension, KoDb::kForWrite) : nullptr;
    if (!field)
        return;
    KoValue stored;
    if (field->getData(kChecksumKey, &stored) != Tarn::eOk) {
        closeField(field);
        return;
    }
    (void)field->setData(kChecksumKey, nullptr);
    double sum = 0.0;
    (void)stored.get(sum);
    const bool unicode = !KoDb::kodbIsOlderZsfVersion(version);
    const double read = kodb::fieldTextChecksum(dimensionText, unicode, unicode ? 0 : codePage);
    bool childless = false;
    // Another program changed the text without knowing the field: the text read becomes the field's code, with
    // carriage-return line ends as every code made from a text.
    if (!sameChecksum(read, sum)) {
        std::u16string code = dimensionText;
        kodb::text::normalizeLineEnds(code);
        if (field->setFieldCode(code.c_str(), KoDbField::kPreserveFields) == Tarn::eOk)
            childless = field->childCount() == 0;
    }
    std::u16string evaluated;
    if (childless)
        evaluated = evaluatedText(*field);
    closeField(field);
    // The text is the field's only once the field is gone.
    if (childless && dimension->removeField(kTextField) == Tarn::eOk)
        dimensionText = std::move(evaluated);
}

Tarn::ErrorStatus KoDbImpDimension::dimensionPostRead(std::int32_t version, std::int32_t codePage)
{
    const bool older = KoDb::kodbIsOlderZsfVersion(version);
    checkFieldChecksum(version, older ? codePage : 0);
    // The flips taken over leave the scale's rebuild mark as the read left it.
    if (older)
        if (KoDbDimensionObjectContextData* data = defaultData()) {
            const bool waiting = data->recomputeDimBlock();
            takeOlderFlips(*data);
            (void)data->setRecomputeDimBlock(waiting);
        }
    return Tarn::eOk;
}

// The exchange reader does not hand its objects the file's code page: an older file's text counts in the system's.
Tarn::ErrorStatus KoDbImpDimension::ztxInFromVersion(std::int32_t version, std::int32_t maintenance)
{
    (void)dimensionPostRead(version, 0);
    // An exchange file brings the overrides after the fields, so the older variables are converted only now.
    if (version < KoDb::kZsf2000)
        convertOlderVariables();
    return KoDbImpEntity::ztxInFromVersion(version, maintenance);
}

void KoDbImpDimension::ztxInFieldChecksum(std::int32_t version)
{
    (void)dimensionPostRead(version, 0);
}
