#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

/// The expression text that an expression field stores for a formula as typed: the formula trimmed, without one
/// leading "=", in parentheses. An empty (or blank) formula gives eOk and an empty text; a null one, or one that is
/// only "=", eInvalidInput and an empty text.
KODB_API Tarn::ErrorStatus kodbMakeExpression(const char16_t* text, KoString& expression);
