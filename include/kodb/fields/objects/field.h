#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEntity;
class KoDbText;
class KoString;

class KoDbZsfFiler;
class KoDbZtxFiler;
class KoFdFieldValue;
class KoValue;
struct KoHyperlink;

/// A computed value shown in text: a field code, the id of the evaluator that computes it, the last value with
/// its format, the text that value formats to, and the child fields that its code embeds. The field computes
/// nothing itself: the field engine finds the evaluator of its id.
///
/// Child fields are owned by the field: in a database by id (the field is their owner), outside one by pointer.
/// Every setter needs the field open for write.
class KODB_API KoDbField : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbField);

public:
    /// The bits of state(): how far the field has come since its code was last set.
    enum State : std::int32_t {
        kInitialized = 0x1,
        kCompiled = 0x2,
        kModified = 0x4, ///< the code changed since the last evaluation
        kEvaluated = 0x8,
        kHasValue = 0x10,
        kHasCache = 0x20, ///< the evaluated text is cached
    };

    /// Outcomes of an evaluation that the library sets; evaluators set any other through their result.
    enum EvalStatus : std::int32_t {
        kNotYetEvaluated = 1,
        kSuccess = 2,
        kEvaluatorNotFound = 4,
        kNoEvaluatorId = 16,
        kGraphError = 64,
    };

    /// Contexts of an evaluation, which are also the bits of the evaluation option that allow them.
    enum EvalOption : std::int32_t {
        kOpen = 1,
        kSave = 2,
        kPlot = 4,
        kEtransmit = 8,
        kRegen = 16,
        kDemand = 32,
        kPreview = 64, ///< always allowed
        kPlotPreview = 128,
        kAutomatic = 63, ///< the evaluation option of a new field
    };

    /// The bits of the filing option.
    enum FilingOption : std::int32_t {
        kSkipFilingResult = 0x1, ///< the value is not filed
    };

    /// Options of the code reader (getFieldCode) and of the code setter (setFieldCode).
    enum FieldCodeFlag : std::int32_t {
        kFieldCode = 0x1,         ///< read: object references stay field codes
        kEvaluatedText = 0x2,     ///< read: the evaluated text instead of the code
        kEvaluatedChildren = 0x4, ///< read: child fields give their evaluated text
        kObjectReference = 0x8,   ///< read: the reference form of the field
        kAddMarkers = 0x10,       ///< read: the result between the field markers
        kEscapeBackslash = 0x20,  ///< read: backslashes of evaluated text doubled; set: match with them doubled
        kStripOptions = 0x40,     ///< read: only the rest of the code
        kPreserveFields = 0x80,   ///< set: children whose evaluated text stands in the new code stay
        kTextField = 0x100,       ///< set: the field becomes a text field
        kPreserveOptions = 0x200, ///< set: rebuild the code from the evaluator id, format and hyperlink
        kDetachChildren = 0x400,  ///< set: children that the code no longer references are not erased
        kRawCode = 0x800,         ///< read: the stored code, also of a field that is not a text field
        kForExpression = 0x1000,  ///< read: the value as an operand of an expression
    };

    KoDbField();
    /// A field with that code, a text field when `textField` is true.
    KoDbField(const char16_t* code, bool textField);
    ~KoDbField() override;

    /// Sets the code: its embedded fields become child fields, an evaluator id and format written in it become
    /// the field's. eOk; eExcessiveItemCount, changing nothing, for a code whose fields nest more than
    /// kMaxFieldNesting deep, since every level becomes a field of its own.
    static constexpr int kMaxFieldNesting = 256;
    Tarn::ErrorStatus setFieldCode(const char16_t* code, std::int32_t flags = 0,
                                   KoArray<KoDbField*>* children = nullptr);
    /// The code as the flags ask; the text stays valid until the next call. With `children`, the children that
    /// the code references are opened in `mode` and appended.
    const char16_t* getFieldCode(std::int32_t flags = 0, KoArray<KoDbField*>* children = nullptr,
                                 KoDb::OpenMode mode = KoDb::kForRead);
    /// The same as a new text that the caller frees with koutDelBuffer. eOk.
    Tarn::ErrorStatus getFieldCode(char16_t*& code, std::int32_t flags = 0, KoArray<KoDbField*>* children = nullptr,
                                   KoDb::OpenMode mode = KoDb::kForRead);

    /// The id of the evaluator, null when none; interned, so equal ids are one text.
    const char16_t* evaluatorId() const;
    /// eInvalidInput for null.
    Tarn::ErrorStatus setEvaluatorId(const char16_t* evaluatorId);
    /// Whether the text evaluator evaluates the field (the id compared without case).
    bool isTextField() const;

    /// The EvalOption bits of the contexts in which the field may be evaluated; set as given, always eOk.
    std::int32_t evaluationOption() const;
    Tarn::ErrorStatus setEvaluationOption(std::int32_t option);
    /// The FilingOption bits; set as given, always eOk.
    std::int32_t filingOption() const;
    Tarn::ErrorStatus setFilingOption(std::int32_t option);
    /// The State bits.
    std::int32_t state() const;
    /// The status of the last evaluation; its error code, and a new copy of its message (koutDelBuffer), when asked.
    std::int32_t evaluationStatus(std::int32_t* errorCode = nullptr, char16_t** errorMessage = nullptr) const;
    /// The result of an evaluation, as an evaluator's result hands it over: the status with its code and message.
    Tarn::ErrorStatus setEvaluationStatus(std::int32_t status, std::int32_t errorCode = 0,
                                          const char16_t* errorMessage = nullptr);

    /// The format of the value; the text stays the field's.
    const char16_t* getFormat() const;
    /// The format as a new text that the caller frees with koutDelBuffer. eOk.
    Tarn::ErrorStatus getFormat(char16_t*& format) const;
    Tarn::ErrorStatus setFormat(const char16_t* format);
    /// A copy of the value; a text field gives its evaluated text as a string.
    Tarn::ErrorStatus getValue(KoValue& value) const;
    /// The new value, as an evaluator's result hands it over; null empties it. A value without format of its own
    /// keeps the field's format.
    Tarn::ErrorStatus setValue(const KoValue* value);
    /// The evaluated text ("----" for a field without value); it stays valid until the next change.
    const char16_t* getValue();
    /// The evaluated text as a new text that the caller frees with koutDelBuffer. eOk.
    Tarn::ErrorStatus getValue(char16_t*& text);
    /// The value's data type; a string for a text field.
    std::uint32_t dataType() const;

    /// How many child fields the code holds.
    std::int32_t childCount() const;
    /// A child held in memory is handed out as it is, any other opened by id in `mode` (the caller closes it).
    /// eInvalidInput for an index outside the children.
    Tarn::ErrorStatus getChild(std::int32_t index, KoDbField*& child, KoDb::OpenMode mode);

    /// Named values of evaluators and owners. setData with a null value removes the entry (eKeyNotFound when there
    /// was none); with `recursive` the same is done on every child. Keys are compared exactly.
    Tarn::ErrorStatus getData(const char16_t* key, KoValue* value) const;
    Tarn::ErrorStatus setData(const char16_t* key, const KoValue* value, bool recursive = false);

    /// Whether the field carries a hyperlink, as getHyperlink would find it.
    bool hasHyperlink() const;
    /// New copies that the caller frees with koutDelBuffer. eKeyNotFound without a hyperlink.
    Tarn::ErrorStatus getHyperlink(char16_t*& name, char16_t*& description, char16_t*& subLocation,
                                   std::int32_t* flags = nullptr) const;
    /// All three texts empty removes the hyperlink.
    Tarn::ErrorStatus setHyperlink(const char16_t* name, const char16_t* description, const char16_t* subLocation,
                                   std::int32_t flags = 0);
    Tarn::ErrorStatus setHyperlink(const KoHyperlink& hyperlink);
    Tarn::ErrorStatus removeHyperlink();

    /// Makes this field, which is in no database yet, the field of an object under a key. eAlreadyInDb,
    /// eInvalidInput (null object), eNotInDatabase (object in none), eNotOpenForWrite, or the object's refusal.
    Tarn::ErrorStatus setInObject(KoDbObject* object, const char16_t* key);
    /// Turns the field into a text field whose only child is a copy of what it was. eOk for a text field.
    Tarn::ErrorStatus convertToTextField();

    /// Adds a field that is in no database, and its children, to the database. eInvalidInput for null.
    Tarn::ErrorStatus postInDatabase(KoDbDatabase* database);

    /// Evaluates the field in a context: its children first, then the field through the evaluator of its id.
    /// The fields found and evaluated are counted when asked. eInvalidKey (status 16) without an evaluator id.
    Tarn::ErrorStatus evaluate(std::int32_t context, KoDbDatabase* database = nullptr, std::int32_t* found = nullptr,
                               std::int32_t* evaluated = nullptr);
    /// The field's own preparation before its evaluator computes it: each child first, then the evaluator's.
    Tarn::ErrorStatus initialize();
    Tarn::ErrorStatus compile(KoDbDatabase* database = nullptr);
    /// Whether the field may be evaluated in a context, by the engine's, its drawing's ("FIELDEVAL") and its own
    /// evaluation options.
    bool mayEvaluate(std::int32_t context) const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// The child fields held by id are erased and unerased with the field.
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// Makes `target` (open for write) a deep copy of `source` (open for read): code, evaluator, options, state,
/// status, value, evaluated text, hyperlink and data, with a new copy of every child. A target outside the
/// source's drawing learns the source's owner as "_OwnerObjectId". eInvalidInput for a null source or one not open
/// for read; eOk for the same field.
KODB_API Tarn::ErrorStatus kodbCopyField(const KoDbField* source, KoDbField* target);
/// Lets a target field outside any drawing know the owner of the source: the source's owner when it is in a
/// drawing, else the "_OwnerObjectId" the source knows, stored as the target's "_OwnerObjectId" unless it is null.
/// A target in a drawing has an owner of its own and is left alone. eInvalidInput for a null argument.
KODB_API Tarn::ErrorStatus kodbCopyOwnerId(const KoDbField* source, KoDbField* target);

/// Whether the field's code (read with options 0x11) is one field and no text besides, as an MText made for the
/// object (null: none) would hold it. When it is and `evaluatorId` is given, it receives the evaluator id of the
/// field's first child (null when there is none). False for a null field.
KODB_API bool kodbHasSingleFieldWithoutText(KoDbField* field, const KoDbObjectId* objectId = nullptr,
                                            const char16_t** evaluatorId = nullptr);

/// The text of a text or an MText (their string, its contents) with the code of its "TEXT" field, read with
/// options 0x11, in place of what the field shows; false, leaving `text` alone, for null and other entities.
KODB_API bool kodbGetTextWithFieldCodes(const KoDbEntity* entity, KoString& text);
/// The text's string in the same way, as a new copy that the caller frees with delete[]; null for null, and when
/// memory runs out (which is printed).
KODB_API char16_t* kodbTextStringWithFieldCodes(const KoDbText* text);
/// The field that an object keeps under "TEXT", opened in `mode` (one that the object holds outside a database is
/// handed out without opening). eInvalidInput for a null object, eNotApplicable when it has none, else the
/// status of the look-up.
KODB_API Tarn::ErrorStatus kodbGetTextField(const KoDbObject* object, KoDbField*& field,
                                            KoDb::OpenMode mode = KoDb::kForRead);
/// Stores the checksum of `text` (in the system's code page when `multibyte`) on the object's "TEXT" field as
/// "KOFD_FIELDTEXT_CHECKSUM". False when the object has no such field or it cannot be opened for write.
KODB_API bool kodbSetFieldTextChecksum(KoDbObject* object, const char16_t* text, bool multibyte = false);
