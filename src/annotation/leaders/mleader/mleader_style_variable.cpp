// The current multileader style of a drawing read from an older format, which keeps it as a dictionary variable.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>

void KoDbHeader::restoreCmleaderstyle()
{
    KoDbDatabase* database = mDatabase;
    KoDbDictionary* styles = nullptr;
    if (!database || database->getMLeaderStyleDictionary(styles, KoDb::kForRead) != Tarn::eOk)
        return;
    const KoDbObjectId id = kodbStyleNamedByVariable(database, u"CMLEADERSTYLE", *styles);
    (void)styles->close();
    if (!id.isNull() && id != database->mleaderstyle())
        (void)database->setMLeaderstyle(id);
}
