#pragma once

#include <kodb/text/entities/text.h>

#include <cstdint>

class KoDbBlockReference;
class KoDbImpAttribute;
class KoDbImpAttributeDefinition;
class KoDbMText;
class KoGeMatrix3d;

/// A named slot of text in a block definition: the tag, the prompt a user sees when the block is inserted, the
/// default value (the text string) and its flags. In model space or paper space it shows its tag, inside a block
/// only when it is constant. Everything else it has of a single-line text.
///
/// The strings handed in are copied; "\U+" and "\M+" escapes in tag and prompt become the characters they stand
/// for. Every setter answers eOk.
class KODB_API KoDbAttributeDefinition : public KoDbText
{
    KORX_DECLARE_MEMBERS(KoDbAttributeDefinition);

public:
    KoDbAttributeDefinition();
    /// Sets the position, default value, tag, prompt and style in that order.
    KoDbAttributeDefinition(const KoGePoint3d& position, const char16_t* text, const char16_t* tag,
                            const char16_t* prompt, KoDbObjectId style = KoDbObjectId::kNull);
    ~KoDbAttributeDefinition() override;

    /// A new copy the caller frees with delete[]; null for no prompt.
    char16_t* prompt() const;
    /// Owned by the definition; null for no prompt.
    const char16_t* promptConst() const;
    Tarn::ErrorStatus setPrompt(const char16_t* prompt);
    /// A new copy the caller frees with delete[]; null for no tag.
    char16_t* tag() const;
    const char16_t* tagConst() const;
    Tarn::ErrorStatus setTag(const char16_t* tag);

    bool isInvisible() const;
    /// Any value but 0 sets the flag.
    Tarn::ErrorStatus setInvisible(int invisible);
    bool isConstant() const;
    Tarn::ErrorStatus setConstant(int constant);
    bool isVerifiable() const;
    Tarn::ErrorStatus setVerifiable(int verifiable);
    bool isPreset() const;
    Tarn::ErrorStatus setPreset(int preset);
    std::uint16_t fieldLength() const;
    Tarn::ErrorStatus setFieldLength(std::uint16_t length);
    /// Whether attributes made from the definition keep their place in the block.
    bool lockPositionInBlock() const;
    Tarn::ErrorStatus setLockPositionInBlock(bool locked);

    /// Whether the value is a multi-line text.
    bool isMTextAttributeDefinition() const;
    /// The multi-line value, owned by the definition and in no database; null for a single-line definition.
    const KoDbMText* getMTextAttributeDefinitionConst() const;
    /// A new copy of the multi-line value that the caller owns; null for a single-line definition.
    KoDbMText* getMTextAttributeDefinition() const;
    /// Takes the MText over as the value of a multi-line definition and brings it in line with the definition.
    /// eInvalidInput, taking nothing, for null or a single-line definition.
    Tarn::ErrorStatus setMTextAttributeDefinition(KoDbMText* mtext);
    /// Makes a single-line definition multi-line, its value becoming the contents of an MText in its place
    /// (eInvalidInput without a tag); a multi-line one single-line again, keeping the plain text, when the
    /// argument is false.
    Tarn::ErrorStatus convertIntoMTextAttributeDefinition(bool multiline = true);
    /// Brings the multi-line value in line with the definition's placement and properties; eInvalidContext for
    /// a single-line definition.
    Tarn::ErrorStatus updateMTextAttributeDefinition();

    /// In model space, in paper space and outside any block the definition is placed by its tag, which is what
    /// it shows there; inside a block by its value. eNoDatabase without a database of its own or given.
    Tarn::ErrorStatus adjustAlignment(const KoDbDatabase* database = nullptr);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// A multi-line definition moves its MText with it.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// A multi-line definition lists its MText's values; then the default value, prompt, tag and flags.
    void list() const override;
    /// A multi-line object comes apart into single-line ones of its class, one a laid-out line of its MText (new,
    /// the caller's), tagged with its tag and "_001", "_002" and on, with its properties, flags and lock.
    /// eNotApplicable for a single-line object.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// Flags bits 4 to 7 are cleared.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// eMissingZtxField when 3, 2 or 70 is missing, eInvalidZtxCode for a group it does not know.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    /// Before a save to a format older than 26 the lock goes into the extended data of "KoDbAttr".
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    KoDbImpAttributeDefinition* definitionImp() const;

protected:
    explicit KoDbAttributeDefinition(KoDbImpAttributeDefinition* imp);
    /// Never draws in a world draw, so that the viewport draw decides what shows.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
};

/// The filled-in value of an attribute definition, owned by a block reference: the tag, the value (the text
/// string) and the definition's flags. It draws as text, as the drawing's ATTMODE says: 0 never, 1 when it is
/// not invisible, 2 always.
///
/// Strings are copied; every setter answers eOk.
class KODB_API KoDbAttribute : public KoDbText
{
    KORX_DECLARE_MEMBERS(KoDbAttribute);

public:
    KoDbAttribute();
    /// Sets the position, value, tag and style in that order.
    KoDbAttribute(const KoGePoint3d& position, const char16_t* text, const char16_t* tag,
                  KoDbObjectId style = KoDbObjectId::kNull);
    ~KoDbAttribute() override;

    /// A new copy the caller frees with delete[]; null for no tag.
    char16_t* tag() const;
    const char16_t* tagConst() const;
    Tarn::ErrorStatus setTag(const char16_t* tag);

    bool isInvisible() const;
    /// Any value but 0 sets the flag.
    Tarn::ErrorStatus setInvisible(int invisible);
    bool isConstant() const;
    bool isVerifiable() const;
    bool isPreset() const;
    std::uint16_t fieldLength() const;
    Tarn::ErrorStatus setFieldLength(std::uint16_t length);
    /// Set on the attribute itself or carried from a multi-line definition.
    bool lockPositionInBlock() const;
    Tarn::ErrorStatus setLockPositionInBlock(bool locked);
    /// The lock carried from a multi-line definition alone.
    bool isReallyLocked() const;

    /// Takes tag, flags, field length, lock, value, style, justification, mirroring, properties and a
    /// multi-line value from the definition, and carries the definition's text geometry through the block
    /// transform, so that the attribute lands and looks as the definition does in the transformed block.
    /// eInvalidInput for an annotative attribute whose current scale is 0.
    Tarn::ErrorStatus setAttributeFromBlock(const KoDbAttributeDefinition* definition,
                                            const KoGeMatrix3d& blockTransform);
    /// The same with the attribute's own geometry as the source.
    Tarn::ErrorStatus setAttributeFromBlock(const KoGeMatrix3d& blockTransform);

    /// Whether the value is a multi-line text.
    bool isMTextAttribute() const;
    /// The multi-line value, owned by the attribute and in no database; null for a single-line attribute.
    const KoDbMText* getMTextAttributeConst() const;
    /// A new copy that the caller owns; null for a single-line attribute.
    KoDbMText* getMTextAttribute() const;
    /// Takes the MText over as the value of a multi-line attribute and brings it in line with the attribute.
    /// eInvalidInput, taking nothing, for null or a single-line attribute.
    Tarn::ErrorStatus setMTextAttribute(KoDbMText* mtext);
    /// Makes a single-line attribute multi-line, its value becoming the contents of an MText in its place
    /// (eInvalidInput without a tag); a multi-line one single-line again, keeping the plain text, when the
    /// argument is false.
    Tarn::ErrorStatus convertIntoMTextAttribute(bool multiline = true);
    /// Brings the multi-line value in line with the attribute's placement and properties; eInvalidContext for a
    /// single-line attribute.
    Tarn::ErrorStatus updateMTextAttribute();

    /// The block that holds the owning reference; null outside a database or for another owner.
    KoDbObjectId blockId() const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// A multi-line attribute moves its MText with it; a mirror with MIRRTEXT off keeps it readable.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// None while the owning reference keeps paper orientation; a multi-line attribute offers its MText's,
    /// none when locked.
    using KoDbText::getGripPoints;
    using KoDbText::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// A single-line attribute moves as a whole: grips 0 and 1 always, 2 and 3 only with a thickness, others
    /// not at all. A multi-line one moves its MText's grips and follows its location.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    void gripStatus(std::int32_t status) override;
    /// A multi-line attribute lists its MText's values; then the value, tag and flags.
    void list() const override;
    /// A multi-line object comes apart into single-line ones of its class, one a laid-out line of its MText (new,
    /// the caller's), tagged with its tag and "_001", "_002" and on, with its properties, flags and lock.
    /// eNotApplicable for a single-line object.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// Flags bits 4 to 7 are cleared.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// eMissingZtxField when 2 or 70 is missing, eInvalidZtxCode for a group it does not know.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    /// Before a save to a format older than 26 the lock goes into the extended data of "KoDbAttr".
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    KoDbImpAttribute* attributeImp() const;
    /// A changed attribute tells the reference that holds it, which changes with it.
    void xmitPropagateModify() const override;

protected:
    explicit KoDbAttribute(KoDbImpAttribute* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
};

/// Whether any attribute of the reference keeps its position in the block.
KODB_API bool hasLockedAttribute(const KoDbBlockReference* reference);
/// The horizontal and vertical modes of an MText attachment point: left, centre or right, and top, middle or
/// bottom.
KODB_API void kodbSplitCodeAndGroup(std::int32_t attachment, KoDb::TextHorzMode& horizontal,
                                    KoDb::TextVertMode& vertical);
/// Gives a text (open for write) the text style, height, modes and alignment point of an MText: the modes come
/// from its attachment, and when the text has them already its alignment point stays. An MText without width
/// also places the text's own MText, when it is a multi-line attribute or definition, at its location and
/// attachment. Nothing happens for a null argument or a text not open for write.
KODB_API void kodbiSetTextPropsFromMTextForMATT(KoDbText* text, const KoDbMText* mtext);
/// Makes an attribute or definition multi-line without moving it: its value becomes the contents of its MText.
/// eInvalidInput for null, another class or an object without a tag.
KODB_API Tarn::ErrorStatus kodbiConvertIntoMTextAttribute(KoDbText* attribute);
/// After a drawing is read: every attribute definition of every block, and every attribute of every block
/// reference, that carries an extension dictionary is put back together from the multi-line record kept there,
/// when it has one. eNullObjectPointer without a drawing, or the status of opening its block table.
KODB_API Tarn::ErrorStatus kodbUpdateAttributeDataAfterRead(KoDbDatabase* database);
/// Stores every multi-line attribute of the reference as one attribute a line with the record that puts it back.
KODB_API Tarn::ErrorStatus decomposeMTextAttributesOfReference(KoDbBlockReference* reference);
