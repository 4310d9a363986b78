#pragma once

#include <kodb/platform/export.h>
#include <kodb/platform/interop/guid.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KoDbDatabase;

/// What names a property of a property set: a number or a text.
struct KODB_API KoDbPropSpec
{
    enum Kind : std::uint8_t { kName = 0, kNumber = 1 };
    Kind kind = kNumber;
    std::uint32_t id = 0;
    std::u16string name;

    static KoDbPropSpec number(std::uint32_t id) { return {kNumber, id, {}}; }
    static KoDbPropSpec named(std::u16string name) { return {kName, 0, std::move(name)}; }
};

/// The value of a property, of one of the kinds a property set keeps (their numbers are the usual variant types).
/// A time is a file time: 100-nanosecond steps since 1601-01-01, universal time. A variant date (days since
/// 1899-12-30) can be written and is read back as a file time.
struct KODB_API KoDbPropVariant
{
    enum Type : std::uint16_t {
        kEmpty = 0,
        kDouble = 5,
        kDate = 7,
        kBool = 11,
        kInt = 22,
        kUInt = 23,
        kString = 31,
        kFileTime = 64,
    };
    Type type = kEmpty;
    double real = 0.0;
    std::int32_t integer = 0;
    std::uint32_t unsignedInteger = 0;
    bool boolean = false;
    std::uint64_t fileTime = 0;
    std::u16string text;

    static KoDbPropVariant ofString(std::u16string text);
    static KoDbPropVariant ofBool(bool value);
    static KoDbPropVariant ofFileTime(std::uint64_t time);
};

namespace kodb {

/// The text of a property set:
///   <prop_set fmt_id="{format id}"><prop id="2"><string>...</string></prop>...</prop_set>
/// with a property named by a text as <prop id_str="name">. The value element's name is the value's kind:
/// "string", "double", "int", "uint", "datetime" (universal time, YYYY-MM-DDTHH:MM:SS) or "boolval" ("true" or
/// "false"). The characters & < > and " of texts stand as character references.
///
/// The format id of a set's text; false when the text has no opening or its id does not read.
KODB_API bool propertySetFormatId(std::u16string_view text, kodb::platform::Guid& id);
/// The empty set of a format id.
KODB_API std::u16string emptyPropertySet(const kodb::platform::Guid& id);
/// The names of the set's properties in order. False, the list untouched, when the text is of another format id
/// or an attribute has no closing quote; a property with neither attribute ends the list.
KODB_API bool listPropertySpecs(const kodb::platform::Guid& id, std::u16string_view text,
                                std::vector<KoDbPropSpec>& specs);
/// The value of one property; false for another format id, a number above 0x7FFFFFFF, an empty name, a property
/// the set lacks, or a value that does not read (an unknown kind, a missing closing tag, a time out of range).
KODB_API bool readPropertySetProperty(const kodb::platform::Guid& id, std::u16string_view text,
                                      const KoDbPropSpec& spec, KoDbPropVariant& value);
/// Reads a value element ("<int>7</int>").
KODB_API bool parsePropertyValue(std::u16string_view element, KoDbPropVariant& value);
/// Sets a property in the text: the element of the same name is replaced, a new one goes before the set's end.
/// False, the text untouched, for a kind that a set cannot keep, an empty name, a number above 0x7FFFFFFF, or a
/// text that is no set.
KODB_API bool setPropertySetProperty(std::u16string& text, const KoDbPropSpec& spec, const KoDbPropVariant& value);

/// Takes a property out of the text; false, the text untouched, when it has no such property.
KODB_API bool removePropertySetProperty(std::u16string& text, const KoDbPropSpec& spec);

/// The texts that a drawing keeps by format id, with its application information. Null for a format id it does
/// not keep. Defined with the drawing files, which carry them.
KODB_API const std::u16string* propertySetText(const KoDbDatabase& database, const kodb::platform::Guid& id);
KODB_API void storePropertySetText(KoDbDatabase& database, const kodb::platform::Guid& id, std::u16string text);

/// Sets one property of a drawing's set of a format id, starting the set when the drawing has none; the text is
/// stored only when the property could be set.
KODB_API bool setDrawingProperty(KoDbDatabase& database, const kodb::platform::Guid& id, const KoDbPropSpec& spec,
                                 const KoDbPropVariant& value);
/// The format id of the summary information's set.
KODB_API const kodb::platform::Guid& summaryPropertySetId();

} // namespace kodb

// Property sets of a drawing, and the marks of the applications that worked on it.

/// The application that made the drawing: the zero id when none is recorded or its text does not read.
KODB_API void kodbGetOwnerAppGuid(KoDbDatabase* database, kodb::platform::Guid& owner);
/// Records the owner, which also counts as a contributing application.
KODB_API void kodbSetOwnerAppGuid(KoDbDatabase* database, const kodb::platform::Guid& owner);
/// The contributing applications, in order; false when their set is missing or does not read, or when its last
/// property's name is no id (those that are ids are given all the same).
KODB_API bool kodbGetContributingApps(KoDbDatabase* database, std::vector<kodb::platform::Guid>& applications);
KODB_API bool kodbSetContributingApp(KoDbDatabase* database, const kodb::platform::Guid& application);
/// Takes an application out of the contributing ones; false when it is not among them.
KODB_API bool kodbRemoveContributingApp(KoDbDatabase* database, const kodb::platform::Guid& application);
/// The names of a set's properties; false when the set is missing or empty.
KODB_API bool kodbGetPropertySetPropspecs(KoDbDatabase* database, const kodb::platform::Guid& id,
                                          std::vector<KoDbPropSpec>& specs);
KODB_API bool kodbGetPropertySetProperty(KoDbDatabase* database, const kodb::platform::Guid& id,
                                         const KoDbPropSpec& spec, KoDbPropVariant& value);
/// Every property of a set, in order; false at the first that does not read, the lists keeping those before it.
KODB_API bool kodbGetPropertySetProperties(KoDbDatabase* database, const kodb::platform::Guid& id,
                                           std::vector<KoDbPropSpec>& specs, std::vector<KoDbPropVariant>& values);
/// Takes a property out of a set; false when the set is missing, empty or kept under another format id, or when
/// the property (a number above 0x7FFFFFFF or an empty name is none) is not in it.
KODB_API bool kodbRemovePropertySetProperty(KoDbDatabase* database, const kodb::platform::Guid& formatId,
                                            const KoDbPropSpec& property);
KODB_API bool kodbSetPropertySetProperty(KoDbDatabase* database, const kodb::platform::Guid& id,
                                         const KoDbPropSpec& spec, const KoDbPropVariant& value);
