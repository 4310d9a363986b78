#pragma once

#include <kodb/fields/objects/field_hook.h>

/// The field hook of tables: the fields of the cells were evaluated, so every cell is laid out and drawn anew.
class KODB_API KoDbFieldHookTable : public KoDbFieldHook
{
    KORX_DECLARE_MEMBERS(KoDbFieldHookTable);

public:
    KoDbFieldHookTable();
    ~KoDbFieldHookTable() override;
    /// Marks every cell changed and the table for its next regeneration (upgraded to write for the moment when it
    /// is open for read).
    Tarn::ErrorStatus updateFields(KoDbObject* object, std::int32_t context) override;
    /// Each cell whose field is a text field without children takes the field's text as its value.
    Tarn::ErrorStatus convertFieldsToText(KoDbObject* object) override;
    /// eNotImplementedYet with a field, eInvalidInput without one.
    Tarn::ErrorStatus fieldChanged(KoDbObject* object, KoDbField* field, std::int32_t flag) override;
};
