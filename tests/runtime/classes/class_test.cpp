/*
 * Exercises the runtime's class registry: registering by name, connecting parents, handing
 * protocol extensions down the tree, and tracking classes that come and go with modules.
 * Registration alone does not link a class to its parent, so the tests register first, then call
 * korxBuildClassHierarchy, and only then ask about ancestry. The registry is shared by the
 * process, so the fixture records the names it registers and removes them after each test. A fatal
 * error is thrown as FatalError until returnFromFatalErrors is called, after which it returns to
 * the caller and the failure result can be checked.
 */
#include "runtime/classes/imp_class.h"
#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/runtime_state.h"
#include "support/test_host.h"

#include <kodb/platform/interop/guid.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

namespace {

using kodb::test::FatalError;
using kodb::test::TestHost;

// A class of the tests' own, registered and deleted by each test that uses it.
class Shape : public KoRxObject
{
    KORX_DECLARE_MEMBERS(Shape);
    std::int32_t mSides = 0;
    // Makes clone work for shapes, as the copyFrom of KoRxObject ends in a fatal error.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override
    {
        // The cast gives null both for a null pointer and for an object of another class, so one
        // check covers the two. A Square passes, being derived from Shape.
        const Shape* shape = Shape::cast(other);
        if (!shape)
            return Tarn::eWrongObjectType;
        mSides = shape->mSides;
        return Tarn::eOk;
    }
};

// Adds nothing of its own; it is there to stand one level below Shape.
class Square : public Shape
{
    KORX_DECLARE_MEMBERS(Square);
};

} // namespace

// Options not named here keep their defaults, seen in the tests as maintenance version 0 and no
// application name.
KORX_CONS_DEFINE_MEMBERS(Shape, KoRxObject, .drawingVersion = 27, .proxyFlags = 1, .ztxName = u"SHAPE")
KORX_CONS_DEFINE_MEMBERS(Square, Shape)

namespace {

class Classes : public testing::Test
{
protected:
    // The results of remove are dropped, since a name may have no class behind it: the
    // registration was refused, or the test deleted the class itself.
    void TearDown() override
    {
        // Children first, so that no class outlives its parent's removal unconnected.
        for (auto it = mRegistered.rbegin(); it != mRegistered.rend(); ++it)
            (void)korxSysClasses()->remove(it->c_str());
    }

    // The name is recorded first, so that cleanup covers it even if the registration throws. The
    // class comes back unconnected, or null if it was refused and fatal errors return.
    KoRxClass* make(const std::u16string& name, const std::u16string& parent)
    {
        mRegistered.push_back(name);
        return newKoRxClass(name.c_str(), parent.c_str());
    }

    // Shape is listed and registered before Square, so that the backward walk in TearDown removes
    // the child first. The slots behind desc() are filled by rxInit.
    void registerShapes()
    {
        mRegistered.push_back(u"Shape");
        mRegistered.push_back(u"Square");
        Shape::rxInit();
        Square::rxInit();
        korxBuildClassHierarchy();
    }

    TestHost mHost;
    // Names in the order of registration; tests list parents before children where the order of
    // removal matters.
    std::vector<std::u16string> mRegistered;
};

TEST_F(Classes, KernelClassesAreRegisteredAndConnected)
{
    ASSERT_NE(KoRxObject::desc(), nullptr);
    EXPECT_EQ(KoRxObject::desc()->parentClass(), nullptr);
    EXPECT_TRUE(KoRxImpDictionary::desc()->isDerivedFrom(KoRxDictionary::desc()));
    EXPECT_TRUE(KoRxImpDictionary::desc()->isDerivedFrom(KoRxObject::desc()));
    EXPECT_FALSE(KoRxDictionary::desc()->isDerivedFrom(KoRxImpDictionary::desc()));
    EXPECT_EQ(korxSysRegistry()->getAt(u"ClassDictionary"), korxSysClasses());
    EXPECT_EQ(korxSysRegistry()->getAt(u"NoSuchKey"), nullptr);
}

TEST_F(Classes, DeclaredClassKnowsItselfAndCasts)
{
    registerShapes();
    KoRxClass* shapeClass = Shape::desc();
    ASSERT_NE(shapeClass, nullptr);
    EXPECT_EQ(std::u16string(shapeClass->name()), u"Shape");
    EXPECT_EQ(std::u16string(shapeClass->ztxName()), u"SHAPE");
    EXPECT_EQ(shapeClass->appName(), nullptr);
    // The -1 shows that the maintenance version is really written, since the expected value is 0.
    std::int32_t drawing = 0, maintenance = -1;
    shapeClass->getClassVersion(drawing, maintenance);
    EXPECT_EQ(drawing, 27);
    EXPECT_EQ(maintenance, 0);
    EXPECT_EQ(shapeClass->proxyFlags(), 1);

    Square square;
    // Going through the base pointer makes isA and cast find the class at run time instead of from
    // the static type.
    KoRxObject* object = &square;
    EXPECT_EQ(object->isA(), Square::desc());
    EXPECT_TRUE(object->isKindOf(Shape::desc()));
    EXPECT_EQ(Shape::cast(object), &square);
    EXPECT_EQ(KoRxDictionary::cast(object), nullptr);
    EXPECT_EQ(Shape::cast(nullptr), nullptr);
    // A class counts as derived from itself, but never from null.
    EXPECT_TRUE(Square::desc()->isDerivedFrom(Square::desc()));
    EXPECT_FALSE(Square::desc()->isDerivedFrom(nullptr));

    // Registering again through the class's own slot changes nothing.
    Square::rxInit();
    EXPECT_EQ(korxSysClasses()->getAt(u"Square"), Square::desc());
}

TEST_F(Classes, CreateAndCloneThroughTheClass)
{
    registerShapes();
    KoRxObject* made = Shape::desc()->create();
    ASSERT_NE(Shape::cast(made), nullptr);
    Shape::cast(made)->mSides = 5;
    // The copy must show 5 sides; a clone that only created a new object would have the default 0.
    // The caller owns both objects and deletes them.
    KoRxObject* copied = made->clone();
    ASSERT_NE(Shape::cast(copied), nullptr);
    EXPECT_EQ(Shape::cast(copied)->mSides, 5);
    delete copied;
    delete made;

    // A class without a pseudo-constructor makes nothing, and so clones nothing.
    EXPECT_EQ(KoRxDictionary::desc()->create(), nullptr);
}

TEST_F(Classes, CopyFromWithoutOverrideIsFatal)
{
    KoRxObject plain;
    EXPECT_THROW((void)plain.copyFrom(&plain), FatalError);
    EXPECT_EQ(mHost.fatalErrors().back(), u"Unimplemented KoRxObject::copyFrom() function invoked.\n");
    // From here the fatal error returns, so the code that copyFrom gives after reporting can be
    // seen.
    mHost.returnFromFatalErrors();
    EXPECT_EQ(plain.copyFrom(&plain), Tarn::eNotApplicable);
}

TEST_F(Classes, MissingParentIsFatalAndLateParentIsFound)
{
    // Without this the missing parent would throw out of korxBuildClassHierarchy, and the state of
    // the child afterwards could not be checked.
    mHost.returnFromFatalErrors();
    KoRxClass* child = make(u"TestChild", u"TestParent");
    korxBuildClassHierarchy();
    ASSERT_EQ(mHost.fatalErrors().size(), 1u);
    EXPECT_EQ(mHost.fatalErrors()[0], u"Class 'TestChild' parent named 'TestParent' not found.");
    EXPECT_EQ(child->parentClass(), nullptr);
}

// Connection runs in key order, so TestA connects to TestB before TestB has found TestC, whose extension
// TestB then passes down.
TEST_F(Classes, ParentConnectedLastPassesItsExtensionsDown)
{
    KoRxClass* protocol = make(u"TestProtocol", u"KoRxObject");
    KoRxClass* a = make(u"TestA", u"TestB");
    KoRxClass* b = make(u"TestB", u"TestC");
    KoRxClass* c = make(u"TestC", u"KoRxObject");
    KoRxObject extension;
    (void)c->addX(protocol, &extension);
    // The extension was added to TestC while nothing was connected, so TestA can get it only
    // through the links made here.
    korxBuildClassHierarchy();
    EXPECT_EQ(a->parentClass(), b);
    EXPECT_EQ(b->parentClass(), c);
    EXPECT_TRUE(a->isDerivedFrom(c));
    EXPECT_TRUE(a->isDerivedFrom(KoRxObject::desc()));
    EXPECT_FALSE(c->isDerivedFrom(a));
    EXPECT_EQ(b->queryX(protocol), &extension);
    EXPECT_EQ(a->queryX(protocol), &extension);
    // Removal travels the same way down: TestA held the extension only by inheritance and loses it
    // with TestC.
    EXPECT_EQ(c->delX(protocol), &extension);
    EXPECT_EQ(a->queryX(protocol), nullptr);
}

// A chain longer than the ancestors a class keeps beside its depth. Connection runs in key order, so each class
// connects before its parent has found its own, and the root's connection at the end settles the whole chain.
TEST_F(Classes, DerivationHoldsAtEveryDepthOfALongChain)
{
    constexpr int kLength = 10;
    // Depth 0 gets the letter J and depth 9 the letter A, so in key order the deepest class comes
    // first. A longer chain would run out of capital letters.
    const auto nameAt = [](int depth) { return u"TestDepth" + std::u16string(1, static_cast<char16_t>(u'J' - depth)); };
    std::vector<KoRxClass*> chain;
    for (int depth = 0; depth < kLength; ++depth)
        chain.push_back(make(nameAt(depth), depth == 0 ? u"KoRxObject" : nameAt(depth - 1)));
    korxBuildClassHierarchy();
    for (int i = 0; i < kLength; ++i) {
        EXPECT_TRUE(chain[i]->isDerivedFrom(KoRxObject::desc())) << i;
        EXPECT_FALSE(chain[i]->isDerivedFrom(KoRxDictionary::desc())) << i;
        // Covers all pairs: class 3 derives from classes 0 to 3, itself included, and not from 4
        // to 9.
        for (int j = 0; j < kLength; ++j)
            EXPECT_EQ(chain[i]->isDerivedFrom(chain[j]), i >= j) << i << " from " << j;
    }
    EXPECT_FALSE(KoRxObject::desc()->isDerivedFrom(chain[0]));
}

TEST_F(Classes, SealedParentsAreRefused)
{
    // A refusal then gives null, and the loop can go on to the next row.
    mHost.returnFromFatalErrors();
    struct Case
    {
        const char16_t* name;
        const char16_t* parent;
        bool accepted;
    };
    // The last row gets past the rule because its parent differs in case from the sealed name.
    // Only registration is tested: the hierarchy is not built, so whether that parent can be found
    // does not come up.
    const Case cases[] = {
        {u"KoDbFaceRecord", u"KoDbVertex", true},
        {u"KoDb2dVertex", u"KoDbVertex", true},
        {u"MyVertex", u"KoDbVertex", false},
        {u"MyPolyline", u"KoDb2dPolyline", false},
        {u"MyViewport", u"KoDbViewport", false},
        {u"MyPolyline2", u"kodb2dpolyline", true}, // the names compare exactly
    };
    for (const Case& c : cases) {
        // The library registers its own vertex classes: those show the rule through their place in the tree.
        if (auto* existing = static_cast<KoRxClass*>(korxSysClasses()->getAt(c.name))) {
            ASSERT_TRUE(c.accepted) << kodb::test::narrow(c.name);
            ASSERT_NE(existing->parentClass(), nullptr);
            EXPECT_EQ(std::u16string(existing->parentClass()->name()), c.parent);
            continue;
        }
        KoRxClass* made = make(c.name, c.parent);
        EXPECT_EQ(made != nullptr, c.accepted) << kodb::test::narrow(c.name);
        if (!c.accepted) {
            EXPECT_EQ(mHost.fatalErrors().back(),
                      u"Deriving from class " + std::u16string(c.parent) + u" is not allowed.");
        }
    }
}

TEST_F(Classes, SecondClassUnderOneNameIsFatal)
{
    make(u"TestTwice", u"KoRxObject");
    // Called directly, since make has already put the name on the cleanup list.
    EXPECT_THROW(newKoRxClass(u"TestTwice", u"KoRxObject"), FatalError);
    EXPECT_EQ(mHost.fatalErrors().back(), u"Attempt to register class 'TestTwice' twice.");
}

TEST_F(Classes, SlotHoldingAnotherClassIsAMismatch)
{
    make(u"TestMismatch", u"KoRxObject");
    KoRxClass* other = KoRxDictionary::desc();
    // The slot already holds the class of KoRxDictionary, while the name belongs to TestMismatch.
    // Registering must notice that the two disagree and not simply take either one.
    KoRxClass* slot = other;
    EXPECT_THROW(kodb::registerClass(slot, u"TestMismatch", u"KoRxObject", nullptr, {}), FatalError);
    EXPECT_EQ(mHost.fatalErrors().back(), u"!Class mismatch");
}

TEST_F(Classes, SlotsFilledOnTwoThreadsAtOnceAreAllClearedWhenTheClassGoes)
{
    KoRxClass* made = make(u"TestKeptTwice", u"KoRxObject");
    // Slots that outlive the class, as those of a module's statics do.
    constexpr std::size_t kSlots = 3000;
    static std::array<std::array<KoRxClass*, kSlots>, 2> slots{};
    // Each thread adds to an element of its own, and the sums are read after the joins, so no lock
    // is needed.
    std::array<std::size_t, 2> found{};
    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < slots.size(); ++thread)
        threads.emplace_back([&, thread] {
            // Each slot starts null and is filled with the class found by name. The registry also
            // has to remember the address of every slot, from both threads at once, to be able to
            // clear them later.
            for (KoRxClass*& slot : slots[thread])
                found[thread] += kodb::keptClass(slot, u"TestKeptTwice") == made ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found, (std::array<std::size_t, 2>{kSlots, kSlots}));
    (void)korxSysClasses()->remove(u"TestKeptTwice");
    // The class is gone already, so its name is taken off the cleanup list.
    mRegistered.pop_back();
    // One slot lost in the race between the threads would still point to the removed class and
    // make the count fall short.
    for (const auto& half : slots)
        EXPECT_EQ(std::count(half.begin(), half.end(), nullptr), static_cast<std::ptrdiff_t>(kSlots));
}

TEST_F(Classes, ExtensionsReachDescendantsThatHaveNoneOfTheirOwn)
{
    // TestBase has the children TestLeft and TestRight, and TestLeftLeaf sits below TestLeft. The
    // protocol is a class like the others, used only as a key.
    KoRxClass* protocol = make(u"TestProtocol", u"KoRxObject");
    KoRxClass* base = make(u"TestBase", u"KoRxObject");
    KoRxClass* left = make(u"TestLeft", u"TestBase");
    KoRxClass* leftLeaf = make(u"TestLeftLeaf", u"TestLeft");
    KoRxClass* right = make(u"TestRight", u"TestBase");
    korxBuildClassHierarchy();
    KoRxObject onBase, onLeft;

    EXPECT_EQ(base->queryX(protocol), nullptr); // never used as a protocol: no index given
    EXPECT_EQ(kodb::impOf(protocol)->protocolIndex(), KoRxImpClass::kNoProtocolIndex);

    // addX returns the extension that was in effect before, which is null for the first one.
    EXPECT_EQ(left->addX(protocol, &onLeft), nullptr);
    EXPECT_EQ(leftLeaf->queryX(protocol), &onLeft);
    // Added after TestLeft has its own, so passing it down must stop at TestLeft and fill only
    // TestRight.
    EXPECT_EQ(base->addX(protocol, &onBase), nullptr);
    EXPECT_EQ(right->queryX(protocol), &onBase);
    EXPECT_EQ(left->queryX(protocol), &onLeft);     // keeps its own
    EXPECT_EQ(leftLeaf->queryX(protocol), &onLeft); // keeps what it inherited from its own parent

    // The previous extension comes back, also when it was only inherited.
    KoRxObject onRight;
    EXPECT_EQ(right->addX(protocol, &onRight), &onBase);
    EXPECT_EQ(right->delX(protocol), &onRight);
    // With its own extension gone, TestRight falls back to the one on TestBase; it does not end up
    // with none.
    EXPECT_EQ(right->queryX(protocol), &onBase);

    EXPECT_EQ(base->delX(protocol), &onBase);
    EXPECT_EQ(right->queryX(protocol), nullptr);
    EXPECT_EQ(left->queryX(protocol), &onLeft);
    EXPECT_EQ(left->delX(protocol), &onLeft);
    // TestBase lost its extension earlier, so nothing is left above for the leaf to inherit.
    EXPECT_EQ(leftLeaf->queryX(protocol), nullptr);
    EXPECT_EQ(base->addX(nullptr, &onBase), nullptr);
}

TEST_F(Classes, ObjectsFindTheirClassExtensions)
{
    registerShapes();
    KoRxClass* protocol = make(u"TestProtocol", u"KoRxObject");
    korxBuildClassHierarchy();
    KoRxObject extension;
    (void)Shape::desc()->addX(protocol, &extension);
    Square square;
    EXPECT_EQ(square.queryX(protocol), &extension);
    EXPECT_EQ(square.x(protocol), &extension);
    (void)Shape::desc()->delX(protocol);
    EXPECT_EQ(square.queryX(protocol), nullptr);
    // x differs from queryX only when nothing is found: a fatal error takes the place of null.
    EXPECT_THROW(square.x(protocol), FatalError);
    EXPECT_EQ(mHost.fatalErrors().back(), u"Protocol Extension 'TestProtocol' not found.");
}

// A protocol class that goes away leaves no extension behind at its index for the next one to find.
TEST_F(Classes, FreedProtocolIndexIsClearedEverywhere)
{
    KoRxClass* base = make(u"TestBase", u"KoRxObject");
    // Not made through make, because the test removes this class itself.
    KoRxClass* oldProtocol = newKoRxClass(u"TestOldProtocol", u"KoRxObject");
    korxBuildClassHierarchy();
    KoRxObject stale;
    (void)base->addX(oldProtocol, &stale);
    // Read while the class still exists, to compare with the index its successor gets.
    const std::uint32_t index = kodb::impOf(oldProtocol)->protocolIndex();
    (void)korxSysClasses()->remove(u"TestOldProtocol");

    KoRxClass* newProtocol = make(u"TestNewProtocol", u"KoRxObject");
    korxBuildClassHierarchy();
    // Gives the new protocol its index without adding an extension. As the freed index is used
    // again, an entry left on TestBase would now answer for the wrong protocol.
    kodb::impOf(newProtocol)->establishPEIndex();
    EXPECT_EQ(kodb::impOf(newProtocol)->protocolIndex(), index);
    EXPECT_EQ(base->queryX(newProtocol), nullptr);
}

TEST_F(Classes, ClassesCompareByNameWithoutCase)
{
    KoRxClass* alpha = make(u"TestAlpha", u"KoRxObject");
    // Cloning a class gives a second object with the same name, so the two are equal by name and
    // not by address. The caller deletes it.
    KoRxObject* twin = alpha->clone();
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(alpha->isEqualTo(twin));
    EXPECT_EQ(alpha->comparedTo(twin), KoRx::kEqual);
    EXPECT_EQ(alpha->comparedTo(KoRxObject::desc()), KoRx::kGreaterThan); // "testalpha" after "korxobject"
    EXPECT_EQ(KoRxObject::desc()->comparedTo(alpha), KoRx::kLessThan);
    // The dictionary is not a class, so it is not equal to one.
    EXPECT_FALSE(alpha->isEqualTo(korxSysClasses()));
    EXPECT_EQ(alpha->comparedTo(nullptr), KoRx::kNotOrderable);
    delete twin;
}

TEST_F(Classes, HierarchyTreeListsAncestorsAndDescendants)
{
    make(u"TestBase", u"KoRxObject");
    make(u"TestLeft", u"TestBase");
    make(u"TestRight", u"TestBase");
    // Registered after TestRight, yet printed under TestLeft: the list follows the tree and not
    // the order of registration.
    make(u"TestLeftLeaf", u"TestLeft");
    korxBuildClassHierarchy();
    // Drops whatever was printed up to now, so that the comparison sees the tree alone.
    mHost.clearOutput();
    static_cast<KoRxClass*>(korxSysClasses()->getAt(u"TestBase"))->classHierarchyTree();
    const std::string printed = kodb::test::narrow(mHost.output());
    // Ancestors come first, from the root down, and then the descendants, each branch finished
    // before the next. Every level is indented by four more spaces. Other children of KoRxObject
    // are left out.
    EXPECT_EQ(printed, "\nClass Hierarchy for:  'TestBase'\n\n"
                       "KoRxObject\n"
                       "    TestBase\n"
                       "        TestLeft\n"
                       "            TestLeftLeaf\n"
                       "        TestRight\n"
                       "\nEnd of List\n");
}

TEST_F(Classes, UIContextsAreKeptOncePerObject)
{
    KoRxClass* aClass = make(u"TestContexts", u"KoRxObject");
    KoRxObject object;
    // Only its address matters, as a module pointer that is not null and can be told from the
    // other one.
    int module = 0;
    EXPECT_FALSE(aClass->setUIContext(nullptr, &module));
    EXPECT_FALSE(aClass->setUIContext(&object, nullptr));
    EXPECT_TRUE(aClass->setUIContext(&object, &module));
    // The object is the key, so a second entry for it is refused.
    EXPECT_FALSE(aClass->setUIContext(&object, &module));
    KoRxObject other;
    int otherModule = 0;
    EXPECT_TRUE(aClass->setUIContext(&other, &otherModule));
    const std::vector<KoRxClass::EditCMInfo>& contexts = aClass->UIContext();
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[0].object, &object);
    EXPECT_EQ(contexts[0].module, &module);
    EXPECT_EQ(contexts[1].object, &other);
    EXPECT_TRUE(aClass->delUIContext(&object));
    EXPECT_FALSE(aClass->delUIContext(&object));
    ASSERT_EQ(aClass->UIContext().size(), 1u);
    EXPECT_EQ(aClass->UIContext()[0].module, &otherModule);
}

TEST_F(Classes, NewClassListsAreEmptyOutsideModuleLoads)
{
    make(u"TestOutside", u"KoRxObject");
    EXPECT_EQ(korxNumNewClasses(), 0);
    EXPECT_EQ(korxNthNewClass(0), nullptr);
    EXPECT_EQ(korxNumDeletedClasses(), 0);
    EXPECT_TRUE(korx_PrintNullPtr(nullptr));
    EXPECT_FALSE(korx_PrintNullPtr(korxSysClasses()));
}

// The lists are read only by the outermost load or unload; a class with a fixed object type never leaves.
TEST_F(Classes, NewAndDeletedClassListsBelongToTheOutermostLoad)
{
    kodb::RuntimeState& state = kodb::runtimeState();
    // Plays the part of a module load by setting the depth by hand; classes registered meanwhile
    // are listed as new.
    state.loadDepth = 1;
    KoRxClass* loaded = make(u"TestLoaded", u"KoRxObject");
    EXPECT_EQ(korxNumNewClasses(), 1);
    EXPECT_EQ(korxNthNewClass(0), loaded);
    // The nested depth hides the list without emptying it, which is why it is cleared by hand
    // afterwards.
    state.loadDepth = 2; // a module loading another
    EXPECT_EQ(korxNumNewClasses(), 0);
    EXPECT_EQ(korxNthNewClass(0), nullptr);
    state.loadDepth = 0;
    state.newClasses.clear();

    KoRxClass* fixed = make(u"TestFixed", u"KoRxObject");
    static_cast<KoRxImpClass*>(fixed)->setFixedObjectType(17);
    state.unloadDepth = 1;
    // The class with a fixed object type ignores this call, so only the next one shows up in the
    // list of deleted classes.
    deleteKoRxClass(fixed);
    deleteKoRxClass(loaded);
    EXPECT_EQ(korxNumDeletedClasses(), 1);
    EXPECT_EQ(korxNthDeletedClass(0), loaded);
    state.unloadDepth = 2;
    EXPECT_EQ(korxNumDeletedClasses(), 0);
    state.unloadDepth = 0;
    state.deletedClasses.clear();
}

// Does not use the Classes fixture: only the settings store is involved, with one key per class
// name and the id as text in its CLSID value.
TEST(ClassIds, ComeFromTheSettingsStore)
{
    using namespace kodb::platform;
    SettingsKey key;
    ASSERT_EQ(
        SettingsKey::create(SettingsRoot::localMachine, u"SOFTWARE\\Corvanex\\Plexibase\\ActiveXCLSID\\KoDbLine", key),
        SystemError::success);
    ASSERT_EQ(key.write(u"CLSID", SettingValue::ofText(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}")),
              SystemError::success);
    Guid id;
    EXPECT_EQ(CLSIDFromKoRxClassName(u"KoDbLine", id), 0);
    // The first eight hex digits of the text form data1, and the last two are the final byte of
    // data4.
    EXPECT_EQ(id.data1, 0x0A1B2C3Du);
    EXPECT_EQ(id.data4[7], 0xF9);

    // Returned when there is no usable text to read: the key is missing, the name is too long, or
    // the value is of another kind. Text that is there but is no class id gets a different code.
    const auto failed = static_cast<std::int32_t>(0x80004005u);
    EXPECT_EQ(CLSIDFromKoRxClassName(u"KoDbCircle", id), failed); // no key
    EXPECT_EQ(CLSIDFromKoRxClassName(std::u16string(300, u'x').c_str(), id), failed);
    ASSERT_EQ(key.write(u"CLSID", SettingValue::ofText(u"not a class id")), SystemError::success);
    EXPECT_EQ(CLSIDFromKoRxClassName(u"KoDbLine", id), static_cast<std::int32_t>(0x800401F3u));
    EXPECT_EQ(id.data1, 0x0A1B2C3Du); // left as it was
    // Replaces the text by a number under the same name, so the value is found but has the wrong
    // kind.
    ASSERT_EQ(key.write(u"CLSID", SettingValue::ofNumber32(5)), SystemError::success);
    EXPECT_EQ(CLSIDFromKoRxClassName(u"KoDbLine", id), failed);
}

} // namespace
