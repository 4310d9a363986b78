#pragma once

// Walks every link of a drawing's objects to find one that names an object of another drawing: what a drawing
// must never keep once the other is gone.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "fields/objects/field_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kodb::test {

// Collects every id an object files, as the translation of a copy sees them.
class LinkFiler : public KoDbZsfCopyFiler
{
public:
    KoDb::FilerType filerType() const override { return KoDb::kIdXlateFiler; }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) override { return keep(id, "owns"); }
    Tarn::ErrorStatus writeSoftOwnershipId(const KoDbSoftOwnershipId& id) override { return keep(id, "soft-owns"); }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override { return keep(id, "points at"); }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) override { return keep(id, "soft-points at"); }

    std::vector<std::pair<KoDbObjectId, const char*>> links;

private:
    Tarn::ErrorStatus keep(KoDbObjectId id, const char* kind)
    {
        links.emplace_back(id, kind);
        return KoDbZsfCopyFiler::writeHardPointerId(KoDbHardPointerId(id.stub()));
    }
};

// The stubs of a database.
inline std::vector<KoDbObjectId> everyObject(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> ids;
    KoDbHandleTableIterator* made = nullptr;
    EXPECT_EQ(KoDbImpDatabase::of(&database)->handleTable().newIterator(made), Tarn::eOk);
    std::unique_ptr<KoDbHandleTableIterator> each(made);
    for (each->start(); !each->done(); each->step())
        ids.emplace_back(each->stub());
    return ids;
}

// Whether an id names an object of this database, without reading anything of a stub that may be dead.
inline bool isOf(KoDbObjectId id, const KoDbDatabase& database)
{
    return id.isNull() ||
           (KoDbHandleTable::isValid(id.stub()) && KoDbHandleTable::ofStub(id.stub())->database() == &database);
}

// Every link of every object of the database (its owner, its reactors, its extension dictionary and every id it
// files) names an object of the same database; a failure names the object and the link.
inline void expectOnlyOwnLinks(KoDbDatabase& database)
{
    // The header's ids and the standard records that the drawing keeps at hand.
    const KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
    const auto expectOwn = [&](KoDbObjectId id, const char* name) {
        EXPECT_TRUE(isOf(id, database)) << name << " names an object of another drawing";
    };
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) \
    if (std::string_view(#type) == "Id")                           \
        expectOwn(header.current(kodb::HeaderKey::key).id, #getter);
#include <kodb/database/header/dimension_variables.inc>
#include <kodb/database/header/header_variables.inc>
#undef KODB_HEADER_VARIABLE
    expectOwn(database.continuousLinetype(), "the continuous linetype");
    expectOwn(database.byLayerLinetype(), "the by-layer linetype");
    expectOwn(database.byBlockLinetype(), "the by-block linetype");
    expectOwn(database.globalMaterial(), "the global material");
    expectOwn(database.byLayerMaterial(), "the by-layer material");
    expectOwn(database.byBlockMaterial(), "the by-block material");
    for (const KoDbObjectId id : everyObject(database)) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
            continue;
        const auto where = [&] {
            char16_t buffer[20] = {};
            id.handle().getIntoAsciiBuffer(buffer);
            const std::u16string handle = buffer;
            return kodb::test::narrow(handle) + " (" + kodb::test::narrow(object->isA()->name()) + ")";
        };
        EXPECT_TRUE(isOf(object->ownerId(), database)) << where() << ": its owner is of another drawing";
        EXPECT_TRUE(isOf(object->extensionDictionary(), database))
            << where() << ": its extension dictionary is of another drawing";
        if (const KoArray<void*>* reactors = object->reactors()) {
            for (int i = 0; i < reactors->length(); ++i) {
                const auto value = reinterpret_cast<std::uintptr_t>((*reactors)[i]);
                if ((value & 1) != 0) {
                    EXPECT_TRUE(isOf(KoDbObjectId(reinterpret_cast<KoDbStub*>(value & ~std::uintptr_t(1))), database))
                        << where() << ": a reactor is of another drawing";
                }
            }
        }
        // A field names its objects by id in its code.
        if (const KoDbField* field = KoDbField::cast(object)) {
            const std::u16string& code = impOf(field)->code;
            constexpr std::u16string_view kMarker = u"_ObjId ";
            for (std::size_t at = code.find(kMarker); at != std::u16string::npos; at = code.find(kMarker, at + 1)) {
                std::uintptr_t value = 0;
                for (std::size_t digit = at + kMarker.size();
                     digit < code.size() && code[digit] >= u'0' && code[digit] <= u'9'; ++digit)
                    value = value * 10 + static_cast<std::uintptr_t>(code[digit] - u'0');
                EXPECT_TRUE(isOf(KoDbObjectId(reinterpret_cast<KoDbStub*>(value)), database))
                    << where() << ": its code names an object of another drawing";
            }
        }
        LinkFiler filer;
        (void)object->zsfOutFields(&filer);
        for (const auto& [link, kind] : filer.links)
            EXPECT_TRUE(isOf(link, database)) << where() << " " << kind << " an object of another drawing";
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}

} // namespace kodb::test
