// What each old entity kind holds, field by field, as the old readers decode it.

#include "database/legacy/messages.h"

#include <kodb/database/legacy/legacy_record.h>

#include <array>
#include <string>

namespace {

constexpr std::uint8_t A = 0; // always present
constexpr std::uint8_t F = 1; // present when the next optional-field flag is set
constexpr std::uint8_t N = 8; // never present

// Closes every field table. Its first member equals A, so the zero in the second one, which no
// real row has, is what sets it apart.
constexpr KoDbLegacyField kEnd{0, 0, 0, 0};
// Kinds without fields point here instead of at null, so a walk over their table ends at once
// without a special case.
constexpr KoDbLegacyField kNone[] = {kEnd};

// The order of the rows matters: the F rows take the optional-field flags one after another, and A
// rows take none. In kPoint the first flag stands for {F, 15, 0, 7238} and the second for {F, 17,
// 25, 0}; a new F row between them would move the latter to the third flag. A zero in the last
// member means that the field has no name.
constexpr KoDbLegacyField kLine[] = {{A, 16, 0, 7239}, {A, 16, 3, 7240}, {F, 15, 0, 7238}, kEnd};
constexpr KoDbLegacyField kPoint[] = {{A, 16, 0, 7241}, {F, 15, 0, 7238}, {F, 17, 25, 0}, kEnd};
constexpr KoDbLegacyField kCircle[] = {{A, 1, 8, 7242}, {A, 2, 0, 7243}, {F, 15, 0, 7238}, kEnd};
constexpr KoDbLegacyField kShape[] = {{A, 1, 10, 7244}, {A, 2, 3, 7245},  {A, 8, 5, 0},
                                      {F, 3, 4, 7246},  {F, 8, 6, 0},     {F, 9, 11, 0},
                                      {F, 10, 8, 0},    {F, 15, 0, 7238}, kEnd};
constexpr KoDbLegacyField kRepeat[] = {{A, 4, 0, 7247}, {A, 4, 1, 7248}, {A, 2, 1, 7249}, {A, 2, 2, 7250}, kEnd};
// The nine optional rows recur in the two attribute tables behind one more, {F, 8, 9, 0}. So {F,
// 3, 4, 7246} has the first flag here but the second there.
constexpr KoDbLegacyField kText[] = {
    {A, 1, 10, 0}, {A, 2, 3, 7251}, {A, 5, 0, 7252}, {F, 3, 4, 7246}, {F, 9, 11, 7253}, {F, 10, 8, 7254},
    {F, 8, 8, 0},  {F, 7, 10, 0},   {F, 8, 7, 0},    {F, 1, 14, 0},   {F, 15, 0, 7238}, {F, 8, 4, 0},
    kEnd};
constexpr KoDbLegacyField kArc[] = {{A, 1, 8, 7242}, {A, 2, 0, 7243},  {A, 3, 5, 7255},
                                    {A, 3, 6, 7256}, {F, 15, 0, 7238}, kEnd};
constexpr KoDbLegacyField kTrace[] = {{A, 1, 0, 7239}, {A, 1, 2, 7257},  {A, 1, 4, 7240},
                                      {A, 1, 6, 7257}, {F, 15, 0, 7238}, kEnd};
constexpr KoDbLegacyField kBlock[] = {{A, 1, 12, 7258}, {F, 2, 12, 7259}, {F, 5, 4, 7273}, {F, 5, 5, 7274}, kEnd};
constexpr KoDbLegacyField kInsert[] = {{A, 4, 2, 0},    {A, 1, 0, 7241},  {F, 6, 9, 7260},  {F, 6, 10, 7261},
                                       {F, 3, 7, 7246}, {F, 6, 13, 7262}, {F, 4, 0, 0},     {F, 4, 1, 0},
                                       {F, 2, 1, 0},    {F, 2, 2, 0},     {F, 15, 0, 7238}, kEnd};
constexpr KoDbLegacyField kAttributeDefinition[] = {{A, 1, 10, 0},
                                                    {A, 2, 3, 7251},
                                                    {A, 5, 0, 7263},
                                                    {A, 5, 1, 7264},
                                                    {A, 5, 2, 7265},
                                                    {A, 7, 11, 0},
                                                    {F, 8, 9, 0},
                                                    {F, 3, 4, 7246},
                                                    {F, 9, 11, 7253},
                                                    {F, 10, 8, 7254},
                                                    {F, 8, 8, 0},
                                                    {F, 7, 10, 0},
                                                    {F, 8, 7, 0},
                                                    {F, 1, 14, 0},
                                                    {F, 15, 0, 7238},
                                                    {F, 8, 4, 0},
                                                    kEnd};
// Differs from kAttributeDefinition in two rows: {A, 5, 1, 7264} is absent, and {A, 5, 0} carries
// the name 7266 instead of 7263. The ten optional rows are the same in the same order.
constexpr KoDbLegacyField kAttribute[] = {{A, 1, 10, 0},    {A, 2, 3, 7251},  {A, 5, 0, 7266}, {A, 5, 2, 7265},
                                          {A, 7, 11, 0},    {F, 8, 9, 0},     {F, 3, 4, 7246}, {F, 9, 11, 7253},
                                          {F, 10, 8, 7254}, {F, 8, 8, 0},     {F, 7, 10, 0},   {F, 8, 7, 0},
                                          {F, 1, 14, 0},    {F, 15, 0, 7238}, {F, 8, 4, 0},    kEnd};
constexpr KoDbLegacyField kSequenceEnd[] = {{A, 11, 0, 0}, kEnd};
// No row is always present, so a record with no flag set holds none of these fields.
constexpr KoDbLegacyField kPolyline[] = {
    {F, 7, 12, 0}, {F, 2, 14, 7267}, {F, 2, 15, 7268}, {F, 15, 0, 7238}, {F, 4, 15, 0},
    {F, 4, 16, 0}, {F, 4, 17, 0},    {F, 4, 18, 0},    {F, 4, 19, 0},    kEnd};
constexpr KoDbLegacyField kVertex[] = {
    {A, 16, 3, 7241}, {F, 12, 0, 7267}, {F, 12, 2, 7268}, {F, 13, 4, 0}, {F, 7, 13, 0}, {F, 3, 16, 0},
    {F, 4, 20, 0},    {F, 4, 21, 0},    {F, 4, 22, 0},    {F, 4, 23, 0}, kEnd};
constexpr KoDbLegacyField kLine3d[] = {{A, 16, 0, 7239}, {A, 16, 3, 7240}, {F, 15, 0, 7238}, kEnd};
constexpr KoDbLegacyField kFace[] = {{A, 16, 0, 7269}, {A, 16, 3, 7270}, {A, 16, 6, 7271},
                                     {A, 16, 9, 7272}, {F, 4, 19, 0},    kEnd};
// Sixteen rows take a flag. The two N rows at the end take none, so they do not disturb the count.
constexpr KoDbLegacyField kDimension[] = {
    {A, 4, 2, 0},   {A, 16, 21, 0}, {A, 1, 18, 0},  {F, 1, 0, 0},  {F, 8, 14, 0},  {F, 5, 3, 0},
    {F, 16, 12, 0}, {F, 16, 15, 0}, {F, 16, 18, 0}, {F, 1, 16, 0}, {F, 2, 22, 0},  {F, 3, 23, 0},
    {F, 10, 26, 0}, {F, 10, 27, 0}, {F, 6, 13, 0},  {F, 3, 7, 0},  {F, 17, 24, 0}, {F, 15, 0, 7238},
    {F, 18, 3, 0},  {N, 6, 9, 0},   {N, 6, 10, 0},  kEnd};
constexpr KoDbLegacyField kViewport[] = {{A, 16, 24, 7242}, {A, 2, 1, 7253},  {A, 2, 2, 7251},  {A, 4, 24, 0},
                                         {F, 4, 0, 7242},   {F, 4, 1, 7242},  {F, 16, 0, 7242}, {F, 16, 3, 7242},
                                         {F, 16, 6, 7242},  {F, 11, 0, 7242}, {F, 12, 0, 7242}, kEnd};
constexpr KoDbLegacyField kRay[] = {{A, 1, 0, 7239}, {A, 1, 2, 7240}, kEnd};

// The kinds' names, by kind, as message numbers of the language module.
constexpr std::array<std::uint16_t, 27> kKindNames = {7272, 7250, 7251, 7252, 7253, 7273, 7274, 7254, 7255,
                                                      7256, 7275, 7257, 7258, 7259, 7260, 7261, 7262, 7263,
                                                      7276, 7264, 7265, 7266, 7267, 7268, 7269, 7270, 7271};

// The position is the kind, so entries cannot be reordered or left out. Kinds 9 and 11 share
// kTrace; 0, 5, 10, 13, 18 and 26 have no fields.
constexpr std::array<const KoDbLegacyField*, 27> kKindFields = {
    kNone,      kLine,        kPoint, kCircle,   kShape,  kNone,   kRepeat, kText,
    kArc,       kTrace,       kNone,  kTrace,    kBlock,  kNone,   kInsert, kAttributeDefinition,
    kAttribute, kSequenceEnd, kNone,  kPolyline, kVertex, kLine3d, kFace,   kDimension,
    kViewport,  kRay,         kNone};

// Joins kKindNames and kKindFields, which run in step by kind; a new kind needs an entry in both.
const std::array<KoDbLegacyRecordDescription, 27> kDescriptions = [] {
    std::array<KoDbLegacyRecordDescription, 27> descriptions{};
    for (std::size_t kind = 0; kind < descriptions.size(); ++kind)
        descriptions[kind] = {kKindNames[kind], kKindFields[kind]};
    return descriptions;
}();

// The names in the current language, loaded once: the kinds' in kind order, the fields' by message number from
// the first field name on.
constexpr std::int32_t kFirstFieldName = 7238;
// Covers the messages 7238 to 7274, the highest one a field uses (in kBlock). A field given 7275
// would read as unnamed until the count grows.
constexpr std::size_t kFieldNameCount = 37;

struct LegacyNames
{
    std::array<std::u16string, 27> kinds;
    std::array<std::u16string, kFieldNameCount> fields;
};

// Thread rule: filled once by the set-up of the library, before other threads use it; only read after.
LegacyNames* gNames = nullptr;

} // namespace

// Has to run before erKindName and erFieldName give any text; erdef does not depend on it, as the
// descriptions hold only message numbers. Later calls return at once, so the names stay in the
// language of the first.
void init_erstruc()
{
    if (gNames)
        return;
    // Freed at exit with the process; the names are asked for until the library goes.
    static LegacyNames names;
    for (std::size_t kind = 0; kind < names.kinds.size(); ++kind)
        names.kinds[kind] = kodb::messageText(kodb::MessageId(kKindNames[kind]));
    for (std::size_t field = 0; field < names.fields.size(); ++field)
        names.fields[field] = kodb::messageText(kodb::MessageId(kFirstFieldName + std::int32_t(field)));
    gNames = &names;
}

// Gives empty text, not null, for an unknown kind or before init_erstruc has run. The pointer
// stays valid, since the strings are not changed after loading.
const char16_t* erKindName(int kind)
{
    if (!gNames || kind < 0 || kind >= static_cast<int>(gNames->kinds.size()))
        return u"";
    return gNames->kinds[static_cast<std::size_t>(kind)].c_str();
}

const char16_t* erFieldName(const KoDbLegacyField& field)
{
    // Message 7240 gives 2. Signed arithmetic turns numbers below 7238 negative, so that the range
    // test catches them.
    const std::int32_t at = std::int32_t(field.nameMessage) - kFirstFieldName;
    if (!gNames || field.nameMessage == 0 || at < 0 || at >= std::int32_t(kFieldNameCount))
        return u"";
    return gNames->fields[static_cast<std::size_t>(at)].c_str();
}

// Gives null outside 0 to 26, and so also for the negated kind of an erased entity: the sign has
// to come off first. A kind without fields still has a description, whose table is kNone.
const KoDbLegacyRecordDescription* erdef(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(kDescriptions.size()))
        return nullptr;
    return &kDescriptions[static_cast<std::size_t>(kind)];
}
