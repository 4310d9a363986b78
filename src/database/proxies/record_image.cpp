#include "database/proxies/record_image.h"

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/objects/object_imp.h"

namespace kodb::proxies {

namespace {

// From this version on, strings lie in a block of their own at the end of the data.

} // namespace

Tarn::ErrorStatus RecordImage::Writer::writeRecordedReferences()
{
    setHandleStreamMode(false);
    setRecordsReferences(false);
    for (const KoDbIdRefQueue::Reference& reference : references().references())
        if (writeReference(reference.id, reference.kind) != Tarn::eOk)
            break;
    return filerStatus();
}

RecordImage::RecordImage(KoDbDatabase* database, KoDb::KoDbZsfVersion version,
                         KoDb::MaintenanceReleaseVersion maintenance)
    : mDatabase(database), mVersion(version), mMaintenance(maintenance)
{}

Tarn::ErrorStatus RecordImage::write(const KoDbObject& object)
{
    Writer writer(mDatabase);
    writer.setVersion(mVersion, mMaintenance);
    writer.setRecordsReferences(true);
    writer.setHandleStreamMode(true);
    const bool strings = !KoDb::kodbIsOlderZsfVersion(mVersion);
    if (strings)
        writer.startStringStream();
    if (const Tarn::ErrorStatus status = object.zsfOutFields(&writer); status != Tarn::eOk)
        return status;
    if (strings)
        if (const Tarn::ErrorStatus status = writer.appendStringStream(); status != Tarn::eOk)
            return status;
    if (writer.filerStatus() != Tarn::eOk)
        return writer.filerStatus();
    const std::uint64_t end = writer.data().bitPosition();
    if (end > 0xFFFFFFFFu)
        return Tarn::eOutOfRange;
    mDataEnd = static_cast<std::uint32_t>(end);
    if (const Tarn::ErrorStatus status = writer.writeRecordedReferences(); status != Tarn::eOk)
        return status;
    mBits = writer.data();
    return Tarn::eOk;
}

Tarn::ErrorStatus RecordImage::read(KoDbObject& object, KoDbObject& holder)
{
    KoDbStub* stub = holder.objectId().stub();
    if (!stub || !object.objectId().isNull())
        return Tarn::eInvalidInput;
    KoDbImpObject& held = *holder.imp();
    KoDbImpObject& reading = *object.imp();
    held.detachFromStub();
    reading.attachToStub(stub, false);
    reading.setFlag(KoDbImpObject::kUndoRecordingDisabled, true);
    const Tarn::ErrorStatus status = readFields(object);
    reading.setFlag(KoDbImpObject::kUndoRecordingDisabled, false);
    reading.detachFromStub();
    held.attachToStub(stub, false);
    return status;
}

Tarn::ErrorStatus RecordImage::readFields(KoDbObject& object)
{
    KoDbMemoryZsfFiler reader(mDatabase);
    reader.setVersion(mVersion, mMaintenance);
    reader.data() = mBits;
    (void)reader.data().seekBits(0);
    reader.setDataEndBits(mDataEnd);
    reader.setHandleStreamMode(true, mDataEnd);
    const bool strings = !KoDb::kodbIsOlderZsfVersion(mVersion);
    if (strings)
        if (const Tarn::ErrorStatus status = reader.locateStringStream(); status != Tarn::eOk)
            return status;
    if (const Tarn::ErrorStatus status = object.zsfInFields(&reader); status != Tarn::eOk)
        return status;
    if (reader.filerStatus() != Tarn::eOk)
        return reader.filerStatus();
    const std::uint64_t fieldsEnd = strings ? reader.mainDataEndBits() : mDataEnd;
    return reader.data().bitPosition() == fieldsEnd ? Tarn::eOk : Tarn::eZsfObjectImproperlyRead;
}

} // namespace kodb::proxies
