#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

/// The expression text that an expression field stores for a formula as typed: the formula trimmed, without one
/// leading "=", in parentheses. An empty (or blank) formula gives eOk and an empty text; a null one, or one that is
/// only "=", eInvalidInput and an empty text.
KODB_API Tarn::ErrorStatus kodbMakeExpression(const char16_t* text, KoString& expression);

class KoDbField;

/// The field code of an expression field ("KoExpr") for a formula as typed, in the setting of a table when
/// `tableId` names one. The formula is evaluated once in a trial field (with copies of the `fields` that it
/// references) to choose the code's format from the kind of its result: areas and volumes get their suffix, lengths
/// the linear unit style of their operands. A failed open of `tableId` gives its status and leaves `fieldCode`;
/// eInvalidInput when the formula makes no expression text.
KODB_API Tarn::ErrorStatus kodbMakeExpressionFieldCode(const char16_t* expression, const KoDbObjectId& tableId,
                                                       const KoArray<KoDbField*>* fields, KoString& fieldCode);
