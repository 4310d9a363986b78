#pragma once

#include <kodb/geometry/linear/vector2d.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <cstdint>

/// One element of a linetype: a dash, gap or dot, which may carry a shape or a text.
class KODB_API KoDbLinetypeDashSpec
{
public:
    /// The bits of the element's flags; others are invalid.
    enum Flags : std::uint16_t {
        kUcsOriented = 1,
        kHasText = 2,
        kHasShape = 4,
    };

    KoDbLinetypeDashSpec() = default;
    virtual ~KoDbLinetypeDashSpec();
    KoDbLinetypeDashSpec(const KoDbLinetypeDashSpec&) = delete;
    KoDbLinetypeDashSpec& operator=(const KoDbLinetypeDashSpec&) = delete;

    double dashLength = 0.0;
    KoGeVector2d shapeOffset{0.0, 0.0};
    double shapeScale = 1.0;
    double shapeRotation = 0.0;
    std::uint16_t flags = 0;
    KoDbObjectId shapeStyle;
    std::int16_t shapeNumber = 0;
    /// Present exactly when kHasText is set; owned (delete[]).
    char16_t* text = nullptr;
};

/// A named linetype: a description, a pattern length, whether the pattern is scaled to fit, and its elements.
class KODB_API KoDbLinetypeTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbLinetypeTableRecord);

public:
    /// The most characters that the texts of one linetype may use, each counted with one for its end.
    static constexpr std::int32_t kTextAreaSize = 256;

    KoDbLinetypeTableRecord();
    ~KoDbLinetypeTableRecord() override;

    int numDashes() const;
    /// Replaces every element by n default ones; eInvalidInput for a negative n or one above 127.
    Tarn::ErrorStatus setNumDashes(int n);
    double patternLength() const;
    void setPatternLength(double length);
    bool isScaledToFit() const;
    void setIsScaledToFit(bool scaledToFit);
    Tarn::ErrorStatus comments(const char16_t*& text) const;
    /// A copy the caller frees (delete[]); null when there is none.
    Tarn::ErrorStatus comments(char16_t*& text) const;
    Tarn::ErrorStatus setComments(const char16_t* text);

    // Per element; indexes run from 0 to numDashes() - 1.
    double dashLengthAt(int index) const;
    void setDashLengthAt(int index, double length);
    KoDbObjectId shapeStyleAt(int index) const;
    /// A null id makes the element a plain dash (its text freed); any other makes a plain dash a shape element.
    void setShapeStyleAt(int index, KoDbObjectId id);
    int shapeNumberAt(int index) const;
    void setShapeNumberAt(int index, int number);
    KoGeVector2d shapeOffsetAt(int index) const;
    void setShapeOffsetAt(int index, const KoGeVector2d& offset);
    double shapeScaleAt(int index) const;
    void setShapeScaleAt(int index, double scale);
    double shapeRotationAt(int index) const;
    void setShapeRotationAt(int index, double rotation);
    bool shapeIsUcsOrientedAt(int index) const;
    void setShapeIsUcsOrientedAt(int index, bool ucsOriented);
    /// eNotApplicable when the element carries no text.
    Tarn::ErrorStatus textAt(int index, const char16_t*& text) const;
    Tarn::ErrorStatus textAt(int index, char16_t*& text) const;
    /// eInvalidInput for an index outside; eStringTooLong when the texts would use the whole text area.
    Tarn::ErrorStatus setTextAt(int index, const char16_t* text);
    /// The characters the texts use, each counted with one for its end.
    int textAreaUsed() const;
    std::uint16_t flagsAt(int index) const;

    /// The graphics system's cache node of the linetype; not filed, not owned.
    KoGsNode* gsNode() const override;
    void setGsNode(KoGsNode* node) override;
    /// Hands the linetype itself to the traits and answers kKoGiDrawableIsInvisible.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// Checks the pattern's numbers and its text styles.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// "Continuous" and the drawing's current entity linetype cannot be erased by a caller
    /// (eCannotBeErasedByCaller); records of external references and records outside a drawing can.
    Tarn::ErrorStatus subErase(bool erasing) override;
};
