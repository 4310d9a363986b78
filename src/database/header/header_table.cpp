#include <kodb/database/header/header.h>
#include <kodb/database/undo/sys_var_undo.h>

#include <array>
#include <string>
#include <unordered_map>

namespace kodb {

namespace {

// clang-format off
#define KODB_HEADER_TYPE_Bool HeaderType::kBool
#define KODB_HEADER_TYPE_Byte HeaderType::kByte
#define KODB_HEADER_TYPE_Short HeaderType::kShort
#define KODB_HEADER_TYPE_ShortInRegister HeaderType::kShortInRegister
#define KODB_HEADER_TYPE_Int HeaderType::kInt
#define KODB_HEADER_TYPE_Char16 HeaderType::kInt
#define KODB_HEADER_TYPE_LineWeight HeaderType::kLineWeight
#define KODB_HEADER_TYPE_Real HeaderType::kReal
#define KODB_HEADER_TYPE_Id HeaderType::kObjectId
#define KODB_HEADER_TYPE_Point2d HeaderType::kPoint2d
#define KODB_HEADER_TYPE_Point3d HeaderType::kPoint3d
#define KODB_HEADER_TYPE_Vector3d HeaderType::kVector3d
#define KODB_HEADER_TYPE_Color HeaderType::kColor
#define KODB_HEADER_TYPE_Date HeaderType::kDate
#define KODB_HEADER_TYPE_String HeaderType::kString

constexpr HeaderVariable kVariables[] = {
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, code, initial, check, flags) \
    {name, KODB_HEADER_TYPE_##type, code, initial, check, static_cast<std::uint16_t>(flags)},
#include <kodb/database/header/header_variables.inc>
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
};
// clang-format on

static_assert(std::size(kVariables) == kHeaderVariableCount);

// The size of a value as the undo record keeps it; 0 for the values kept by content.
std::int32_t undoSize(HeaderType type)
{
    switch (type) {
    case HeaderType::kBool:
    case HeaderType::kByte: return 1;
    case HeaderType::kShort:
    case HeaderType::kShortInRegister: return 2;
    case HeaderType::kReal:
    case HeaderType::kObjectId:
    case HeaderType::kDate: return 8;
    case HeaderType::kPoint2d: return 16;
    case HeaderType::kPoint3d:
    case HeaderType::kVector3d: return 24;
    case HeaderType::kString:
    case HeaderType::kColor: return 0;
    default: return 4;
    }
}

constexpr std::int32_t kDrawingVariable = 2;
constexpr std::int32_t kHostVariable = 1;
constexpr std::int32_t kColorKind = 16 << 16;

// Undo gives a recorded value back through the variable's setter.
Tarn::ErrorStatus restoreRecorded(KoDbDatabase* database, const SysVarUndoDescriptor* descriptor, const void* bytes,
                                  std::uint32_t size)
{
    return kodbInvokeHdrClassMethod(database, descriptor, bytes, static_cast<std::int32_t>(size)) ? Tarn::eOk
                                                                                                  : Tarn::eInvalidInput;
}

struct Descriptors
{
    std::array<SysVarUndoDescriptor, kHeaderVariableCount> records;

    Descriptors()
    {
        for (std::size_t i = 0; i < kHeaderVariableCount; ++i) {
            const HeaderVariable& row = kVariables[i];
            const bool hostHeld = (row.flags & (kHostNotApplicable | kHostNotImplemented)) != 0;
            std::int32_t kind = hostHeld ? kHostVariable : kDrawingVariable;
            if (row.type == HeaderType::kColor)
                kind |= kColorKind;
            records[i] =
                SysVarUndoDescriptor{SysVarUndoDescriptor::kTag, row.name, undoSize(row.type), kind, &restoreRecorded};
        }
    }
};

const Descriptors& descriptors()
{
    static const Descriptors table;
    return table;
}

struct Registry
{
    std::unordered_map<std::u16string, HdrMethodInfo> entries;

    Registry()
    {
        entries.reserve(kHeaderVariableCount);
        for (std::size_t i = 0; i < kHeaderVariableCount; ++i)
            entries[kVariables[i].name] = HdrMethodInfo{static_cast<HeaderKey>(i), kVariables[i].type};
        // The creation and update times also go by the names of their local forms, which older exchange files
        // carry alone; the header keeps them universal, and its exchange reading converts them.
        entries[u"TDCREATE"] = HdrMethodInfo{HeaderKey::kTducreate, HeaderType::kDate};
        entries[u"TDUPDATE"] = HdrMethodInfo{HeaderKey::kTduupdate, HeaderType::kDate};
    }
};

const Registry& registry()
{
    static const Registry table;
    return table;
}

} // namespace

const HeaderVariable& headerVariable(HeaderKey key)
{
    return kVariables[static_cast<std::size_t>(key)];
}

const SysVarUndoDescriptor* headerUndoDescriptor(HeaderKey key)
{
    if ((headerVariable(key).flags & kNoUndo) != 0)
        return nullptr;
    return &descriptors().records[static_cast<std::size_t>(key)];
}

const SysVarUndoDescriptor* dimunitUndoDescriptor()
{
    static const SysVarUndoDescriptor descriptor{SysVarUndoDescriptor::kTag, u"DIMUNIT", 4, kDrawingVariable,
                                                 &restoreRecorded};
    return &descriptor;
}

const SysVarUndoDescriptor* dimfitUndoDescriptor()
{
    static const SysVarUndoDescriptor descriptor{SysVarUndoDescriptor::kTag, u"DIMFIT", 4, kDrawingVariable,
                                                 &restoreRecorded};
    return &descriptor;
}

HeaderKey headerKeyOfDescriptor(const SysVarUndoDescriptor* descriptor)
{
    const auto& records = descriptors().records;
    if (descriptor < records.data() || descriptor >= records.data() + records.size()) {
        // A descriptor from elsewhere (a copy read back from the undo stream) is found by its name.
        if (!descriptor || descriptor->tag != SysVarUndoDescriptor::kTag)
            return HeaderKey::kCount;
        const HdrMethodInfo* entry = kodbName2HdrMethod().lookupHdrMethod(descriptor->name);
        return entry ? entry->key : HeaderKey::kCount;
    }
    return static_cast<HeaderKey>(descriptor - records.data());
}

const HdrMethodInfo* KoNameToHdrMethod::lookupHdrMethod(const char16_t* name) const
{
    if (!name)
        return nullptr;
    const auto& entries = registry().entries;
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : &found->second;
}

std::size_t KoNameToHdrMethod::size() const
{
    return registry().entries.size();
}

} // namespace kodb

const kodb::KoNameToHdrMethod& kodbName2HdrMethod()
{
    static const kodb::KoNameToHdrMethod names;
    return names;
}
