// The lines that a dynamic block reference adds to its listing: the visible properties of its parameters.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "parametric/dynblocks/elements/graph_access.h"

#include <string>

namespace {

// The names of the listing stand in a column of 17 characters; a longer name takes a line of its own.
constexpr std::size_t kNameColumn = 18;

// The unit conversion of the host's formats that a property's unit type asks for.
std::int32_t conversionOf(KoDbBlkParamPropertyDescriptor::UnitsType units)
{
    // Chosen by the number behind the unit type: 1 gives 2, for instance, while 2 and unlisted
    // types both give 0. The result fills the * in the callers' formats.
    switch (static_cast<std::int32_t>(units)) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    case 3: return 0x4000;
    default: return 0;
    }
}

void listPoint(const KoDbEvalVariant& value)
{
    // A 2D point has no z to read, so (3, 4) becomes (3, 4, 0).
    const double world[3] = {value.x(), value.y(), value.type() == KoDbEvalVariant::kPoint2d ? 0.0 : value.z()};
    // Zeroed because the status of the conversion is ignored: if it fails without writing, zeros
    // are printed, not indeterminate values.
    double ucs[3] = {0.0, 0.0, 0.0};
    (void)kodbWcs2Ucs(world, ucs, false);
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0 Z=%9.16q0\n", ucs[0], ucs[1], ucs[2]);
}

// A flip state reads as the label of the state.
void listFlipState(const KoDbBlockRefContext& context, const KoDbBlockParamNodeRef& parameter, std::int16_t state)
{
    KoDbObject* node = nullptr;
    // Stays null both when the node does not open and when it is no flip parameter; the state is
    // then printed as a number.
    const auto* flip = context.getNodeObject(parameter.nodeId, KoDb::kForRead, node) == Tarn::eOk
                           ? KoDbBlockFlipParameter::cast(node)
                           : nullptr;
    // Only 0 and 1 have labels; a state of 2 prints as "2" even for a flip parameter.
    if (flip && (state == 0 || state == 1))
        (void)aprintf(u"%s\n", (state == 0 ? flip->baseStateLabel() : flip->flippedStateLabel()).kwszPtr());
    else
        (void)aprintf(u"%d\n", static_cast<int>(state));
    // Comes after the printing, which reads the labels from the open node, and runs on each path,
    // with node still null if nothing was opened.
    kodb::dynblocks::closeResident(node);
}

// Finishes the line that the caller began with the property's name. The type held by the value
// picks the format; the descriptor's units matter only for numbers.
void listValue(const KoDbBlockRefContext& context, const KoDbBlockParamNodeRef& parameter,
               const KoDbBlkParamPropertyDescriptor& descriptor, const KoDbEvalVariant& value)
{
    const std::int32_t conversion = conversionOf(descriptor.unitsType);
    const bool plain = descriptor.unitsType == KoDbBlkParamPropertyDescriptor::kNoUnits;
    switch (value.type()) {
    case KoDbEvalVariant::kText: (void)aprintf(u"%s\n", value.text()); break;
    case KoDbEvalVariant::kPoint2d:
    case KoDbEvalVariant::kPoint3d: listPoint(value); break;
    case KoDbEvalVariant::kReal: (void)aprintf(u"%9.16q*\n", conversion, value.real()); break;
    case KoDbEvalVariant::kInt16:
        // A 16-bit integer without units is taken for a flip state, whereas a 32-bit one prints as
        // a bare number. With units, both are widened to double for the converting format.
        if (plain)
            listFlipState(context, parameter, value.int16());
        else
            (void)aprintf(u"%q*\n", conversion, static_cast<double>(value.int16()));
        break;
    case KoDbEvalVariant::kInt32:
        if (plain)
            (void)aprintf(u"%d\n", static_cast<int>(value.int32()));
        else
            (void)aprintf(u"%q*\n", conversion, static_cast<double>(value.int32()));
        break;
    case KoDbEvalVariant::kObjectId: {
        // Starts as an empty string, so an invalid id prints a blank value.
        char16_t handle[32] = {};
        if (value.objectId().isValid())
            value.objectId().handle().getIntoAsciiBuffer(handle);
        (void)aprintf(u"%s\n", handle);
        break;
    }
    // The name is already out without a line break, so a value of another type must still end the
    // line.
    default: (void)aprintf(u"\n"); break;
    }
}

} // namespace

// Walks parameters, then the properties of each, and prints one entry per visible property that
// can be read. A failure on one parameter or property skips just that one; a reference that is no
// enhanced block prints nothing.
void kodbiListDynamicBlockProperties(const KoDbBlockReference& reference)
{
    // The context takes a non-const pointer, hence the cast; the calls made here only ask for
    // lists and values.
    KoDbBlockRefContext context(const_cast<KoDbBlockReference*>(&reference), kodbEnhancedBlockKey);
    KoArray<KoDbBlockParamNodeRef> parameters;
    if (!context.isEnhancedBlock(false) || context.getParameterList(parameters) != Tarn::eOk)
        return;
    for (int i = 0; i < parameters.length(); ++i) {
        KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
        if (context.getPropertyList(parameters[i], descriptors) != Tarn::eOk)
            continue;
        for (int j = 0; j < descriptors.length(); ++j) {
            const KoDbBlkParamPropertyDescriptor& descriptor = descriptors[j];
            if (!descriptor.visible)
                continue;
            KoDbEvalVariant value;
            // Read before the name is printed, so that a property without a readable value leaves
            // no half-written line.
            if (context.getPropertyValue(parameters[i], descriptor, value) != Tarn::eOk)
                continue;
            // Both forms start the value after 19 characters: a name of up to 17 is padded to 17
            // and followed by a colon and a space, while one of 18 or more ends its own line and
            // the next begins with 19 blanks.
            if (std::u16string_view(descriptor.name.kwszPtr()).size() < kNameColumn)
                (void)aprintf(u"%17s: ", descriptor.name.kwszPtr());
            else
                (void)aprintf(u"%s:\n%19s", descriptor.name.kwszPtr(), u"");
            listValue(context, parameters[i], descriptor, value);
        }
    }
}
