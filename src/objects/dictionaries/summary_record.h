#pragma once

#include <kodb/objects/dictionaries/xrecord.h>

#include <cstdint>

class KoDbDatabase;

/// The xrecord that carries a drawing's properties ("ZSFPROPS") in formats without a section for them. It is an
/// xrecord to every reader; written to a drawing file, it first tells the writer where it stands.
class MyKoDbXrecord : public KoDbXrecord
{
public:
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
};

namespace kodb {

/// Told by the record of the drawing properties, while a drawing file is being written, how far into its own
/// record its data begin; the writer makes that the record's place in the file. Defined by the drawing-file
/// writer.
void noteDrawingPropertiesOffset(KoDbDatabase& database, std::int64_t offsetInRecord);

} // namespace kodb
