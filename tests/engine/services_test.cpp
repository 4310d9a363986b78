/*
 * Checks that the object kodbServices() returns is the very one the registry's ServiceDictionary
 * holds under its class name and that it is a kind of KoRxService, then calls its deleteImpObject
 * with null as the last step.
 */
#include <kodb/engine/services.h>

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include <gtest/gtest.h>

#include <string>

TEST(LibraryServices, TheServicesObjectStandsInTheServiceDictionary)
{
    KoDbServices* services = kodbServices();
    ASSERT_NE(services, nullptr);
    EXPECT_TRUE(korxServiceIsRegistered(u"KoDbServices"));
    auto* dictionary = KoRxDictionary::cast(korxSysRegistry()->getAt(u"ServiceDictionary"));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->getAt(u"KoDbServices"), services);
    EXPECT_EQ(std::u16string(services->isA()->name()), u"KoDbServices");
    EXPECT_TRUE(services->isKindOf(KoRxService::desc()));
    services->deleteImpObject(nullptr);
}
