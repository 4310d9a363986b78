// The menus of a dynamic block reference's visibility and lookup grips: the states or lookup values of the
// parameter behind the grip, the current one checked, and picking one sets it as the property would be set.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"

#include <memory>
#include <string>

using kodb::dynblocks::closeResident;

namespace {

// Lists the choices behind a visibility or lookup grip and applies the one picked. A build
// function finds the grip node in the grip's app data, opens reference, grip and parameter through
// MenuGrip, fills the menu and records reference and node as the pending menu. The command
// function runs later, takes that record, opens everything again and turns the command id back
// into an index. Only one menu can be pending, so building another replaces it, and command id 0
// drops it.
constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";
// Item i of a grip's menu has the command id kFirstMenuCommand + i.
constexpr std::int32_t kFirstMenuCommand = 37889;

// The menu that waits for the host's command: whose grip it lists.
struct PendingMenu
{
    // Ids, not open objects: everything the build function opened is closed again before the
    // command arrives.
    KoDbObjectId reference;
    std::uint32_t gripNode = 0;
};

// Thread rule: the host builds menus and hands back their commands on its user-interface thread, one at a time.
PendingMenu* gPendingMenu = nullptr;

// Frees the record of an earlier menu that got no command, then takes ownership of the new one.
void replacePending(KoDbObjectId reference, std::uint32_t gripNode)
{
    delete gPendingMenu;
    gPendingMenu = new PendingMenu{reference, gripNode};
}

// Also fine with nothing pending, since deleting a null pointer does nothing.
void dropPending()
{
    delete gPendingMenu;
    gPendingMenu = nullptr;
}

std::u16string textOf(const KoString& text)
{
    return text.isEmpty() ? std::u16string() : std::u16string(text.kwszPtr());
}

// Only text values have a display string; a value of another type gives an empty one.
std::u16string displayString(const KoDbEvalVariant& value)
{
    return value.type() == KoDbEvalVariant::kText ? textOf(value.text()) : std::u16string();
}

// The grip of a reference's graph and the parameter behind it, through the reference's context.
class MenuGrip
{
public:
    // Opens in steps and stops at the first that fails, leaving later pointers null. No status is
    // reported, so callers check reached() or the cast grip and parameter.
    MenuGrip(KoDbObjectId referenceId, std::uint32_t gripNode) : mReference(referenceId, KoDb::kForRead)
    {
        if (mReference.status() != Tarn::eOk || gripNode == 0)
            return;
        mContext = std::make_unique<KoDbBlockRefContext>(mReference.object(), kGraphKey);
        if (!mContext->isEnhancedBlock())
            return;
        KoDbObject* node = nullptr;
        if (mContext->getNodeObject(gripNode, KoDb::kForRead, node) != Tarn::eOk)
            return;
        // On success mGrip is the opened node and the destructor closes it. On a failed cast mGrip
        // is null, so the node has to be closed here.
        mGrip = KoDbBlockGrip::cast(node);
        if (!mGrip) {
            closeResident(node);
            return;
        }
        // Without a parameter the grip stays open until the destructor, though reached() is false.
        if (mGrip->getAssociatedParameter(&mParameter, KoDb::kForRead) != Tarn::eOk)
            mParameter = nullptr;
    }
    // A copy would close the same grip and parameter a second time.
    MenuGrip(const MenuGrip&) = delete;
    MenuGrip& operator=(const MenuGrip&) = delete;
    ~MenuGrip()
    {
        // The destructor body runs before the members are destroyed, so parameter and grip are
        // closed while the context and the open reference still exist.
        closeResident(mParameter);
        closeResident(mGrip);
    }
    bool reached() const { return mParameter != nullptr; }
    // Valid only once the context was created; a parameter that is not null proves that.
    KoDbBlockRefContext& context() const { return *mContext; }
    KoDbBlockGrip* grip() const { return mGrip; }
    KoDbBlockParameter* parameter() const { return mParameter; }

private:
    KoDbObjectPointer<KoDbBlockReference> mReference;
    std::unique_ptr<KoDbBlockRefContext> mContext;
    KoDbBlockGrip* mGrip = nullptr;
    KoDbBlockParameter* mParameter = nullptr;
};

// The current value of the parameter's property, as the reference has it.
bool currentValue(const KoDbBlockParameter* parameter, const KoString& property, std::u16string& value)
{
    KoDbEvalVariant current;
    // On failure value is left as it was, and the build functions then give up the menu.
    if (parameter->getPropertyValue(property, current) != Tarn::eOk)
        return false;
    value = displayString(current);
    return true;
}

// Picks a value of the grip's parameter the way its property is set: the node made active, the property given the
// text and the node evaluated.
void applyChoice(MenuGrip& on, const KoString& property, const std::u16string& choice)
{
    // Needs a grip whose parameter was reached; both command functions check that by their casts
    // first.
    const std::uint32_t node = on.parameter()->nodeId();
    // The property is set on the active node, so activation has to come first. Evaluation follows
    // only if the value was accepted.
    if (on.context().makeNodeActive(node) != Tarn::eOk)
        return;
    if (on.context().setPropertyValue(property, KoDbEvalVariant(choice.c_str())) == Tarn::eOk)
        (void)on.context().evaluateActiveNode();
}

void visibilityCommand(std::int32_t commandId)
{
    if (commandId == 0 || !gPendingMenu) {
        dropPending();
        return;
    }
    // Copied first, because dropPending deletes the record. Dropping it before the work means that
    // one menu serves one command, even if a later step fails.
    const PendingMenu pending = *gPendingMenu;
    dropPending();
    MenuGrip on(pending.reference, pending.gripNode);
    const auto* visibility = KoDbBlockVisibilityParameter::cast(on.parameter());
    if (!visibility || commandId < kFirstMenuCommand)
        return;
    KoString name;
    KoDbObjectIdArray entities;
    KoDbObjectIdArray elements;
    // Command 37891 asks for state 37891 - 37889 = 2. An index that the parameter does not know
    // ends here by its status.
    if (visibility->visibilityState(commandId - kFirstMenuCommand, name, entities, elements) != Tarn::eOk)
        return;
    applyChoice(on, visibility->visibilityName(), textOf(name));
}

void lookupCommand(std::int32_t commandId)
{
    if (commandId == 0 || !gPendingMenu) {
        dropPending();
        return;
    }
    const PendingMenu pending = *gPendingMenu;
    dropPending();
    MenuGrip on(pending.reference, pending.gripNode);
    // The values come from the grip and the property name from the parameter, so both must be of
    // the lookup kind.
    const auto* grip = KoDbBlockLookupGrip::cast(on.grip());
    const auto* lookup = KoDbBlockLookupParameter::cast(on.parameter());
    if (!grip || !lookup || commandId < kFirstMenuCommand)
        return;
    KoArray<KoDbEvalVariant> values;
    const std::int32_t index = commandId - kFirstMenuCommand;
    // The list is fetched anew and may differ from the one shown, hence the bound: with three
    // values, command 37892 gives index 3 and is dropped.
    if (grip->getValueList(values) != Tarn::eOk || index >= values.length())
        return;
    applyChoice(on, lookup->lookupName(), displayString(values[index]));
}

} // namespace

namespace kodb::dynblocks {

Tarn::ErrorStatus buildVisibilityMenu(KoDbGripData* grip, const KoDbObjectId& entityId,
                                      std::vector<KoDbGripMenuItem>& menu, KoDbGripMenuCommandFunc& command)
{
    // The cast is unchecked: the app data of a grip that uses this menu must be a KoDbSBAppData.
    const auto* record = grip ? static_cast<const KoDbSBAppData*>(grip->appData()) : nullptr;
    if (!record)
        return Tarn::eNotApplicable;
    MenuGrip on(entityId, record->gripNode);
    if (!on.reached())
        return Tarn::eNotApplicable;
    // A parameter of another kind gives eOk with the menu and command untouched, whereas a missing
    // record or parameter gives eNotApplicable.
    const auto* visibility = KoDbBlockVisibilityParameter::cast(on.parameter());
    if (!visibility)
        return Tarn::eOk;
    std::u16string current;
    if (!currentValue(visibility, visibility->visibilityName(), current))
        return Tarn::eNotApplicable;
    for (std::int32_t i = 0; i < visibility->numberOfVisibilityStates(); ++i) {
        KoString name;
        KoDbObjectIdArray shown;
        KoDbObjectIdArray elements;
        // A state that cannot be read is left out, but i still advances. With state 1 skipped,
        // state 2 keeps id 37891, which visibilityCommand maps back correctly.
        if (visibility->visibilityState(i, name, shown, elements) != Tarn::eOk)
            continue;
        const std::u16string text = textOf(name);
        menu.push_back({kFirstMenuCommand + i, text, text == current});
    }
    command = visibilityCommand;
    // Recorded last, so a build that returned early leaves the earlier pending menu in place.
    replacePending(entityId, record->gripNode);
    return Tarn::eOk;
}

Tarn::ErrorStatus buildLookupMenu(KoDbGripData* grip, const KoDbObjectId& entityId, std::vector<KoDbGripMenuItem>& menu,
                                  KoDbGripMenuCommandFunc& command)
{
    const auto* record = grip ? static_cast<const KoDbSBAppData*>(grip->appData()) : nullptr;
    if (!record)
        return Tarn::eNotApplicable;
    MenuGrip on(entityId, record->gripNode);
    if (!on.reached())
        return Tarn::eNotApplicable;
    const auto* lookupGrip = KoDbBlockLookupGrip::cast(on.grip());
    if (!lookupGrip)
        return Tarn::eOk;
    std::u16string current;
    const auto* lookup = KoDbBlockLookupParameter::cast(on.parameter());
    // A parameter of another kind does not stop the list; its items are then all unchecked. Only a
    // lookup parameter whose current value cannot be read ends the build.
    if (lookup && !currentValue(lookup, lookup->lookupName(), current))
        return Tarn::eNotApplicable;
    KoArray<KoDbEvalVariant> values;
    if (lookupGrip->getValueList(values) != Tarn::eOk)
        return Tarn::eOk;
    for (int i = 0; i < values.length(); ++i) {
        const std::u16string text = displayString(values[i]);
        // Items are compared by display text, so equal texts are checked together. The position i,
        // not the text, identifies the pick in lookupCommand.
        menu.push_back({kFirstMenuCommand + i, text, lookup && text == current});
    }
    command = lookupCommand;
    replacePending(entityId, record->gripNode);
    return Tarn::eOk;
}

} // namespace kodb::dynblocks
