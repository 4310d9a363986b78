/*
 * Checks the runtime class descriptors of the dynamic block classes against expected names,
 * parents, versions and flags. One test walks a table and, for each row, compares the descriptor
 * with the row and then makes an instance through it. The other tests cover what the table does
 * not hold: the lookup from kind number to class, the bases that cannot be instantiated, and the
 * grip reactor, whose versions are zero. Classes are mostly compared by descriptor address, so a
 * match there means the very same class.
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

// One row of expectations. The drawing version and the application name are not fields because the
// loop expects the same ones of every row.
struct Registered
{
    // Kept as a function pointer, so that building the table calls nothing and the descriptor is
    // fetched when the test runs, not during static initialisation.
    KoRxClass* (*desc)();
    // The name of the direct parent only: a class inserted between the two breaks the row even if
    // this ancestor remains.
    const char16_t* parent;
    const char16_t* recordName;
    // Mostly 55, but the grip expression has 20 and the last two rows have 58 and 61, so a new row
    // cannot simply copy its neighbour.
    std::int32_t maintenanceVersion;
    // 1153 in the rows of the non-entity classes and 1025 in those of the authoring entities.
    std::int32_t proxyFlags;
};

// The stored classes, with the record names, versions and proxy flags that drawings carry.
const Registered kStored[] = {
    {&KoDbBlockLinearParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKLINEARPARAMETER", 55, 1153},
    {&KoDbBlockPolarParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKPOLARPARAMETER", 55, 1153},
    {&KoDbBlockXYParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKXYPARAMETER", 55, 1153},
    {&KoDbBlockPointParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKPOINTPARAMETER", 55, 1153},
    {&KoDbBlockBasepointParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKBASEPOINTPARAMETER", 55, 1153},
    {&KoDbBlockRotationParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKROTATIONPARAMETER", 55, 1153},
    {&KoDbBlockFlipParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKFLIPPARAMETER", 55, 1153},
    {&KoDbBlockAlignmentParameter::desc, u"KoDbBlock2PtParameter", u"BLOCKALIGNMENTPARAMETER", 55, 1153},
    {&KoDbBlockVisibilityParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKVISIBILITYPARAMETER", 55, 1153},
    {&KoDbBlockLookupParameter::desc, u"KoDbBlock1PtParameter", u"BLOCKLOOKUPPARAMETER", 55, 1153},
    {&KoDbBlockGripExpr::desc, u"KoDbEvalExpr", u"BLOCKGRIPLOCATIONCOMPONENT", 20, 1153},
    {&KoDbBlockXYGrip::desc, u"KoDbBlockGrip", u"BLOCKXYGRIP", 55, 1153},
    {&KoDbBlockLinearGrip::desc, u"KoDbBlockGrip", u"BLOCKLINEARGRIP", 55, 1153},
    {&KoDbBlockPolarGrip::desc, u"KoDbBlockGrip", u"BLOCKPOLARGRIP", 55, 1153},
    {&KoDbBlockRotationGrip::desc, u"KoDbBlockGrip", u"BLOCKROTATIONGRIP", 55, 1153},
    {&KoDbBlockFlipGrip::desc, u"KoDbBlockGrip", u"BLOCKFLIPGRIP", 55, 1153},
    {&KoDbBlockAlignmentGrip::desc, u"KoDbBlockGrip", u"BLOCKALIGNMENTGRIP", 55, 1153},
    {&KoDbBlockVisibilityGrip::desc, u"KoDbBlockGrip", u"BLOCKVISIBILITYGRIP", 55, 1153},
    {&KoDbBlockLookupGrip::desc, u"KoDbBlockGrip", u"BLOCKLOOKUPGRIP", 55, 1153},
    {&KoDbBlockMoveAction::desc, u"KoDbBlockAction", u"BLOCKMOVEACTION", 55, 1153},
    {&KoDbBlockStretchAction::desc, u"KoDbBlockAction", u"BLOCKSTRETCHACTION", 55, 1153},
    {&KoDbBlockPolarStretchAction::desc, u"KoDbBlockAction", u"BLOCKPOLARSTRETCHACTION", 55, 1153},
    {&KoDbBlockRotateAction::desc, u"KoDbBlockActionWithBasePt", u"BLOCKROTATEACTION", 55, 1153},
    {&KoDbBlockScaleAction::desc, u"KoDbBlockActionWithBasePt", u"BLOCKSCALEACTION", 55, 1153},
    {&KoDbBlockFlipAction::desc, u"KoDbBlockAction", u"BLOCKFLIPACTION", 55, 1153},
    {&KoDbBlockArrayAction::desc, u"KoDbBlockAction", u"BLOCKARRAYACTION", 55, 1153},
    {&KoDbBlockLookupAction::desc, u"KoDbBlockAction", u"BLOCKLOOKUPACTION", 55, 1153},
    {&KoDbBlockLinearParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"LINEARPARAMETERENTITY", 55, 1025},
    {&KoDbBlockPolarParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"POLARPARAMETERENTITY", 55, 1025},
    {&KoDbBlockXYParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"XYPARAMETERENTITY", 55, 1025},
    {&KoDbBlockPointParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"POINTPARAMETERENTITY", 55, 1025},
    {&KoDbBlockBasepointParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"BASEPOINTPARAMETERENTITY", 55, 1025},
    {&KoDbBlockRotationParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"ROTATIONPARAMETERENTITY", 55, 1025},
    {&KoDbBlockFlipParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"FLIPPARAMETERENTITY", 55, 1025},
    {&KoDbBlockAlignmentParameterEntity::desc, u"KoDbBlock2PtParameterEntity", u"ALIGNMENTPARAMETERENTITY", 55, 1025},
    {&KoDbBlockVisibilityParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"VISIBILITYPARAMETERENTITY", 55, 1025},
    {&KoDbBlockLookupParameterEntity::desc, u"KoDbBlock1PtParameterEntity", u"LOOKUPPARAMETERENTITY", 55, 1025},
    {&KoDbBlockXYGripEntity::desc, u"KoDbBlockGripEntity", u"XYGRIPENTITY", 55, 1025},
    {&KoDbBlockLinearGripEntity::desc, u"KoDbBlockGripEntity", u"LINEARGRIPENTITY", 55, 1025},
    {&KoDbBlockPolarGripEntity::desc, u"KoDbBlockGripEntity", u"POLARGRIPENTITY", 55, 1025},
    {&KoDbBlockRotationGripEntity::desc, u"KoDbBlockGripEntity", u"ROTATIONGRIPENTITY", 55, 1025},
    {&KoDbBlockFlipGripEntity::desc, u"KoDbBlockGripEntity", u"FLIPGRIPENTITY", 55, 1025},
    {&KoDbBlockAlignmentGripEntity::desc, u"KoDbBlockGripEntity", u"ALIGNMENTGRIPENTITY", 55, 1025},
    {&KoDbBlockVisibilityGripEntity::desc, u"KoDbBlockGripEntity", u"VISIBILITYGRIPENTITY", 55, 1025},
    {&KoDbBlockLookupGripEntity::desc, u"KoDbBlockGripEntity", u"LOOKUPGRIPENTITY", 55, 1025},
    {&KoDbBlockMoveActionEntity::desc, u"KoDbBlockActionEntity", u"MOVEACTIONENTITY", 55, 1025},
    {&KoDbBlockStretchActionEntity::desc, u"KoDbBlockActionEntity", u"STRETCHACTIONENTITY", 55, 1025},
    {&KoDbBlockPolarStretchActionEntity::desc, u"KoDbBlockActionEntity", u"POLARSTRETCHACTIONENTITY", 55, 1025},
    {&KoDbBlockRotateActionEntity::desc, u"KoDbBlockActionEntityWithBasePt", u"ROTATEACTIONENTITY", 55, 1025},
    {&KoDbBlockScaleActionEntity::desc, u"KoDbBlockActionEntityWithBasePt", u"SCALEACTIONENTITY", 55, 1025},
    {&KoDbBlockFlipActionEntity::desc, u"KoDbBlockActionEntity", u"FLIPACTIONENTITY", 55, 1025},
    {&KoDbBlockArrayActionEntity::desc, u"KoDbBlockActionEntity", u"ARRAYACTIONENTITY", 55, 1025},
    {&KoDbBlockLookupActionEntity::desc, u"KoDbBlockActionEntity", u"LOOKUPACTIONENTITY", 55, 1025},
    {&KoDbBlockRepresentationData::desc, u"KoDbObject", u"KODB_BLOCKREPRESENTATION_DATA", 58, 1153},
    {&KoDbDynamicBlockPurgePreventer::desc, u"KoDbBlockRepresentationData", u"KODB_DYNAMICBLOCKPURGEPREVENTER_VERSION",
     61, 1153},
};

// Turns a C string that may be null into a value the test macros compare by content. Comparing the
// raw pointers would compare addresses, and building a string from null is undefined, so a missing
// name becomes an empty string and fails against the expected one.
std::u16string text(const char16_t* value)
{
    return value ? value : u"";
}

// A failed ASSERT ends the test and leaves the later rows unchecked, while a failed EXPECT goes
// on. ASSERT is used just where the lines after it dereference the pointer.
TEST(DynamicBlockClasses, StoredClassesCarryTheirRecordNamesAndMakeInstancesOfThemselves)
{
    for (const Registered& entry : kStored) {
        KoRxClass* rxClass = entry.desc();
        ASSERT_NE(rxClass, nullptr);
        const std::u16string name = text(rxClass->name());
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(text(rxClass->ztxName()), entry.recordName);
        ASSERT_NE(rxClass->parentClass(), nullptr);
        EXPECT_EQ(text(rxClass->parentClass()->name()), entry.parent);
        // Both start at 0, which no row expects, so a call that leaves them untouched fails the
        // two checks.
        std::int32_t drawing = 0;
        std::int32_t maintenance = 0;
        rxClass->getClassVersion(drawing, maintenance);
        EXPECT_EQ(drawing, 25);
        EXPECT_EQ(maintenance, entry.maintenanceVersion);
        EXPECT_EQ(rxClass->proxyFlags(), entry.proxyFlags);
        EXPECT_EQ(text(rxClass->appName()), u"Plexibase Classes");
        // The new object belongs to the caller, and the unique_ptr deletes it at the end of each
        // round.
        std::unique_ptr<KoRxObject> made(rxClass->create());
        ASSERT_NE(made, nullptr);
        // The class must be the object's own, not a base. If the descriptor of
        // KoDbDynamicBlockPurgePreventer made a plain KoDbBlockRepresentationData, its parent, the
        // null check above would pass and this one would fail.
        EXPECT_EQ(made->isA(), rxClass);
    }
}

// The host names the kinds of authoring entities by number; the ends of each group and the numbers outside.
TEST(DynamicBlockClasses, TheHostsKindNumbersNameTheAuthoringEntityClasses)
{
    // Filled when the test runs, since desc() is called for each pair. The pairs pin the edges of
    // the groups: 7 is the last one-point parameter and 8 begins the two-point ones, so a lookup
    // shifted by one slot fails. 0, 34 and -1 lie outside the range and must give null, not a
    // neighbouring class.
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
    for (const auto& [kind, expected] : kinds)
        EXPECT_EQ(kodbGetRxClassPtr(kind), expected) << kind;
}

// These classes need descriptors, since the table above names several of them as parents, yet they
// have neither a factory nor a record name.
TEST(DynamicBlockClasses, AbstractBasesMakeNothing)
{
    for (KoRxClass* rxClass : {KoDbBlockElement::desc(), KoDbBlockParameter::desc(), KoDbBlock1PtParameter::desc(),
                               KoDbBlock2PtParameter::desc(), KoDbBlockGrip::desc(), KoDbBlockAction::desc(),
                               KoDbBlockActionWithBasePt::desc(), KoDbBlockElementEntity::desc(),
                               KoDbBlockGripEntity::desc(), KoDbBlockActionEntity::desc()}) {
        ASSERT_NE(rxClass, nullptr);
        EXPECT_EQ(rxClass->create(), nullptr);
        // Compared with null directly, because text() would make a null and an empty name look the
        // same.
        EXPECT_EQ(rxClass->ztxName(), nullptr);
    }
}

// Both instances stay alive to the end of the test, so equal addresses would mean that create()
// had handed out one shared object.
TEST(DynamicBlockClasses, TheReferenceGripsReactorMakesAFreshInstanceUnderItsProtocol)
{
    KoRxClass* rxClass = KoDbImpAppEntityGrips::desc();
    ASSERT_NE(rxClass, nullptr);
    EXPECT_EQ(rxClass->parentClass(), KoDbAppEntityGrips::desc());
    // Both start at -1 because 0 is the expected answer: an untouched variable must not pass as a
    // version.
    std::int32_t drawing = -1;
    std::int32_t maintenance = -1;
    rxClass->getClassVersion(drawing, maintenance);
    EXPECT_EQ(drawing, 0);
    EXPECT_EQ(maintenance, 0);
    std::unique_ptr<KoRxObject> first(rxClass->create());
    std::unique_ptr<KoRxObject> second(rxClass->create());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The cast goes by the runtime class, so it confirms that the factory made the implementing
    // class and not just something of the protocol's type.
    EXPECT_NE(KoDbImpAppEntityGrips::cast(first.get()), nullptr);
}

} // namespace
