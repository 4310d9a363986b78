#pragma once

#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "text/entities/text_imp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// The fields an attribute adds to its text. The setters here store without write enabling.
class KoDbImpAttribute : public KoDbImpText
{
public:
    /// What the object is with respect to multi-line text; files carry the numbers.
    enum MTextKind : std::int32_t {
        kSingleLine = 1,
        kMTextAttribute = 2,
        kSecondaryAttribute = 3,
        kMTextAttributeDefinition = 4,
        kSecondaryAttributeDefinition = 5,
    };
    enum Flag : std::uint8_t {
        kInvisible = 1,
        kConstant = 2,
        kVerifiable = 4,
        kPreset = 8,
        kKnownFlags = 15,
    };

    explicit KoDbImpAttribute(KoDbText* text) : KoDbImpText(text) {}
    ~KoDbImpAttribute() override;

    /// Absent for no tag.
    std::optional<std::u16string> tag;
    std::uint16_t fieldLength = 0;
    std::uint8_t flags = 0;
    bool lockPosition = false;
    std::int32_t kind = kSingleLine;
    /// The multi-line value, in no database.
    std::unique_ptr<KoDbMText> mtext;
    bool reallyLocked = false;
    /// The marker handed to the draw traits; the owning reference numbers its attributes before drawing them.
    std::int32_t selectionMarker = 0;
    /// The plain text of a multi-line value, rebuilt whenever it is asked for.
    mutable std::u16string plainText;

    void storeTag(const char16_t* text);
    void storeFlag(Flag flag, bool set);
    bool hasFlag(Flag flag) const { return (flags & flag) != 0; }
    bool lockPositionInBlock() const { return lockPosition || reallyLocked; }
    virtual bool isDefinition() const { return false; }
    /// Kind 2 for an attribute, 4 for a definition.
    bool isMultiline() const;
    /// Drops the multi-line value: the object is single-line.
    void dropMText();
    /// A copy of the text, or null for null.
    static std::unique_ptr<KoDbMText> copyOf(const KoDbMText* mtext);
    /// The single-line text becomes the plain text of the multi-line value.
    void mtextToPlainText();
    /// The MText takes the object's properties, normal, height, style, rotation and location.
    /// With `forDrawing` the object itself is not changed: a new justification is set on the MText at the
    /// alignment point.
    /// While the object shows one annotation scale and its MText another, nothing is done; else the object's data
    /// of the scale keep a copy of the MText's afterwards (not for drawing).
    void alignMText(bool forDrawing = false);

    /// Whether the database of the drawing draws this attribute, by its ATTMODE (a drawing-less context draws
    /// the visible ones).
    bool isShownBy(const KoDbDatabase* drawing) const;

private:
    void alignMTextFields(bool forDrawing);

public:
    std::int16_t tcode() const override;
    /// The attribute's name in lists, in the host's language; a definition has its own.
    const char16_t* entityTypeName() const override;
    bool hasSecondExchangeSubclass() const override { return false; }
    bool makesAttributeData() const override { return true; }
    const KoDbMText* multilineValue() const override { return isMultiline() ? mtext.get() : nullptr; }
    KoDbMText* scaledMultilineValue() override { return isMultiline() ? mtext.get() : nullptr; }
    /// The string becomes the MText's contents and its plain text the single-line text; eInvalidContext when the
    /// MText is missing.
    bool storesMultilineString(const std::u16string& string, Tarn::ErrorStatus& status) override;
    void placed() override;
    /// The MText shows highlighted while its owner does: every scale of it draws.
    void highlightChanged() override;
    /// The MText follows the single-line fields; the object's own "TEXT" field follows the MText's, unless the
    /// object is erased or its extended data changed while it was open.
    void closingChanged() override;
    bool gripsLocked() const override { return !isDefinition() && (lockPositionInBlock() || hasFlag(kConstant)); }

    // Filing of the attribute's fields, after the text's
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    /// Files before format 26 carry the lock in the extended data of "KoDbAttr": written before a save to them,
    /// taken back (and removed) after a read of them.
    void storeLegacyLock();
    void takeLegacyLock();

    virtual const std::u16string* promptText() const { return nullptr; }
    virtual void storePrompt(const char16_t*) {}
};

class KoDbImpAttributeDefinition : public KoDbImpAttribute
{
public:
    explicit KoDbImpAttributeDefinition(KoDbText* text) : KoDbImpAttribute(text) {}
    std::optional<std::u16string> prompt;

    bool isDefinition() const override { return true; }
    const std::u16string* promptText() const override { return prompt ? &*prompt : nullptr; }
    void storePrompt(const char16_t* text) override;
    /// In a space or in no block the tag is what shows and is measured.
    bool showsTag() const;
    std::u16string alignedText() const override;
};

namespace kodb::attributes {

/// The MText contents with a leading width code for a width factor other than 1 (four decimals), replacing one that
/// is there; for a width factor of 1 without one.
std::u16string withWidthCode(const std::u16string& contents, double widthFactor);
/// A new copy of a string for the caller to free with delete[]; null for none. Fatal when out of memory.
char16_t* copyString(const std::optional<std::u16string>& text);
/// The implementation of an attribute or a definition; null for any other object.
KoDbImpAttribute* implementationOf(KoDbObject* object);
/// Defined with the fields: the attribute takes the definition's value, its "TEXT" field as a copy of its own
/// without the mark of a definition's field, the definition's field brought up to date first. eInvalidInput
/// without a definition; else the status of the copy or of storing it.
Tarn::ErrorStatus copyValue(KoDbAttribute& attribute, const KoDbAttributeDefinition* definition);
/// A field copied from another object follows the drawing it now serves: it is translated there, and evaluated on
/// demand unless it and all its children evaluated successfully. The object, write-open in a drawing, is read-open
/// meanwhile. eOk without a drawing, eInvalidInput for no field; else the evaluation's status.
Tarn::ErrorStatus refreshCopiedField(KoDbObject& object, KoDbField* field, KoDbDatabase* database);

// The fields of a multi-line object, defined with the fields. The MText's "TEXT" field gives its contents; the
// object keeps a copy under "TEXT" so that the field services that look at the object find it.

/// The object's field of that name becomes the MText's "TEXT" field (a copy; in a database it and its children name
/// the object as "_OwnerObjectId", and it is translated there and evaluated on demand), the MText's contents its
/// text. Unless forced, an MText field of the same code (case aside) stays. eInvalidInput for a single-line object,
/// one without MText or a null name; eOk, doing nothing, for an object without that field.
Tarn::ErrorStatus copyFieldToMText(KoDbImpAttribute& attribute, const char16_t* name, bool force);
/// The object's "TEXT" field becomes a copy of the MText's (an attribute's without the mark of a definition's
/// field), or goes when the MText has none. eInvalidInput for a single-line object or one without MText.
Tarn::ErrorStatus copyFieldFromMText(KoDbImpAttribute& attribute);
/// A copy of the "TEXT" field of an object (an MText, or the multi-line object itself) becomes that of an MText (a
/// copy handed out, say). When the owner given is in a drawing, the copy and its children name it as
/// "_OwnerObjectId", and the copy is translated there and evaluated on demand.
void copyMTextField(const KoDbObject& from, KoDbMText& to, const KoDbObject& owner);
/// While the object is stored decomposed, its "TEXT" field waits as "MATT_ATTR_FIELDS", never evaluated.
void keepFieldForFile(KoDbImpAttribute& attribute);
/// After the object was put back together: "MATT_ATTR_FIELDS" is its "TEXT" field again, evaluated as new ones
/// are; with `dropOnly` it only goes.
void restoreKeptField(KoDbImpAttribute& attribute, bool dropOnly);
/// Stores a multi-line object as single-line ones, one a line, and the record that puts it back together.
/// eInvalidInput for a single-line object or one without MText or tag, eNoDatabase outside a database.
Tarn::ErrorStatus decomposeForOlderFormat(KoDbImpAttribute& attribute);
/// Puts a decomposed object back together from its record; eOk without one.
Tarn::ErrorStatus recomposeMTextAttribute(KoDbImpAttribute& attribute);
/// The extended data that keep the position lock for files before format 26 ("KoDbAttr", 1070 0, 1070 locked), in a
/// new chain the caller frees; the application is registered in the drawing first when it lacks it. The status of
/// that registration (the chain is made all the same); eNullObjectPointer without `chain`.
Tarn::ErrorStatus buildLockPositionXData(KoDbDatabase* database, bool locked, resbuf** chain);
// The scales of a multi-line object's MText follow the object's.

/// Every data of the object's scales (its default while it has none) gets a copy of the MText's data there,
/// placed as the object is at that scale; with `refresh` those that have one get it anew.
void createMTextScaleData(KoDbImpAttribute& attribute, bool refresh);
/// The MText gets each scale of the object that it lacks, from the copy that the object's data of that scale hold;
/// with `copyData` the copies of the scales it has take its data. The object's default scale becomes the MText's,
/// and scales the object lacks leave the MText.
void syncMTextScales(KoDbImpAttribute& attribute, bool copyData);
/// The MText becomes annotative, or not, as the object is, with its scales, and takes its paper orientation.
void syncMTextAnnotation(KoDbImpAttribute& attribute, bool copyData);
/// Erases the record of a decomposed multi-line object ("TARN_MLATT" of its extension dictionary), when it has one.
void eraseMlattEntry(const KoDbObject& object);

} // namespace kodb::attributes
