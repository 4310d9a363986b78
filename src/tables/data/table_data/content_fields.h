#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/error_status.h>

class KoCellContent;
class KoDbDatabase;
class KoDbField;
class KoDbLinkedTableData;

/// The field side of the contents of table cells.
namespace kodb::tabledata {

/// Evaluates a field of a cell of the table data on demand in the table's drawing, the table data marked as
/// evaluating meanwhile. eInvalidInput for no field.
Tarn::ErrorStatus evaluateCellField(KoDbLinkedTableData& table, KoDbField* field);
/// Opens the field of a content in the mode: eNullObjectId without one. isSingle, when given, tells whether it is
/// one field without text; with single such a field gives way to its only child.
Tarn::ErrorStatus contentField(const KoCellContent& content, KoDbField*& field, KoDb::OpenMode mode, bool single,
                               bool* isSingle);
/// Adds a field that the content holds in memory to the drawing and gives it the owner (when one is given); a field
/// in the drawing already takes the owner when it has another. eInvalidInput for no drawing, eNotApplicable for a
/// content without a field.
Tarn::ErrorStatus postContentField(KoCellContent& content, KoDbDatabase* database, const KoDbObjectId& owner);
/// Sets a format on a content: a field content's single field of the data type (when one is given) takes it, a
/// value content's value. eInvalidInput for neither a type nor a format; eNotApplicable for a field content without
/// a format or without a fitting field.
Tarn::ErrorStatus setContentFormat(KoCellContent& content, const KoValue::DataType* dataType, const char16_t* format);

} // namespace kodb::tabledata
