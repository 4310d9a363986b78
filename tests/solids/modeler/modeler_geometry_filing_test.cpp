#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "operations/cloning/clone_filers.h"
#include "solids/modeler/modeler_support.h"

namespace {

using kodb::test::SolidModelerTest;

/// An entity whose geometry is one body of the modeler.
class Shape : public KoDbEntity
{
public:
    Shape() : KoDbEntity(new KoDbImpModelerGeometry(this, true)) {}
    KoDbImpModelerGeometry& geometry() { return *static_cast<KoDbImpModelerGeometry*>(imp()); }
    BODY* body() { return reinterpret_cast<BODY*>(geometry().entity()); }
};

void holdBox(Shape& shape)
{
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(3, 4, 5, box), Tarn::eOk);
    shape.geometry().setEntity(reinterpret_cast<ENTITY*>(box));
}

// Through a drawing filer of each format the body comes back with its volume; the faces' material table follows
// from the 2010 format on.
TEST_F(SolidModelerTest, ABodyEntityFilesItsBodyInEveryFormat)
{
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        Shape source;
        holdBox(source);
        KoDbMemoryZsfFiler filer;
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(source.geometry().zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        Shape target;
        ASSERT_EQ(target.geometry().zsfInFields(&filer), Tarn::eOk);
        ASSERT_NE(target.body(), nullptr);
        EXPECT_NEAR(kodb::test::massProps(target.body()).volume, 60.0, 1e-9);
    }
}

// A copy filer carries the source's id and address, and the reader copies the body from the source in memory.
TEST_F(SolidModelerTest, ACopyFilerCopiesTheBodyInMemory)
{
    Shape source;
    holdBox(source);
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source.geometry().zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    Shape target;
    ASSERT_EQ(target.geometry().zsfInFields(&filer), Tarn::eOk);
    ASSERT_NE(target.body(), nullptr);
    EXPECT_NE(target.body(), source.body());
    EXPECT_NEAR(kodb::test::massProps(target.body()).volume, 60.0, 1e-9);
}

// What each filer carries after the common entity data: an empty entity writes only the record's empty flag and
// the display cache; a translation filer gets no body, only the table of face materials (none here). A save version
// requested for the next write is spent by it.
TEST_F(SolidModelerTest, EachFilerCarriesItsPartOfTheBody)
{
    Shape empty;
    KoDbMemoryZsfFiler file;
    file.setVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
    ASSERT_TRUE(kodbSetAcisZsfVer(2080));
    ASSERT_EQ(empty.geometry().zsfOutFields(&file), Tarn::eOk);
    EXPECT_EQ(kodb::requestedModelerSaveVersion(), 0);
    ASSERT_EQ(file.seek(0, 0), Tarn::eOk);
    Shape reader;
    ASSERT_EQ(reader.geometry().KoDbImpEntity::zsfInFields(&file), Tarn::eOk);
    std::int32_t isEmpty = 0;
    ASSERT_EQ(file.readBoolean(&isEmpty), Tarn::eOk);
    EXPECT_EQ(isEmpty, 1);
    void* cache = nullptr;
    ASSERT_EQ(kodb::modelerCreateDisplayCache(cache), Tarn::eOk);
    EXPECT_EQ(kodb::modelerReadDisplayCache(cache, &file), Tarn::eOk);
    (void)kodb::modelerDeleteDisplayCache(cache);
    std::uint32_t materials = 1;
    ASSERT_EQ(file.readUInt32(&materials), Tarn::eOk);
    EXPECT_EQ(materials, 0u);
    EXPECT_EQ(file.tell(), static_cast<std::int64_t>((file.data().bitEnd() + 7) / 8));

    Shape box;
    holdBox(box);
    KoDbIdMapping map;
    KoDbIdXlateFiler translation(map);
    ASSERT_EQ(box.geometry().zsfOutFields(&translation), Tarn::eOk);
    ASSERT_EQ(translation.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(reader.geometry().KoDbImpEntity::zsfInFields(&translation), Tarn::eOk);
    materials = 1;
    ASSERT_EQ(translation.readUInt32(&materials), Tarn::eOk);
    EXPECT_EQ(materials, 0u);
    std::uint32_t beyond = 0;
    EXPECT_NE(translation.readUInt32(&beyond), Tarn::eOk);
}

// While the modeler is disabled a body's record makes a proxy.
TEST_F(SolidModelerTest, ADisabledModelerMakesAProxyOfTheRecord)
{
    Shape source;
    holdBox(source);
    KoDbMemoryZsfFiler filer;
    ASSERT_EQ(source.geometry().zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    Shape target;
    const bool before = kodbDisableModeler(true);
    EXPECT_EQ(target.geometry().zsfInFields(&filer), Tarn::eMakeMeProxy);
    (void)kodbDisableModeler(before);
}

// Through an exchange filer the body comes back after the subclass marker; with the modeler disabled the record
// makes a proxy.
TEST_F(SolidModelerTest, ABodyEntityFilesItsBodyAsExchangeText)
{
    Shape source;
    holdBox(source);
    BagOutFiler out;
    ASSERT_EQ(source.geometry().ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    ASSERT_NE(chain, nullptr);
    {
        Shape target;
        BagInFiler in(chain, nullptr);
        in.haltAtClassBoundries(true);
        ASSERT_EQ(target.geometry().ztxInFields(&in), Tarn::eOk);
        ASSERT_NE(target.body(), nullptr);
        EXPECT_NEAR(kodb::test::massProps(target.body()).volume, 60.0, 1e-9);
    }
    {
        Shape target;
        BagInFiler in(chain, nullptr);
        in.haltAtClassBoundries(true);
        const bool before = kodbDisableModeler(true);
        EXPECT_EQ(target.geometry().ztxInFields(&in), Tarn::eMakeMeProxy);
        (void)kodbDisableModeler(before);
        EXPECT_EQ(target.body(), nullptr);
    }
    (void)koutRelRb(chain);
}

} // namespace
