/*
 * Finds the runtime class that a chain of result buffers describes and tells whether it makes an
 * entity or another kind of object. The record name in the chain selects the class, except for
 * dimensions, which share one name and are told apart by their type flags. Other names are looked
 * up in the database's class map before the classes of the process.
 */
#include <kodb/database/resbuf/entity_list.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/platform/text/collation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/entities/dimension_types.h"
#include "database/proxies/class_map.h"

#include <memory>
#include <string_view>

namespace {

constexpr std::int16_t kRecordName = 0;
constexpr std::int16_t kEntityName = -1;
constexpr std::int16_t kDimensionFlags = 70;
// Flags beside the kind: block unique to the dimension, ordinate along x, text placed by the user.
constexpr std::int32_t kFlagsBesideKind = 16 | 32 | 64 | 128;

KoRxClass* registeredClass(const char16_t* name)
{
    KoRxDictionary* classes = korxSysClasses();
    return classes ? KoRxClass::cast(classes->getAt(name)) : nullptr;
}

// A class by its record name: the drawing's own classes first, then every class registered in the process.
KoRxClass* classOfRecordName(const char16_t* name, KoDbDatabase* database)
{
    if (database) {
        KoRxClassDictionary& map = kodb::classMapOf(*database);
        // A name that the map knows, but whose number gives no class, falls through to the
        // process-wide search.
        if (const KoDbClassInfo* info = map.classInfo(name))
            if (KoRxClass* found = map.classOf(info->number))
                return found;
    }
    KoRxDictionary* classes = korxSysClasses();
    std::unique_ptr<KoRxDictionaryIterator> walk(classes ? classes->newIterator() : nullptr);
    for (; walk && !walk->done(); walk->next()) {
        KoRxClass* candidate = KoRxClass::cast(walk->object());
        if (candidate && candidate->ztxName() &&
            kodb::text::collate(candidate->ztxName(), name, kodb::text::Collation::Exact) == 0)
            return candidate;
    }
    return nullptr;
}

} // namespace

KoRxClass* dimensionClass(std::int32_t typeFlags)
{
    // The masked bits add up to 240, so flags of 161 (128 + 32 + 1) leave kind 1.
    const char16_t* name = kodb::dimensionClassNameOfType(typeFlags & ~kFlagsBesideKind);
    return name ? registeredClass(name) : nullptr;
}

// Returns 1 for an entity, 0 for another object and -1 on failure with the reason in error, which
// is left alone on success.
std::int32_t whatIsInThisResbufChain(const resbuf* chain, KoRxClass*& cls, std::int16_t& error, KoDbDatabase* database)
{
    cls = nullptr;
    const auto fail = [&error](std::int16_t why) {
        error = why;
        return -1;
    };
    const resbuf* recordName = nullptr;
    // There is no break, so with several record names the last one counts.
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == kRecordName)
            recordName = item;
    if (!recordName)
        return fail(kEntityListMalformed);
    const char16_t* name = recordName->resval.rstring ? recordName->resval.rstring : u"";
    if (std::u16string_view(name) == u"DIMENSION") {
        const resbuf* flags = chain;
        while (flags && flags->restype != kDimensionFlags)
            flags = flags->rbnext;
        // A dimension needs its flags to pick a class, so missing flags or the value -1 make the
        // list malformed.
        if (!flags || flags->resval.rint == -1)
            return fail(kEntityListMalformed);
        cls = dimensionClass(flags->resval.rint);
    } else {
        cls = classOfRecordName(name, database);
    }
    if (!cls)
        return fail(kEntityListUnknownClass);
    if (cls->isDerivedFrom(KoDbEntity::desc()))
        return 1;
    // The list of an object names its record first, or right after its entity name.
    const bool leads = recordName == chain || (chain->restype == kEntityName && recordName == chain->rbnext);
    if (!leads) {
        // The class was found, but it is taken back so that a result of -1 comes with a null cls.
        cls = nullptr;
        return fail(kEntityListMalformed);
    }
    return 0;
}
