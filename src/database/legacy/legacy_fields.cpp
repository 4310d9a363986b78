/*
 * Spreads an entity's groups over the slots of a legacy record, guided by a table of field
 * descriptions, and then settles what never came. kodbFillLegacyField takes one group at a time,
 * stores its value and counts it in state.seen under the row's position in the table.
 * kodbCompleteLegacyFields runs after the last group and reads those counts: it rejects repeated
 * or incomplete fields and gives absent optional ones their defaults. Both calls therefore need
 * the same state and the same table in the same order.
 */
#include <kodb/database/legacy/legacy_fields.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/legacy/vector_kit.h>

#include "database/filers/exchange/shared_group_codes.h"

#include <cmath>

namespace {

// The kinds of fields, by how a group fills them.
#include "database/legacy/legacy_field_kinds.h"

using kodb::ztx::kNormal;
using kodb::ztx::kPointYCodeOffset;
using kodb::ztx::kPointZCodeOffset;

constexpr double kZeroScale = 1e-10;

int groupsNeeded(std::uint8_t kind)
{
    if (kind == kPoint2d)
        return 2;
    if (kind == kExtrusion || kind == kPoint3d)
        return 3;
    return 1;
}

// Clears the bits 0x8000 and 0x2000 of a table code, which would otherwise keep it from equalling
// a group's restype: 0x200A becomes 10.
std::int16_t baseCode(std::int16_t code)
{
    return static_cast<std::int16_t>(code & ~0xA000);
}

void store(erstruc& record, const KoDbLegacyGroupField& field, const resbuf& group, KoDbLegacyFieldState& state)
{
    const std::int16_t code = group.restype;
    const double real = group.resval.rreal;
    switch (field.kind) {
    case kPoint2d:
        // Only x and y have a slot here. A z group such as 30 is accepted and counted by the
        // caller, but it matches neither range and leaves the record unchanged.
        if (code >= 10 && code <= 19)
            *record.erPoint(field.index) = real;
        else if (code >= 20 && code <= 29)
            *record.erPoint(field.index + 1) = real;
        break;
    case kReal:
    case kPlainReal:
    case kFactor: *record.erReal(field.index) = real; break;
    case kAngle:
    case kOtherAngle:
    case kPointAngle: *record.erReal(field.index) = fixangle(real); break;
    case kInteger:
    case kFlags:
    case kSmallInteger:
    case kIndex: *record.erInt(field.index) = group.resval.rint; break;
    case kText: record.setString(field.index, group.resval.rstring); break;
    case kScale:
        if (std::fabs(real) < kZeroScale) {
            ++state.zeroScaleWarnings;
            *record.erReal(field.index) = 1.0;
        } else {
            *record.erReal(field.index) = real;
        }
        break;
    case kVertexWidth:
    case kBulge: *record.erFloat(field.index) = real; break;
    case kExtrusion: {
        const int axis = code < 220 ? 0 : code < 230 ? 1 : 2;
        record.extrusion[axis] = real;
        break;
    }
    case kPoint3d: {
        // The tens digit picks the axis: 10 gives 0, 21 gives 1 and 32 gives 2. A code such as 40
        // gives 3 and is dropped, which keeps the write inside the point's three doubles.
        const int axis = (code % 100) / 10 - 1;
        if (axis >= 0 && axis <= 2)
            *record.er3dPoint(field.index + axis) = real;
        break;
    }
    default: break;
    }
}

void setDefault(erstruc& record, const KoDbLegacyGroupField& field)
{
    switch (field.kind) {
    case kPoint2d:
        *record.erPoint(field.index) = 0.0;
        *record.erPoint(field.index + 1) = 0.0;
        break;
    case kReal:
    case kAngle:
    case kOtherAngle:
    case kPlainReal:
    case kPointAngle: *record.erReal(field.index) = 0.0; break;
    case kScale:
    case kFactor: *record.erReal(field.index) = 1.0; break;
    case kInteger:
    case kFlags:
    case kSmallInteger: *record.erInt(field.index) = 0; break;
    case kIndex: *record.erInt(field.index) = -1; break;
    case kText: record.setString(field.index, u""); break;
    // This copies what the next slot holds at this moment, so that slot has to be filled before
    // this row is completed.
    case kVertexWidth:
        // The polyline's default width lies in the next vertex real.
        *record.erFloat(field.index) = *record.erFloat(field.index + 1);
        break;
    case kBulge: *record.erFloat(field.index) = 0.0; break;
    case kExtrusion:
        record.extrusion[0] = 0.0;
        record.extrusion[1] = 0.0;
        record.extrusion[2] = 1.0;
        break;
    case kPoint3d:
        for (int axis = 0; axis < 3; ++axis)
            *record.er3dPoint(field.index + axis) = 0.0;
        break;
    default: break;
    }
}

} // namespace

bool kodbFillLegacyField(erstruc& record, std::span<const KoDbLegacyGroupField> fields, const resbuf& group,
                         KoDbLegacyFieldState& state)
{
    bool matched = false;
    const std::int16_t code = group.restype;
    for (std::size_t i = 0; i < fields.size() && i < KoDbLegacyFieldState::kMaxFields; ++i) {
        const KoDbLegacyGroupField& field = fields[i];
        if (field.kind == 0)
            break;
        const std::int16_t own = baseCode(field.code);
        // A field takes the groups of its coordinates: x at its code, y and z above.
        const int needed = groupsNeeded(field.kind);
        bool takes = own == code;
        // A kPoint2d also claims the z code, although groupsNeeded asks for two, so that a z sent
        // along does not count as unmatched.
        if (!takes && needed > 1 && own >= 10 && own < 20)
            takes = code == own + kPointYCodeOffset || (needed == 3 && code == own + kPointZCodeOffset) ||
                    (field.kind == kPoint2d && code == own + kPointZCodeOffset);
        if (!takes && field.kind == kExtrusion && own == kNormal)
            takes = code == kNormal + kPointYCodeOffset || code == kNormal + kPointZCodeOffset;
        if (!takes)
            continue;
        // The loop goes on after a match, so one group can fill several rows that share its code.
        matched = true;
        // The count stops at 255 rather than wrapping to a small number that would pass the
        // duplicate test.
        if (state.seen[i] < 255)
            ++state.seen[i];
        // The first z is kept beside the record, since a kPoint2d has no slot for it; later groups
        // with the same code do not replace it.
        if (code == 30 && !state.hasZ30) {
            state.hasZ30 = true;
            state.z30 = group.resval.rreal;
        } else if (code == 31 && !state.hasZ31) {
            state.hasZ31 = true;
            state.z31 = group.resval.rreal;
        }
        store(record, field, group, state);
    }
    return matched;
}

Tarn::ErrorStatus kodbCompleteLegacyFields(erstruc& record, std::span<const KoDbLegacyGroupField> fields,
                                           KoDbLegacyFieldState& state)
{
    for (std::size_t i = 0; i < fields.size() && i < KoDbLegacyFieldState::kMaxFields; ++i) {
        const KoDbLegacyGroupField& field = fields[i];
        if (field.kind == 0)
            break;
        const int needed = groupsNeeded(field.kind);
        const int seen = state.seen[i];
        const std::int16_t own = baseCode(field.code);
        // The x, y and z of a kPoint2d make three where two are needed, which is no duplicate. A
        // kReal seen twice is one.
        if (seen > needed && !(field.kind == kPoint2d && seen == 3)) {
            state.badCode = own;
            return Tarn::eDuplicateZtxField;
        }
        // Only a wholly absent optional field gets its default. One that came in part, say a
        // single group of a kPoint3d, falls through to the missing-field error below.
        if (seen == 0 && field.presence != 0) {
            setDefault(record, field);
            continue;
        }
        if (seen < needed && field.kind != kNothing) {
            // Only an insert and a dimension have a 65; the block name (2) is what the reader tells is missing.
            state.badCode = own == 65 && field.presence == 0 ? std::int16_t{2} : own;
            return Tarn::eMissingZtxField;
        }
    }
    return Tarn::eOk;
}
