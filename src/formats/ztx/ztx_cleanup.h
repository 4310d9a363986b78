#pragma once

#include <kodb/foundation/basics/error_status.h>

#include "foundation/basics/message.h"

#include <string>
#include <vector>

class KoDbDatabase;

namespace kodb::ztx {

/// The messages of a read that do not stop it, or that explain why it stopped.
class Notes
{
public:
    void add(kodb::MessageId id, const std::u16string& first, const std::u16string& second = std::u16string());
    const std::vector<std::u16string>& lines() const { return mLines; }

private:
    std::vector<std::u16string> mLines;
};

/// After the tables of an exchange file: every symbol table and its required records must be there; a missing
/// "Continuous" linetype or "Standard" text style is made. eMissingSymbolTable or eMissingSymbolTableRec, with a
/// note naming what is missing.
Tarn::ErrorStatus cleanupAfterZtxInTables(KoDbDatabase& database, Notes& notes);
/// After the whole file: the named-objects dictionary must be there with its group and multiline-style
/// dictionaries; eMissingSymbolTable with a note otherwise.
Tarn::ErrorStatus cleanupAfterZtxIn(KoDbDatabase& database, Notes& notes);

} // namespace kodb::ztx
