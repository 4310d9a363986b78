/*
 * Checks the runtime class descriptors of the dynamic block classes: their names, parents,
 * versions, proxy flags and whether they can make instances. One table holds the expected
 * registration of each stored class, and the first test walks it, reading the descriptor through
 * desc(), creating an object, then registering again to show that nothing moves. The other tests
 * cover lookup of authoring entity classes by kind number, bases that refuse to make instances,
 * and the grips reactor. The tests share only the constant table and need no particular order, but
 * descriptors must already be registered, or become so inside desc(), since the table test reads
 * them before it calls rxInit.
 */
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/process_settings.h>

#include "parametric/dynblocks/grips/app_entity_grips_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One row of expected registration data. A row fails if the class's direct parent, record name,
// maintenance version or proxy flags differ, so changing any of these in a class means changing
// its row too.
struct Registered
{
    // Holds the function rather than its result, so building the table at static initialisation
    // calls nothing in the library; the descriptor is fetched only when the test runs.
    KoRxClass* (*desc)();
    // Name of the immediate parent, not of some further ancestor. KoDbBlockRotateAction, for
    // instance, must sit directly under KoDbBlockActionWithBasePt, so slipping a new class in
    // between would fail the row.
    const char16_t* parent;
    const char16_t* recordName;
    std::int32_t maintenanceVersion;
    // Rows whose record name ends in ENTITY expect 1025; all the others expect 1153.
    std::int32_t proxyFlags;
    // Null when a row leaves it out, as the last two do; the test then skips the repeat
    // registration for that row. The parameter type in the pointer also picks the overload of
    // rxInit that takes a callback.
    void (*rxInitWithCallback)(KoRxAppNameCallback) = nullptr;
};

// The stored classes, with the record names, versions and proxy flags that drawings carry.
const Registered kStored[] = {
    {&KoDbBlockLinearParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKLINEARPARAMETER", 55, 1153,
     &KoDbBlockLinearParameter::rxInit},
    {&KoDbBlockPolarParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKPOLARPARAMETER", 55, 1153,
     &KoDbBlockPolarParameter::rxInit},
    {&KoDbBlockXYParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKXYPARAMETER", 55, 1153,
     &KoDbBlockXYParameter::rxInit},
    {&KoDbBlockPointParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKPOINTPARAMETER", 55, 1153,
     &KoDbBlockPointParameter::rxInit},
    {&KoDbBlockBasepointParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKBASEPOINTPARAMETER", 55, 1153,
     &KoDbBlockBasepointParameter::rxInit},
    {&KoDbBlockRotationParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKROTATIONPARAMETER", 55, 1153,
     &KoDbBlockRotationParameter::rxInit},
    {&KoDbBlockFlipParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKFLIPPARAMETER", 55, 1153,
     &KoDbBlockFlipParameter::rxInit},
    {&KoDbBlockAlignmentParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKALIGNMENTPARAMETER", 55, 1153,
     &KoDbBlockAlignmentParameter::rxInit},
    {&KoDbBlockVisibilityParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKVISIBILITYPARAMETER", 55, 1153,
     &KoDbBlockVisibilityParameter::rxInit},
    {&KoDbBlockLookupParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKLOOKUPPARAMETER", 55, 1153,
     &KoDbBlockLookupParameter::rxInit},
    {&KoDbBlockGripExpr::desc, u"KoDbEvalExpr", u"BLOCKGRIPLOCATIONCOMPONENT", 20, 1153, &KoDbBlockGripExpr::rxInit},
    {&KoDbBlockXYGrip::desc, u"KoDbBlockGrip", u"BLOCKXYGRIP", 55, 1153, &KoDbBlockXYGrip::rxInit},
    {&KoDbBlockLinearGrip::desc, u"KoDbBlockGrip", u"BLOCKLINEARGRIP", 55, 1153, &KoDbBlockLinearGrip::rxInit},
    {&KoDbBlockPolarGrip::desc, u"KoDbBlockGrip", u"BLOCKPOLARGRIP", 55, 1153, &KoDbBlockPolarGrip::rxInit},
    {&KoDbBlockRotationGrip::desc, u"KoDbBlockGrip", u"BLOCKROTATIONGRIP", 55, 1153, &KoDbBlockRotationGrip::rxInit},
    {&KoDbBlockFlipGrip::desc, u"KoDbBlockGrip", u"BLOCKFLIPGRIP", 55, 1153, &KoDbBlockFlipGrip::rxInit},
    {&KoDbBlockAlignmentGrip::desc, u"KoDbBlockGrip", u"BLOCKALIGNMENTGRIP", 55, 1153, &KoDbBlockAlignmentGrip::rxInit},
    {&KoDbBlockVisibilityGrip::desc, u"KoDbBlockGrip", u"BLOCKVISIBILITYGRIP", 55, 1153,
     &KoDbBlockVisibilityGrip::rxInit},
    {&KoDbBlockLookupGrip::desc, u"KoDbBlockGrip", u"BLOCKLOOKUPGRIP", 55, 1153, &KoDbBlockLookupGrip::rxInit},
    {&KoDbBlockMoveAction::desc, u"KoDbBlockAction", u"BLOCKMOVEACTION", 55, 1153, &KoDbBlockMoveAction::rxInit},
    {&KoDbBlockStretchAction::desc, u"KoDbBlockAction", u"BLOCKSTRETCHACTION", 55, 1153,
     &KoDbBlockStretchAction::rxInit},
    {&KoDbBlockPolarStretchAction::desc, u"KoDbBlockAction", u"BLOCKPOLARSTRETCHACTION", 55, 1153,
     &KoDbBlockPolarStretchAction::rxInit},
    {&KoDbBlockRotateAction::desc, u"KoDbBlockActionWithBasePt", u"BLOCKROTATEACTION", 55, 1153,
     &KoDbBlockRotateAction::rxInit},
    {&KoDbBlockScaleAction::desc, u"KoDbBlockActionWithBasePt", u"BLOCKSCALEACTION", 55, 1153,
     &KoDbBlockScaleAction::rxInit},
    {&KoDbBlockFlipAction::desc, u"KoDbBlockAction", u"BLOCKFLIPACTION", 55, 1153, &KoDbBlockFlipAction::rxInit},
    {&KoDbBlockArrayAction::desc, u"KoDbBlockAction", u"BLOCKARRAYACTION", 55, 1153, &KoDbBlockArrayAction::rxInit},
    {&KoDbBlockLookupAction::desc, u"KoDbBlockAction", u"BLOCKLOOKUPACTION", 55, 1153, &KoDbBlockLookupAction::rxInit},
    {&KoDbBlockLinearParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"LINEARPARAMETERENTITY", 55, 1025,
     &KoDbBlockLinearParameterEntity::rxInit},
    {&KoDbBlockPolarParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"POLARPARAMETERENTITY", 55, 1025,
     &KoDbBlockPolarParameterEntity::rxInit},
    {&KoDbBlockXYParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"XYPARAMETERENTITY", 55, 1025,
     &KoDbBlockXYParameterEntity::rxInit},
    {&KoDbBlockPointParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"POINTPARAMETERENTITY", 55, 1025,
     &KoDbBlockPointParameterEntity::rxInit},
    {&KoDbBlockBasepointParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"BASEPOINTPARAMETERENTITY", 55, 1025,
     &KoDbBlockBasepointParameterEntity::rxInit},
    {&KoDbBlockRotationParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"ROTATIONPARAMETERENTITY", 55, 1025,
     &KoDbBlockRotationParameterEntity::rxInit},
    {&KoDbBlockFlipParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"FLIPPARAMETERENTITY", 55, 1025,
     &KoDbBlockFlipParameterEntity::rxInit},
    {&KoDbBlockAlignmentParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"ALIGNMENTPARAMETERENTITY", 55, 1025,
     &KoDbBlockAlignmentParameterEntity::rxInit},
    {&KoDbBlockVisibilityParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"VISIBILITYPARAMETERENTITY", 55, 1025,
     &KoDbBlockVisibilityParameterEntity::rxInit},
    {&KoDbBlockLookupParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"LOOKUPPARAMETERENTITY", 55, 1025,
     &KoDbBlockLookupParameterEntity::rxInit},
    {&KoDbBlockXYGripEntity::desc, u"KoDbBlockGripEntity", u"XYGRIPENTITY", 55, 1025, &KoDbBlockXYGripEntity::rxInit},
    {&KoDbBlockLinearGripEntity::desc, u"KoDbBlockGripEntity", u"LINEARGRIPENTITY", 55, 1025,
     &KoDbBlockLinearGripEntity::rxInit},
    {&KoDbBlockPolarGripEntity::desc, u"KoDbBlockGripEntity", u"POLARGRIPENTITY", 55, 1025,
     &KoDbBlockPolarGripEntity::rxInit},
    {&KoDbBlockRotationGripEntity::desc, u"KoDbBlockGripEntity", u"ROTATIONGRIPENTITY", 55, 1025,
     &KoDbBlockRotationGripEntity::rxInit},
    {&KoDbBlockFlipGripEntity::desc, u"KoDbBlockGripEntity", u"FLIPGRIPENTITY", 55, 1025,
     &KoDbBlockFlipGripEntity::rxInit},
    {&KoDbBlockAlignmentGripEntity::desc, u"KoDbBlockGripEntity", u"ALIGNMENTGRIPENTITY", 55, 1025,
     &KoDbBlockAlignmentGripEntity::rxInit},
    {&KoDbBlockVisibilityGripEntity::desc, u"KoDbBlockGripEntity", u"VISIBILITYGRIPENTITY", 55, 1025,
     &KoDbBlockVisibilityGripEntity::rxInit},
    {&KoDbBlockLookupGripEntity::desc, u"KoDbBlockGripEntity", u"LOOKUPGRIPENTITY", 55, 1025,
     &KoDbBlockLookupGripEntity::rxInit},
    {&KoDbBlockMoveActionEntity::desc, u"KoDbBlockActionEntity", u"MOVEACTIONENTITY", 55, 1025,
     &KoDbBlockMoveActionEntity::rxInit},
    {&KoDbBlockStretchActionEntity::desc, u"KoDbBlockActionEntity", u"STRETCHACTIONENTITY", 55, 1025,
     &KoDbBlockStretchActionEntity::rxInit},
    {&KoDbBlockPolarStretchActionEntity::desc, u"KoDbBlockActionEntity", u"POLARSTRETCHACTIONENTITY", 55, 1025,
     &KoDbBlockPolarStretchActionEntity::rxInit},
    {&KoDbBlockRotateActionEntity::desc, u"KoDbBlockActionEntityWithBasePt", u"ROTATEACTIONENTITY", 55, 1025,
     &KoDbBlockRotateActionEntity::rxInit},
    {&KoDbBlockScaleActionEntity::desc, u"KoDbBlockActionEntityWithBasePt", u"SCALEACTIONENTITY", 55, 1025,
     &KoDbBlockScaleActionEntity::rxInit},
    {&KoDbBlockFlipActionEntity::desc, u"KoDbBlockActionEntity", u"FLIPACTIONENTITY", 55, 1025,
     &KoDbBlockFlipActionEntity::rxInit},
    {&KoDbBlockArrayActionEntity::desc, u"KoDbBlockActionEntity", u"ARRAYACTIONENTITY", 55, 1025,
     &KoDbBlockArrayActionEntity::rxInit},
    {&KoDbBlockLookupActionEntity::desc, u"KoDbBlockActionEntity", u"LOOKUPACTIONENTITY", 55, 1025,
     &KoDbBlockLookupActionEntity::rxInit},
    {&KoDbBlockRepresentationData::desc, u"KoDbObject", u"KODB_BLOCKREPRESENTATION_DATA", 58, 1153},
    {&KoDbDynamicBlockPurgePreventer::desc, u"KoDbBlockRepresentationData", u"KODB_DYNAMICBLOCKPURGEPREVENTER_VERSION",
     61, 1153},
};

// Wraps a C string so that EXPECT_EQ compares characters instead of addresses. Null becomes an
// empty string, which avoids building a std::u16string from null but also makes null and empty
// look alike; a check that must tell them apart has to compare the raw pointer.
std::u16string text(const char16_t* value)
{
    return value ? value : u"";
}

TEST(DynamicBlockClasses, StoredClassesCarryTheirRecordNamesAndMakeInstancesOfThemselves)
{
    // The ASSERT checks in this loop return from the whole test, so one failing there leaves the
    // later rows unchecked. A failing EXPECT is recorded and the loop goes on.
    for (const Registered& entry : kStored) {
        KoRxClass* rxClass = entry.desc();
        ASSERT_NE(rxClass, nullptr);
        const std::u16string name = text(rxClass->name());
        // Names the class in any failure reported during this pass, as all rows share the same
        // lines of code. Each char16_t is narrowed to char, which keeps ASCII class names intact.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(text(rxClass->ztxName()), entry.recordName);
        // Must come before the next check, which dereferences the parent.
        ASSERT_NE(rxClass->parentClass(), nullptr);
        EXPECT_EQ(text(rxClass->parentClass()->name()), entry.parent);
        // Starting from zero means a call that left these untouched would fail below, since no row
        // expects a zero in either.
        std::int32_t drawing = 0;
        std::int32_t maintenance = 0;
        rxClass->getClassVersion(drawing, maintenance);
        // The drawing version is 25 for every row, so it is not a table column; the maintenance
        // version varies, with 20, 55, 58 and 61 in use.
        EXPECT_EQ(drawing, 25);
        EXPECT_EQ(maintenance, entry.maintenanceVersion);
        EXPECT_EQ(rxClass->proxyFlags(), entry.proxyFlags);
        EXPECT_EQ(text(rxClass->appName()), u"Plexibase Classes");
        // The caller owns what create() returns. The unique_ptr frees it at the end of the pass,
        // and also when an ASSERT leaves early.
        std::unique_ptr<KoRxObject> made(rxClass->create());
        ASSERT_NE(made, nullptr);
        // Compares descriptor addresses, so an object of the parent class or of a derived one
        // would not pass. This catches a class registered with another class's creation function.
        EXPECT_EQ(made->isA(), rxClass);
        // The form that takes the host's application-name callback registers the same class: a second time, it
        // changes nothing.
        if (entry.rxInitWithCallback) {
            // The callback does nothing and leaves its name reference as it was, so the
            // application name checked below has to be the one already registered.
            entry.rxInitWithCallback([](const KoRxClass*, char16_t*&, std::int32_t) {});
            // The descriptor must keep its address, because pointers to it, like rxClass here, are
            // held and compared across the second registration.
            EXPECT_EQ(entry.desc(), rxClass);
            EXPECT_EQ(rxClass->proxyFlags(), entry.proxyFlags);
            EXPECT_EQ(text(rxClass->appName()), u"Plexibase Classes");
        }
    }
}

// The host names the kinds of authoring entities by number; the ends of each group and the numbers outside.
TEST(DynamicBlockClasses, TheHostsKindNumbersNameTheAuthoringEntityClasses)
{
    // Pinning the ends exposes an insertion or removal inside a group: 1Pt parameters run from 3
    // to 7, 2Pt parameters from 8 to 14 and grips from 15 to 23. The neighbours 18 and 19 also fix
    // an order within the grips. 0 and 34 lie just outside the numbers 1 to 33, and -1 covers a
    // negative argument; these must give null.
    const std::pair<std::int32_t, KoRxClass*> kinds[] = {
        {1, KoDbBlockElementEntity::desc()},
        {3, KoDbBlock1PtParameterEntity::desc()},
        {7, KoDbBlockVisibilityParameterEntity::desc()},
        {8, KoDbBlock2PtParameterEntity::desc()},
        {14, KoDbBlockAlignmentParameterEntity::desc()},
        {15, KoDbBlockGripEntity::desc()},
        {18, KoDbBlockRotationGripEntity::desc()},
        {19, KoDbBlockPolarGripEntity::desc()},
        {23, KoDbBlockAlignmentGripEntity::desc()},
        {24, KoDbBlockActionEntity::desc()},
        {28, KoDbBlockLookupActionEntity::desc()},
        {29, KoDbBlockActionEntityWithBasePt::desc()},
        {30, KoDbBlockScaleActionEntity::desc()},
        {33, KoDbBlockArrayActionEntity::desc()},
        {0, nullptr},
        {34, nullptr},
        {-1, nullptr},
    };
    // The kind is streamed into the message because the values compared are only pointers. EXPECT
    // lets every pair be tried even after a mismatch.
    for (const auto& [kind, expected] : kinds)
        EXPECT_EQ(kodbGetRxClassPtr(kind), expected) << kind;
}

// These classes are registered, and so have descriptors, but create() gives null for them. Code
// that creates objects through a descriptor therefore has to check the result.
TEST(DynamicBlockClasses, AbstractBasesMakeNothing)
{
    for (KoRxClass* rxClass : {KoDbBlockElement::desc(), KoDbBlockParameter::desc(), KoDbBlock1PtParameter::desc(),
                               KoDbBlock2PtParameter::desc(), KoDbBlockGrip::desc(), KoDbBlockAction::desc(),
                               KoDbBlockActionWithBasePt::desc(), KoDbBlockElementEntity::desc(),
                               KoDbBlockGripEntity::desc(), KoDbBlockActionEntity::desc()}) {
        ASSERT_NE(rxClass, nullptr);
        EXPECT_EQ(rxClass->create(), nullptr);
        // Compares the raw pointer on purpose: text() would turn null into an empty string and
        // hide the difference between no record name and an empty one.
        EXPECT_EQ(rxClass->ztxName(), nullptr);
    }
}

// Unlike the stored classes, this one expects version 0 and 0, and its parent is compared by
// descriptor instead of by name.
TEST(DynamicBlockClasses, TheReferenceGripsReactorMakesAFreshInstanceUnderItsProtocol)
{
    KoRxClass* rxClass = KoDbImpAppEntityGrips::desc();
    ASSERT_NE(rxClass, nullptr);
    EXPECT_EQ(rxClass->parentClass(), KoDbAppEntityGrips::desc());
    // Starts at -1 because zero is the expected answer here; starting from zero would let a call
    // that wrote nothing pass.
    std::int32_t drawing = -1;
    std::int32_t maintenance = -1;
    rxClass->getClassVersion(drawing, maintenance);
    EXPECT_EQ(drawing, 0);
    EXPECT_EQ(maintenance, 0);
    std::unique_ptr<KoRxObject> first(rxClass->create());
    // Both objects are alive at once, so different addresses prove two instances. Had the first
    // been freed, the allocator could have handed out the same address again.
    std::unique_ptr<KoRxObject> second(rxClass->create());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The cast goes through the runtime class system, so it shows that the object is of this class
    // and not merely of its parent.
    EXPECT_NE(KoDbImpAppEntityGrips::cast(first.get()), nullptr);
}

} // namespace
