#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>

#include <vector>

class KoDbField;
class KoDbObject;

namespace kodb {

/// The field code of an expression field for a formula typed into table data that the caller holds open, which is
/// used as it is. Answers as kodbMakeExpressionFieldCode.
Tarn::ErrorStatus makeExpressionFieldCodeIn(const char16_t* expression, KoDbObject* tableData,
                                            const KoArray<KoDbField*>* fields, KoString& fieldCode);

/// Evaluates a field on demand as a formula of the table data, which it then knows as its owner table. eInvalidInput
/// for an object that is no table data. Defined by the table data.
Tarn::ErrorStatus evaluateAsTableFormula(KoDbObject* tableData, KoDbField& field);

/// Whether the object is table data (linked table data or a level above it). Defined by the table data.
bool isTableData(const KoDbObject* object);

/// The ids of the fields that the contents of table data's cells hold, row by row and content by content; none for
/// another object. Defined by the table data.
std::vector<KoDbObjectId> cellFieldIds(const KoDbObject* tableData);

} // namespace kodb
