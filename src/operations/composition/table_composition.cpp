#include <kodb/database/core/database.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/tables/entity/table.h>

#include "operations/composition/class_filtered_reactor.h"
#include "operations/composition/table_composition.h"

namespace {

// Keeps, before a drawing is written, what its tables' records have no room for, and takes it back after the
// drawing was read.
class TableCompositionReactor : public kodb::ClassFilteredCompositionReactor
{
public:
    // A table of a derived class keeps its round trip too.
    bool decomposesClass(KoRxClass* objectClass) const override
    {
        return objectClass && objectClass->isDerivedFrom(KoDbTable::desc());
    }

    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>&) override
    {
        auto* table = KoDbTable::cast(object);
        if (!table || set.has(table->objectId()))
            return Tarn::eOk;
        const Tarn::ErrorStatus status = kodbKeepTableRoundTrip(table);
        if (table->isWriteEnabled())
            (void)table->downgradeOpen();
        if (status == Tarn::eNotApplicable)
            return Tarn::eOk;
        if (status != Tarn::eOk)
            return status;
        (void)set.add(table->objectId());
        return Tarn::eOk;
    }

    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        auto* table = KoDbTable::cast(object);
        return table ? kodbRestoreTableRoundTrip(table) : Tarn::eOk;
    }
};

} // namespace

namespace kodb {

KoDbCompositionReactor* tableCompositionReactor()
{
    // Never destroyed: the library's teardown, which runs after the destructors of statics, still names it.
    // Thread rule: made once, as C++ makes function statics, and registered as the library starts.
    static auto* const reactor = new TableCompositionReactor;
    return reactor;
}

} // namespace kodb
