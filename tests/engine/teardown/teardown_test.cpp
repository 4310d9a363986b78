// The engine's teardown runs in a program of its own: after it, the library has nothing attached to its classes.

#include "engine/class_tables.h"
#include "engine/startup.h"
#include "fonts/font_map.h"
#include "fonts/shape_store.h"
#include "runtime/classes/class_table.h"
#include "support/test_host.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_recreate.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/engine/services.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/current_ucs.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// What is asserted before the teardown is what makes the checks after it mean something: each
// extension, service and font setting is first shown to be there, so a null or empty answer later
// proves a removal and not an absence from the start.
TEST(EngineTeardown, TakesOffWhatStartUpAttachedAndFreesTheEngineObjects)
{
    // Each pair is a class and the protocol looked up on it. Several protocols stand under more
    // than one class, so one that is taken off the entity class but left on the block reference
    // class still shows up. Both loops print only the index of a pair, counted from 0 in this
    // order.
    const std::vector<std::pair<KoRxClass*, KoRxClass*>> attached = {
        {KoRxObject::desc(), KoDbAuditRecreatePE::desc()},
        {KoDbSymbolTableRecord::desc(), KoDbAuditRecreatePE::desc()},
        {KoDbEntity::desc(), KoDbAlignment::desc()},
        {KoDbCurve::desc(), KoDbAlignment::desc()},
        {KoDbBlockReference::desc(), KoDbAlignment::desc()},
        {KoDbEntity::desc(), KoDbDynamicUCSPE::desc()},
        {KoDbEntity::desc(), KoDbEcsPE::desc()},
        {KoDbBlockReference::desc(), KoDbSelectGrip::desc()},
        {KoDbTextStyleTableRecord::desc(), KoDbAnnotativeObjectPE::desc()},
        {KoDbTextStyleTableRecord::desc(), KoDbPaperOrientationPE::desc()},
        {KoDbBlockReference::desc(), KoDbObjectContextInterface::desc()},
        {KoDbObject::desc(), KoDbEntityHyperlinkPE::desc()},
        {KoDbObject::desc(), KoDbFieldHook::desc()},
        {KoDbText::desc(), KoDbFieldHook::desc()},
        {KoDbMText::desc(), KoDbFieldHook::desc()},
        {KoDbDimension::desc(), KoDbFieldHook::desc()},
        {KoDbAttribute::desc(), KoDbPropertyFilterCustomizationPE::desc()},
    };
    for (std::size_t i = 0; i < attached.size(); ++i)
        ASSERT_NE(attached[i].first->queryX(attached[i].second), nullptr) << "start-up left out extension " << i;
    // The dictionary is looked up once, and the same pointer is read again after both teardowns.
    // The test therefore counts on the dictionary outliving them, with only its KoDbServices entry
    // gone.
    auto* services = KoRxDictionary::cast(korxSysRegistry()->getAt(u"ServiceDictionary"));
    ASSERT_NE(services->getAt(u"KoDbServices"), nullptr);
    ASSERT_NE(KoDbEventImp::koDbEventObj(), nullptr);

    // The shape-font engine holds a font and a substitution while the library runs.
    kodb::shld().textFont.fileName = u"romans.shx";
    // The text font and this record are two separate pieces of state; both get a name so that both
    // can be seen to become empty.
    kodb::fs_rec().fileName = u"romans.shx";
    kodb::fontSearchFolder() = u"/fonts";
    // With this mapping in place, a null answer from mapFontName further down shows that the map
    // was emptied.
    ASSERT_EQ(kodb::fontMap().addMapping(u"missing.shx", u"romans.shx"), 1);

    // Twice: the second finds nothing left to take off. The font state goes just before, as the library's unloading
    // lets it go.
    for (int run = 0; run < 2; ++run) {
        // This too is called in both runs, so it has to cope with font state that is already gone.
        kodb::releaseShapeFontState();
        kodb::killKoDb();
        // EXPECT instead of ASSERT, so one run lists all the extensions that stay and not just the
        // first.
        for (std::size_t i = 0; i < attached.size(); ++i)
            EXPECT_EQ(attached[i].first->queryX(attached[i].second), nullptr) << "extension " << i << " stays";
        EXPECT_EQ(kodbServices(), nullptr);
        EXPECT_EQ(services->getAt(u"KoDbServices"), nullptr);
        // The registry is fetched anew here, so it has to be usable after the teardown even though
        // its event entry is gone.
        EXPECT_EQ(korxSysRegistry()->getAt(u"KoRxEvent"), nullptr);
        EXPECT_EQ(KoDbEventImp::koDbEventObj(), nullptr);
        EXPECT_TRUE(kodb::shld().textFont.fileName.empty());
        EXPECT_TRUE(kodb::fs_rec().fileName.empty());
        // Unlike the two file names, the search folder does not go back to empty: its released
        // value is a question mark.
        EXPECT_EQ(kodb::fontSearchFolder(), u"?");
        EXPECT_EQ(kodb::mapFontName(u"missing.shx"), nullptr);
        // Whatever a folder attaches is among what the teardown takes off by name.
        for (const kodb::FolderTable* table : kodb::libraryClassTables())
            for (const kodb::ExtensionEntry& entry : table->extensions)
                EXPECT_EQ(entry.host()->queryX(entry.protocol()), nullptr)
                    << kodb::test::narrow(entry.host()->name()) << " keeps "
                    << kodb::test::narrow(entry.protocol()->name());
    }
}
