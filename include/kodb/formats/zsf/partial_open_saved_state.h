#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

/// The objects that a partial open had loaded, kept in the drawing so that a later open can load the same ones.
/// A database opened in full stores no list.
class KODB_API KoDbPartialOpenSavedState : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbPartialOpenSavedState);

public:
    KoDbPartialOpenSavedState();
    ~KoDbPartialOpenSavedState() override;

    /// The objects recorded; the object must be open for read.
    const KoArray<KoDbObjectId>& savedIds() const { return mSavedIds; }
    /// Replaces the list; the object must be open for write.
    void setSavedIds(const KoArray<KoDbObjectId>& ids);
    /// Whether the list was there when the object was read (false when the file stored none).
    bool hasList() const { return mHasList; }

    /// The binary form: a count (-1 when the database is not opened partially, and then no list) and soft
    /// pointers. The exchange form: the subclass marker and one soft pointer (330) per object; another group
    /// ends the read with "Soft pointer id (group code 330) expected".
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoArray<KoDbObjectId> mSavedIds{0, 8};
    bool mHasList = true;
};
