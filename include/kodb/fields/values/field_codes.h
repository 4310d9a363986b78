#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

/// The field code that names an object: "%<\_ObjId " and the id's number ">%", as a new string that the caller
/// frees with koutDelBuffer. eOk.
KODB_API Tarn::ErrorStatus kodbMakeFieldCode(const KoDbObjectId& id, char16_t*& code);

/// Whether two evaluator ids are equal without regard to case; with `ignoreSuffix` each is cut at its first ".".
/// False when either is null.
KODB_API bool kodbCompareEvaluatorIds(const char16_t* a, const char16_t* b, bool ignoreSuffix);

/// Puts an apostrophe before the first "=" of an expression that would otherwise read as a formula: one whose
/// text before that "=" is empty or only apostrophes. eOk.
KODB_API Tarn::ErrorStatus kodbEscapeExpression(KoString& expression, const KoDbObjectId& id);
