#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbObject;
class KoDbStub;
class KoRxClass;

namespace kodb {

/// Loads objects that are still in the drawing file a database was read from, when they are first opened. The
/// drawing-file reader implements it and hands it to the database; the stub asks it with the file position that
/// it records.
class ObjectReader
{
public:
    virtual ~ObjectReader() = default;

    /// Reads the object at a file position and puts it on the stub. A damaged record gives a status, never a
    /// partial object.
    virtual Tarn::ErrorStatus readObject(KoDbStub& stub, std::uint64_t filePosition, KoDbObject*& object) = 0;

    /// The class that the file records for the object at a file position, without reading the object; null when
    /// it cannot tell.
    virtual KoRxClass* classOfObject(const KoDbStub& stub, std::uint64_t filePosition) = 0;

    /// Whether the read found the object's record damaged and left the object out of the drawing.
    virtual bool isLost(const KoDbStub&) const { return false; }
};

} // namespace kodb
