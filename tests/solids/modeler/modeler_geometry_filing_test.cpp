#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/filer_types.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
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

} // namespace
