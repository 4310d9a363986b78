#pragma once

#include <kodb/entities/modeler_base/modeler.h>

#include <cstdint>

class KoDbDatabase;
class KoDbZtxFiler;

namespace kodb {

// The modeler's text form of a body in exchange files: group 70 says whether the lines are scrambled (1) or
// plain (0), then the lines follow as groups 1, a line longer than 255 characters as groups 3 continued by the
// next group.

/// The scramble of the modeler's text: every printable character becomes its mirror in the printable range, so
/// that applying it twice gives the text back; spaces, control characters and what lies beyond pass unchanged.
void scrambleModelerText(char16_t* text);
void tabsToSpaces(char16_t* text);
/// Each comma with a digit on both sides becomes a point; the first and the last character are never changed.
void decimalCommasToPoints(char16_t* text, std::int32_t length);

/// Writes the body's text: group 70, then the lines the modeler writes into its temporary file. The modeler's
/// failure to write it comes back before any line; eGeneralModelingFailure when the file cannot be read.
Tarn::ErrorStatus ztxOutModelerText(KoDbZtxFiler* filer, ENTITY* body, KoDbDatabase* database);
/// Reads the text of one body and lets the modeler restore it. The text of no body, an empty entity's, gives eOk
/// and a null body; more bodies than one, or one the modeler cannot use, give a null body and the filer's error.
Tarn::ErrorStatus ztxInModelerText(KoDbZtxFiler* filer, ENTITY*& body);

} // namespace kodb
