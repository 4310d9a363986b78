#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/colors/color.h>

/// A named colour (usually of a colour book), kept once in the drawing's colour dictionary under its dictionary
/// key. Entities given the colour refer to this object by id instead of holding the names themselves.
class KODB_API KoDbColor : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbColor);

public:
    /// By layer, without names.
    KoDbColor();
    ~KoDbColor() override;

    /// Copies the colour with its names; the object must be open for write.
    void setColor(const KoCmColor& color);
    void getColor(KoCmColor& color) const;
    /// Always the value of the held colour.
    const KoCmEntityColor& entityColor() const { return mEntityColor; }

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Under the merging clones (binds, named wblocks, and wblocks with a duplicate-record rule) the clone goes to
    /// the destination's colour dictionary under a key chosen by the rule.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary) const override;
    /// Appends the value and the key to the "TARN" extended data, from which formats without colour objects
    /// of their own get them back; the object itself stays.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

private:
    void refreshEntityColor() { mEntityColor = mColor.entityColor(); }

    KoCmColor mColor;
    KoCmEntityColor mEntityColor;
};
