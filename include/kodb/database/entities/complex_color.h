#pragma once

#include <kodb/database/entities/zov_object.h>
#include <kodb/foundation/colors/entity_color.h>

/// A counted, filable colour object. In this system it holds one entity colour and files it as its colour index;
/// the binary colour form can embed one.
class KODB_API KoCmComplexColor : public KoZoVObject
{
    KORX_DECLARE_MEMBERS(KoCmComplexColor);

public:
    KoCmComplexColor() = default;
    ~KoCmComplexColor() override;

    /// eInvalidInput unless the other is a complex colour; copies its count and colour.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// eNotImplementedYet.
    Tarn::ErrorStatus audit(KoDbAuditInfo* info) override;
    /// The colour as a 16-bit colour index, after the base's fields.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Group 62 with the colour index; a read of another group gives eInvalidZtxCode.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    /// The count goes up and down; nothing is deleted when it reaches 0.
    virtual KoCmComplexColor* incReference();
    virtual void decReference();
    /// New copies of the description of the colour system, which the caller frees with delete[].
    virtual Tarn::ErrorStatus getDescription(char16_t*& text) const;
    virtual Tarn::ErrorStatus getExplanation(char16_t*& text) const;

    virtual KoCmEntityColor::ColorMethod colorMethod() const;
    virtual Tarn::ErrorStatus setColorMethod(KoCmEntityColor::ColorMethod method);
    virtual bool isByColor() const;
    /// Also true for an index colour of 256, as isByBlock is for index 0 and isForeground for index 7.
    virtual bool isByLayer() const;
    virtual bool isByBlock() const;
    virtual bool isByTCI() const;
    virtual bool isByPen() const;
    virtual bool isForeground() const;
    virtual std::uint32_t color() const;
    virtual Tarn::ErrorStatus setColor(std::uint32_t color);
    virtual Tarn::ErrorStatus setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    virtual Tarn::ErrorStatus setRed(std::uint8_t red);
    virtual Tarn::ErrorStatus setGreen(std::uint8_t green);
    virtual Tarn::ErrorStatus setBlue(std::uint8_t blue);
    virtual std::uint8_t red() const;
    virtual std::uint8_t green() const;
    virtual std::uint8_t blue() const;
    virtual std::int16_t colorIndex() const;
    /// eOutOfRange for an index below 0 or above 256; otherwise as the entity colour sets it.
    virtual Tarn::ErrorStatus setColorIndex(std::int16_t index);
    virtual std::uint16_t penIndex() const;
    virtual Tarn::ErrorStatus setPenIndex(std::uint16_t index);

    std::uint32_t referenceCount() const { return mReferences; }

private:
    std::uint32_t mReferences = 0;
    KoCmEntityColor mColor;
};
