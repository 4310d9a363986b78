/*
 * Registers snap modes with the process-wide manager and checks how typed keywords find them,
 * which registrations are refused, and how modes are switched on and off. The capitals in a local
 * keyword set the shortest abbreviation that matches, and where several modes match, registration
 * order and current state decide the answer. The manager outlives each test, so the fixture has to
 * take its modes out again.
 */
#include <kodb/database/entities/custom_osnap.h>

#include <gtest/gtest.h>

namespace {

class Mode : public KoDbCustomOsnapMode
{
public:
    // Only the pointers are kept, so the strings must outlive the mode; the literals used here do.
    Mode(const char16_t* local, const char16_t* global) : mLocal(local), mGlobal(global) {}
    const char16_t* localKeyword() override { return mLocal; }
    const char16_t* globalKeyword() override { return mGlobal; }
    KoRxClass* osnapInfoClass() override { return KoDbCustomOsnapInfo::desc(); }

private:
    const char16_t* mLocal;
    const char16_t* mGlobal;
};

/// Registers modes for one test and takes them out again: the manager is the process's.
class Osnap : public testing::Test
{
protected:
    // The manager holds pointers to members of this fixture, so they go before the fixture is
    // destroyed. A mode that a test never added just answers eKeyNotFound, which is ignored.
    void TearDown() override
    {
        for (Mode* mode : {&centre, &centreToo, &quarter})
            (void)manager->removeMode(mode);
    }
    KoDbCustomOsnapManager* manager = kodbCustomOsnapManager();
    Mode centre{u"CENter", u"_MIDDLE"};
    Mode centreToo{u"CEntral", u"_CORE"};
    Mode quarter{u"QUArter", u"_QUADRANT"};
};

TEST_F(Osnap, KeywordsNeedTheirCapitals)
{
    ASSERT_EQ(manager->addMode(&centre), Tarn::eOk);
    for (const char16_t* typed : {u"cen", u"CEN", u"cent", u"center"})
        EXPECT_EQ(manager->findOsnapMode(typed), &centre) << static_cast<int>(typed[0]);
    // "ce" falls short of the three capitals in CENter, and "cex" has enough letters but departs
    // from the keyword at the third.
    for (const char16_t* typed : {u"ce", u"c", u"cex", u"", u"_cen"})
        EXPECT_EQ(manager->findOsnapMode(typed), nullptr);
    EXPECT_EQ(manager->findOsnapMode(u"_middle"), &centre); // the global keyword
    EXPECT_EQ(manager->findOsnapMode(nullptr), nullptr);
}

TEST_F(Osnap, RegistrationRefusesDuplicatesAndIncompleteModes)
{
    ASSERT_EQ(manager->addMode(&centre), Tarn::eOk);
    // These modes are locals that TearDown does not know; that works because each addMode below is
    // refused.
    Mode sameLocal{u"center", u"_OTHER"};
    Mode sameGlobal{u"OTHer", u"_middle"};
    Mode noKeyword{nullptr, u"_X"};
    EXPECT_EQ(manager->addMode(&sameLocal), Tarn::eDuplicateKey);
    EXPECT_EQ(manager->addMode(&sameGlobal), Tarn::eDuplicateKey);
    EXPECT_EQ(manager->addMode(&noKeyword), Tarn::eInvalidKey);
    EXPECT_EQ(manager->removeMode(&quarter), Tarn::eKeyNotFound);
}

TEST_F(Osnap, ActivationFollowsRegistrationOrder)
{
    ASSERT_EQ(manager->addMode(&centre), Tarn::eOk);
    ASSERT_EQ(manager->addMode(&centreToo), Tarn::eOk);
    ASSERT_EQ(manager->addMode(&quarter), Tarn::eOk);
    EXPECT_FALSE(manager->isModeActive(u"qua"));
    EXPECT_EQ(manager->activateMode(u"cen"), Tarn::eOk); // both match: the first registered wins
    EXPECT_TRUE(manager->isModeActive(u"center"));
    EXPECT_FALSE(manager->isModeActive(u"central"));
    EXPECT_EQ(manager->activateMode(u"ce"), Tarn::eOk); // only CEntral has two capitals
    EXPECT_TRUE(manager->isModeActive(u"central"));
    // "cen" still resolves to centre, which the first activation switched on.
    EXPECT_EQ(manager->activateMode(u"cen"), Tarn::eAlreadyActive);
    EXPECT_EQ(manager->deactivateMode(u"qua"), Tarn::eAlreadyInactive);
    EXPECT_EQ(manager->activateMode(nullptr), Tarn::eInvalidKey);
    ASSERT_EQ(manager->removeMode(&centre), Tarn::eOk); // removing an active mode deactivates it
    EXPECT_FALSE(manager->isModeActive(u"center"));
}

TEST_F(Osnap, GlyphSizeIsTwiceTheHalfSizeOfThePreferences)
{
    EXPECT_EQ(manager->glyphSize(), 10);
}

} // namespace
