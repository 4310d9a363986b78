// Feeds bytes straight to the record readers of every registered class, past the checksums and structure of the
// files. The input names the class (its name and a zero byte), so that a seed keeps its class while classes come
// and go; then a byte picks the form (bit 7: exchange groups as text, else a drawing-file record of the version that
// the low bits pick, bit 6 reading it without the marks its writer leaves in the object's extended data); a record
// of the 2007 format or later is led by the bit where its references begin (four bytes, low first), as the loader
// takes it from the record's head. The object first gets what the loader would have read before its record: a
// multileader the marker of its layout, a block reference the block its exchange record names. A record that reads
// is drawn when it is an entity, and the object closes.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/core/database_imp.h"
#include "fuzz_files.h"
#include "support/class_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

/// The classes whose objects a file can hold, by name, found once.
const std::unordered_map<std::string, KoRxClass*>& objectClasses()
{
    static const std::unordered_map<std::string, KoRxClass*> classes = [] {
        std::unordered_map<std::string, KoRxClass*> found;
        KoRxDictionary* all = korxSysClasses();
        std::unique_ptr<KoRxDictionaryIterator> it(all->newIterator(KoRx::kDictSorted));
        for (; !it->done(); it->next()) {
            auto* aClass = static_cast<KoRxClass*>(it->object());
            if (!aClass || !aClass->isDerivedFrom(KoDbObject::desc()))
                continue;
            std::string name;
            for (const char16_t* c = aClass->name(); c && *c; ++c)
                name += *c < 128 ? static_cast<char>(*c) : '?';
            found.emplace(name, aClass);
        }
        return found;
    }();
    return classes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::uint8_t* nameEnd = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    if (!nameEnd || nameEnd + 2 > data + size)
        return 0;
    const auto found =
        objectClasses().find(std::string(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(nameEnd)));
    if (found == objectClasses().end())
        return 0;
    const std::uint8_t form = nameEnd[1];
    const std::uint8_t* record = nameEnd + 2;
    const std::size_t recordSize = static_cast<std::size_t>(data + size - record);
    KoDbObject* object = KoDbObject::cast(found->second->create());
    if (!object)
        return 0;
    // Through the database's own door, which takes entities too (the public one leaves them to their blocks), as
    // the loader gives each object it reads its stub.
    KoDbDatabase database(false, true);
    KoDbObjectId id;
    if (KoDbImpDatabase::of(&database)->addKoDbObject(id, object) != Tarn::eOk) {
        delete object;
        return 0;
    }
    const Tarn::ErrorStatus read =
        kodb::test::readClassRecord(*object, database, form, record, recordSize, kodbfuzz::outputPath("record.ztx"));
    if (read == Tarn::eOk)
        if (KoDbEntity* entity = KoDbEntity::cast(object)) {
            ProxyContextImp context;
            (void)entity->worldDraw(&context.worldDraw());
        }
    (void)object->close();
    return 0;
}
