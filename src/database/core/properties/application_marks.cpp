// The property sets of a drawing as the host reads and writes them, and the marks of the applications that made
// the drawing and worked on it.

#include <kodb/database/core/database.h>
#include <kodb/database/core/property_sets.h>

using kodb::platform::Guid;

namespace {

// The owner's id is kept as its text, not as a set.
const Guid kOwnerEntry{0xE006715E, 0x1EB4, 0x4AE0, {0xBC, 0x05, 0x4B, 0xC5, 0xEF, 0xDD, 0xB4, 0x1E}};
const Guid kContributorSet{0x5FE306B2, 0x59DF, 0x4B74, {0x93, 0x79, 0x23, 0xF5, 0x4D, 0x7E, 0x70, 0x28}};

const std::u16string* setText(KoDbDatabase* database, const Guid& id)
{
    return database ? kodb::propertySetText(*database, id) : nullptr;
}

} // namespace

void kodbGetOwnerAppGuid(KoDbDatabase* database, Guid& owner)
{
    owner = Guid{};
    const std::u16string* text = setText(database, kOwnerEntry);
    if (text && !text->empty())
        (void)kodb::platform::guidFromText(*text, owner);
}

void kodbSetOwnerAppGuid(KoDbDatabase* database, const Guid& owner)
{
    if (!database)
        return;
    kodb::storePropertySetText(*database, kOwnerEntry, kodb::platform::guidToText(owner));
    (void)kodbSetContributingApp(database, owner);
}

bool kodbGetContributingApps(KoDbDatabase* database, std::vector<Guid>& applications)
{
    std::vector<KoDbPropSpec> specs;
    const std::u16string* text = setText(database, kContributorSet);
    if (!text || !kodb::listPropertySpecs(kContributorSet, *text, specs))
        return false;
    applications.clear();
    bool lastRead = true;
    for (const KoDbPropSpec& spec : specs) {
        Guid application;
        lastRead = spec.kind == KoDbPropSpec::kName && kodb::platform::guidFromText(spec.name, application);
        if (lastRead)
            applications.push_back(application);
    }
    return lastRead;
}

bool kodbSetContributingApp(KoDbDatabase* database, const Guid& application)
{
    return kodbSetPropertySetProperty(database, kContributorSet,
                                      KoDbPropSpec::named(kodb::platform::guidToText(application)),
                                      KoDbPropVariant::ofBool(true));
}

bool kodbGetPropertySetPropspecs(KoDbDatabase* database, const Guid& id, std::vector<KoDbPropSpec>& specs)
{
    const std::u16string* text = setText(database, id);
    if (!text || text->empty())
        return false;
    return kodb::listPropertySpecs(id, *text, specs);
}

bool kodbGetPropertySetProperty(KoDbDatabase* database, const Guid& id, const KoDbPropSpec& spec,
                                KoDbPropVariant& value)
{
    const std::u16string* text = setText(database, id);
    return text && kodb::readPropertySetProperty(id, *text, spec, value);
}

bool kodbGetPropertySetProperties(KoDbDatabase* database, const Guid& id, std::vector<KoDbPropSpec>& specs,
                                  std::vector<KoDbPropVariant>& values)
{
    specs.clear();
    values.clear();
    const std::u16string* text = setText(database, id);
    std::vector<KoDbPropSpec> listed;
    if (!text || !kodb::listPropertySpecs(id, *text, listed))
        return false;
    for (KoDbPropSpec& spec : listed) {
        KoDbPropVariant value;
        if (!kodb::readPropertySetProperty(id, *text, spec, value))
            return false;
        specs.push_back(std::move(spec));
        values.push_back(std::move(value));
    }
    return true;
}

bool kodbSetPropertySetProperty(KoDbDatabase* database, const Guid& id, const KoDbPropSpec& spec,
                                const KoDbPropVariant& value)
{
    return database && kodb::setDrawingProperty(*database, id, spec, value);
}

bool kodbRemovePropertySetProperty(KoDbDatabase* database, const Guid& formatId, const KoDbPropSpec& property)
{
    const std::u16string* text = setText(database, formatId);
    if (!text || text->empty())
        return false;
    // The set must name the format id it is kept under.
    Guid found;
    if (!kodb::propertySetFormatId(*text, found) || found != formatId)
        return false;
    std::u16string shortened = *text;
    if (!kodb::removePropertySetProperty(shortened, property))
        return false;
    kodb::storePropertySetText(*database, formatId, std::move(shortened));
    return true;
}

bool kodbRemoveContributingApp(KoDbDatabase* database, const Guid& application)
{
    const std::u16string* text = setText(database, kContributorSet);
    if (!text || text->empty())
        return false;
    std::u16string shortened = *text;
    if (!kodb::removePropertySetProperty(shortened, KoDbPropSpec::named(kodb::platform::guidToText(application))))
        return false;
    kodb::storePropertySetText(*database, kContributorSet, std::move(shortened));
    return true;
}
