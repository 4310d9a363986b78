// Feeds bytes straight to the record readers of every registered class, past the checksums and structure of the
// files: the first byte picks the class, the second the form (drawing-file record of a version, or exchange
// groups), the rest is the record. A record that reads is drawn when it is an entity, and the object closes.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/filers/binary/memory_filer.h"
#include "formats/ztx/ztx_in_filer.h"
#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

/// The classes whose objects a file can hold, in the order of their ids, found once.
const std::vector<KoRxClass*>& objectClasses()
{
    static const std::vector<KoRxClass*> classes = [] {
        std::vector<KoRxClass*> found;
        KoRxDictionary* all = korxSysClasses();
        std::unique_ptr<KoRxDictionaryIterator> it(all->newIterator(KoRx::kDictSorted));
        for (; !it->done(); it->next()) {
            auto* aClass = static_cast<KoRxClass*>(it->object());
            if (aClass && aClass->isDerivedFrom(KoDbObject::desc()))
                found.push_back(aClass);
        }
        return found;
    }();
    return classes;
}

const KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2007,
                                          KoDb::kZsf2010};

Tarn::ErrorStatus readDrawingRecord(KoDbObject& object, KoDbDatabase& database, std::uint8_t form,
                                    const std::uint8_t* data, std::size_t size)
{
    KoDbMemoryZsfFiler filer(&database);
    const KoDb::KoDbZsfVersion version = kVersions[form % std::size(kVersions)];
    filer.setVersion(version, KoDb::kMReleaseCurrent);
    filer.data().writeBytes(data, static_cast<std::uint32_t>(size));
    (void)filer.data().seekBits(0);
    if (version >= KoDb::kZsf2007) {
        // Where the references begin: the next bits of the form byte place it within the record.
        const auto bits = static_cast<std::uint32_t>(size * 8 * ((form >> 4) & 0x7) / 8);
        filer.setDataEndBits(bits);
        filer.setHandleStreamMode(true, bits);
    }
    return object.zsfInFields(&filer);
}

Tarn::ErrorStatus readExchangeRecord(KoDbObject& object, KoDbDatabase& database, const std::uint8_t* data,
                                     std::size_t size)
{
    const std::u16string input = kodbfuzz::writeInput("record.ztx", data, size);
    kodb::ztx::KoDbZtxinParser parser;
    if (parser.create(input) != Tarn::eOk)
        return Tarn::eBadZtxFile;
    kodb::ztx::KoDbZtxInFiler filer(parser, &database);
    return object.ztxInFields(&filer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::vector<KoRxClass*>& classes = objectClasses();
    if (size < 2 || classes.empty())
        return 0;
    KoRxClass* aClass = classes[data[0] % classes.size()];
    const std::uint8_t form = data[1];
    KoDbObject* object = KoDbObject::cast(aClass->create());
    if (!object)
        return 0;
    KoDbDatabase database(false, true);
    KoDbObjectId id;
    if (database.addKoDbObject(id, object) != Tarn::eOk) {
        delete object;
        return 0;
    }
    const Tarn::ErrorStatus read = (form & 0x80) != 0 ? readExchangeRecord(*object, database, data + 2, size - 2)
                                                      : readDrawingRecord(*object, database, form, data + 2, size - 2);
    if (read == Tarn::eOk)
        if (KoDbEntity* entity = KoDbEntity::cast(object)) {
            ProxyContextImp context;
            (void)entity->worldDraw(&context.worldDraw());
        }
    (void)object->close();
    return 0;
}
