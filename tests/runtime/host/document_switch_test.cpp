/*
 * Checks that guards put the host back as they found it: the document guard makes a database's
 * document current, or locks it when the switch is refused, and the working-database guard
 * restores the previous database. The fakes are reached through tarnInternalServices of the
 * current host and write down what they are asked, so a test can read both the state and the order
 * of calls. The later tests run the shim functions for scale names, user breaks and scan faults.
 */
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/runtime/host/document_switch.h>
#include <kodb/runtime/host/internal_services.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Documents : TarnDocumentManager
{
    // Starts at first, so that a switch to second is a real change. The initialiser takes just the
    // address, which is valid before first has its value.
    void* current = &first;
    int first = 0, second = 0;
    bool refuseSwitch = false;
    std::vector<std::string> calls;

    void* curDocument() override { return current; }
    void* document(const KoDbDatabase* database) override
    {
        // The two ints serve as documents and their addresses as databases: a pointer equal to
        // &second means second, and any other pointer, null included, means first. The pointers
        // are compared and not dereferenced.
        return database == reinterpret_cast<const KoDbDatabase*>(&second) ? &second : &first;
    }
    Tarn::ErrorStatus lockDocument(void*, std::int32_t mode, const char16_t*, const char16_t*, bool) override
    {
        calls.push_back("lock " + std::to_string(mode));
        return Tarn::eOk;
    }
    Tarn::ErrorStatus unlockDocument(void*) override
    {
        calls.push_back("unlock");
        return Tarn::eOk;
    }
    Tarn::ErrorStatus setCurDocument(void* document, std::int32_t mode, bool) override
    {
        // Recorded before the refusal check, so a refused switch still shows up in calls as
        // "current 4".
        calls.push_back("current " + std::to_string(mode));
        if (refuseSwitch)
            return Tarn::eNotApplicable;
        current = document;
        return Tarn::eOk;
    }
};

struct Services : TarnInternalServices
{
    Documents documents;
    std::vector<KoDbDatabase*> told;
    TarnDocumentManager* documentManager() override { return &documents; }
    void workingDatabaseChanged(KoDbDatabase* database) override { told.push_back(database); }
};

class DocumentHost : public kodb::test::TestHost
{
public:
    TarnInternalServices* tarnInternalServices() override { return &services; }
    Services services;
};

TEST(DocumentSwitch, MakesTheDatabasesDocumentCurrentAndBack)
{
    DocumentHost host;
    Documents& documents = host.services.documents;
    const auto* other = reinterpret_cast<const KoDbDatabase*>(&documents.second);
    {
        const KoDbDocumentSwitchGuard guard(other);
        EXPECT_EQ(documents.current, &documents.second);
    }
    EXPECT_EQ(documents.current, &documents.first);
    EXPECT_EQ(documents.calls, (std::vector<std::string>{"current 4", "current 0"}));

    // A document that is current already, or that cannot be made so, is locked instead.
    documents.calls.clear();
    documents.refuseSwitch = true;
    {
        const KoDbDocumentSwitchGuard guard(other);
    }
    // The guard tried the switch, was refused, locked with the same mode 4 and unlocked when it
    // ended. No "current 0" follows, since current had not moved.
    EXPECT_EQ(documents.calls, (std::vector<std::string>{"current 4", "lock 4", "unlock"}));
}

TEST(DocumentSwitch, WorkingDatabaseIsToldOnce)
{
    DocumentHost host;
    KoDbDatabase drawing(false, true);
    KoDbDatabase* database = &drawing;
    host.setWorkingDatabase(database);
    EXPECT_EQ(host.workingDatabase(), database);
    EXPECT_EQ(host.services.told, std::vector<KoDbDatabase*>{database});
    const KoDbDocumentSwitchGuard nothing(nullptr);
}

} // namespace

#include <kodb/runtime/host/host_shims.h>

namespace {

struct ScaleServices : TarnInternalServices
{
    NamedScale scales[2] = {{u"1:2", 1, 2}, {u"1:4", 1, 4}};
    bool released = false;
    const NamedScale* namedScales(std::int32_t& count) override
    {
        count = 2;
        return scales;
    }
    void releaseNamedScales(const NamedScale*) override { released = true; }
};

class ScaleHost : public kodb::test::TestHost
{
public:
    TarnInternalServices* tarnInternalServices() override { return &services; }
    ScaleServices services;
};

TEST(HostShims, ScaleNamesBreaksGuardsAndScanFaults)
{
    std::u16string name;
    {
        kodb::test::TestHost plain;
        EXPECT_FALSE(kodbScaleName(0.5, name));
        EXPECT_FALSE(kodbUserBreak());
        plain.requestBreak();
        EXPECT_TRUE(kodbUserBreak());
        EXPECT_THROW(kodbScanFatal(30), kodb::test::FatalError);
        EXPECT_EQ(plain.fatalErrors().back(), u"!SCANDR 30");
    }
    ScaleHost host;
    EXPECT_TRUE(kodbScaleName(0.25, name));
    EXPECT_EQ(name, u"1:4");
    EXPECT_TRUE(host.services.released);
    // 0.3 lies between the two listed ratios, 0.25 and 0.5, and matches neither; the text 1:4 left
    // by the lookup before must be cleared.
    EXPECT_FALSE(kodbScaleName(0.3, name));
    EXPECT_EQ(name, u"");

    KoDbDatabase drawing(false, true);
    KoDbDatabase* database = &drawing;
    {
        const KoDbWorkingDatabaseGuard guard(database);
        EXPECT_EQ(host.workingDatabase(), database);
        // A null database makes the guard change nothing: the outer guard's drawing stays in
        // force, and once both have ended the host is back at no database.
        const KoDbWorkingDatabaseGuard nested(nullptr);
        EXPECT_EQ(host.workingDatabase(), database);
    }
    EXPECT_EQ(host.workingDatabase(), nullptr);
}

} // namespace
