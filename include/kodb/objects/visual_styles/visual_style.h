#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/objects/visual_styles/visual_style_values.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbDatabase;
class KoGiDrawableTraits;

/// A named description of how views shade faces and draw edges. Every visual style is an entry of the visual style
/// dictionary ("TARN_VISUALSTYLE"); viewports, views and sections refer to one by id. A style of a predefined type
/// carries that type's settings and cannot be erased; a style of the custom type keeps settings of its own.
///
/// The drawing files keep the lighting quality only up to 2; setFaceStyle keeps the full value in the style's
/// extension dictionary (the xrecord "LightingQuality"), from which the first faceStyle after a read recovers it.
class KODB_API KoDbVisualStyle : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbVisualStyle);

public:
    /// No description, the value-class defaults, not internal. Its type is the custom type until one is set.
    KoDbVisualStyle();
    ~KoDbVisualStyle() override;

    const char16_t* description() const;
    /// A null text stores the empty text.
    Tarn::ErrorStatus setDescription(const char16_t* description);
    KoGiVisualStyle::Type type() const;
    /// Stores the type and, unless it is the custom type, replaces every setting by the type's preset and marks
    /// the style internal for the types that users are not shown.
    Tarn::ErrorStatus setType(KoGiVisualStyle::Type type);

    /// The face settings, with the full lighting quality recovered once after a read.
    const KoGiFaceStyle& faceStyle() const;
    /// Also keeps the lighting quality in the extension dictionary when the style is in a database.
    void setFaceStyle(const KoGiFaceStyle& style);
    const KoGiEdgeStyle& edgeStyle() const;
    void setEdgeStyle(const KoGiEdgeStyle& style);
    const KoGiDisplayStyle& displayStyle() const;
    Tarn::ErrorStatus setDisplayStyle(const KoGiDisplayStyle& style);

    virtual bool isInternalUseOnly() const;
    virtual void setInternalUseOnly(bool internalUseOnly);
    /// Fills the value with the style's settings; eInvalidInput for null.
    virtual Tarn::ErrorStatus copyTo(KoGiVisualStyle* target) const;
    /// Takes the value's settings; the type, the flag and the kept lighting quality stay. eInvalidInput for null.
    virtual Tarn::ErrorStatus copyFrom(const KoGiVisualStyle* source);
    using KoDbObject::copyFrom;

    /// A real value that the style files and copies and nothing else.
    double reservedReal() const;
    void setReservedReal(double value);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Marks the style as saved into an older format ("KoDbSavedByObjectVersion" in its extended data), so that
    /// the reader takes the newest layout. Hands no replacement.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    KoGiDrawable* drawable() override;
    /// Visual style traits take the style's settings (0 answered); other traits get nothing and 16.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;
    /// The graphics system's cache node of the style, which it stores only: neither filed nor copied.
    KoGsNode* gsNode() const override;
    void setGsNode(KoGsNode* node) override;
    /// Into the visual style dictionary of another drawing by the duplicate-record rule of the clone.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

protected:
    /// A predefined style refuses erasing and unerasing (eVSIsPredefined).
    Tarn::ErrorStatus subErase(bool erasing) override;
};

namespace kodb {

/// Whether the style's key in its database's visual style dictionary begins with "*".
KODB_API bool isAnonymousVisualStyle(KoDbObjectId id);

} // namespace kodb
