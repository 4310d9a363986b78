#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/format_versions.h>

#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/host_shims.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbZtxFiler, KoRxObject)

namespace {

[[noreturn]] void unsupported(const char16_t* number)
{
    KODB_FATAL(number);
}

} // namespace

KoDbZtxFiler::KoDbZtxFiler() : mController(new KoDbFilerController{.codePage = kodbHostSystemCodePage()}) {}

void setCodePageCheck(KoDbFilerController& controller, std::int32_t codePage)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    std::int32_t current = host ? host->getSystemCodePage() : CODE_PAGE_UNDEFINED;
    if (current == CODE_PAGE_UNDEFINED)
        current = KoCodePage::CodePageToCodePageId(kodbHostSystemCodePage());
    controller.codePage = static_cast<std::uint32_t>(codePage);
    const bool same = codePage == current || winCodePageFromId(codePage) == winCodePageFromId(current);
    controller.codePageDiffers = same ? 0 : 1;
}

KoDbZtxFiler::~KoDbZtxFiler()
{
    delete mController;
}

void KoDbZtxFiler::setError(const char16_t* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    setVAError(Tarn::eBadZtxSequence, format, arguments);
    va_end(arguments);
}

void KoDbZtxFiler::setError(Tarn::ErrorStatus status, const char16_t* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    setVAError(status, format, arguments);
    va_end(arguments);
}

const char16_t* KoDbZtxFiler::errorMessage() const
{
    unsupported(u"dbfiler 9");
}

Tarn::ErrorStatus KoDbZtxFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                           KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = KoDb::kZsfCurrent;
    maintenance = KoDb::kMReleaseCurrent;
    return Tarn::eOk;
}

std::int32_t KoDbZtxFiler::precision() const
{
    return -1;
}

void KoDbZtxFiler::setPrecision(std::int32_t) {}

Tarn::ErrorStatus KoDbZtxFiler::readResBuf(resbuf*)
{
    unsupported(u"dbfiler 1");
}

Tarn::ErrorStatus KoDbZtxFiler::writeResBuf(const resbuf& item)
{
    const std::int16_t code = item.restype;
    switch (kodbGroupCodeToType(code)) {
    case kKoDbTypeReal: return writeDouble(code, item.resval.rreal, -1);
    case kKoDbTypeInt32: return writeInt32(code, item.resval.rlong);
    case kKoDbTypeInt16:
    case kKoDbTypeInt8: return writeInt16(code, item.resval.rint);
    case kKoDbTypeText: return writeString(code, item.resval.rstring);
    case kKoDbTypeBinaryChunk: return writeBChunk(code, item.resval.rbinary);
    case kKoDbTypeHandle: {
        KoDbHandle handle;
        handle.copyFromOldType(reinterpret_cast<const std::uint8_t*>(item.resval.rlname));
        return writeKoDbHandle(code, handle);
    }
    case kKoDbTypeHardOwnershipId:
    case kKoDbTypeSoftOwnershipId:
    case kKoDbTypeHardPointerId:
    case kKoDbTypeSoftPointerId:
        return writeObjectId(
            code, KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0]))));
    case kKoDbTypePoint:
        return writePoint3d(code, KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]), -1);
    default:
        // A group whose code has no data type cannot be written: the caller gets a status, not a fatal error.
        return Tarn::eInvalidResBuf;
    }
}

Tarn::ErrorStatus KoDbZtxFiler::writeXDataStart()
{
    return filerStatus();
}

bool KoDbZtxFiler::includesDefaultValues() const
{
    return false;
}

Tarn::ErrorStatus KoDbZtxFiler::pushBackItem()
{
    unsupported(u"dbfiler 2");
}

bool KoDbZtxFiler::atEOF()
{
    unsupported(u"dbfiler 3");
}

bool KoDbZtxFiler::atSubclassData(const char16_t*)
{
    unsupported(u"dbfiler 4");
}

bool KoDbZtxFiler::atExtendedData()
{
    unsupported(u"dbfiler 5");
}

bool KoDbZtxFiler::atEndOfObject()
{
    unsupported(u"dbfiler 6");
}

void KoDbZtxFiler::haltAtClassBoundries(bool)
{
    unsupported(u"dbfiler 7");
}

void KoDbZtxFiler::writeOwnedObjectLater(const KoDbObjectId& /*id*/) {}

Tarn::ErrorStatus KoDbZtxFiler::writeEmbeddedObjectStart()
{
    unsupported(u"dbfiler 12");
}

bool KoDbZtxFiler::atEmbeddedObjectStart()
{
    unsupported(u"dbfiler 13");
}

double KoDbZtxFiler::elevation() const
{
    unsupported(u"dbfiler 10");
}

double KoDbZtxFiler::thickness() const
{
    unsupported(u"dbfiler 11");
}

bool KoDbZtxFiler::isModifyingExistingObject() const
{
    return false;
}

void KoDbZtxFiler::setVAError(Tarn::ErrorStatus, const char16_t*, std::va_list)
{
    unsupported(u"dbfiler 8");
}

KoDbZtxVersionFiler::KoDbZtxVersionFiler(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
    : mVersion(version), mMaintenance(maintenance)
{}

std::int32_t KoDbZtxVersionFiler::rewindFiler()
{
    return 0;
}

Tarn::ErrorStatus KoDbZtxVersionFiler::filerStatus() const
{
    return Tarn::eNotImplementedYet;
}

void KoDbZtxVersionFiler::resetFilerStatus() {}

KoDb::FilerType KoDbZtxVersionFiler::filerType() const
{
    return KoDb::kFileFiler;
}

KoDbDatabase* KoDbZtxVersionFiler::database() const
{
    return nullptr;
}

Tarn::ErrorStatus KoDbZtxVersionFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                                  KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = mVersion;
    maintenance = mMaintenance;
    return Tarn::eOk;
}

void KoDbZtxVersionFiler::setPrecision(std::int32_t) {}

// The version filer writes nothing: each write answers that it cannot.
Tarn::ErrorStatus KoDbZtxVersionFiler::writeObjectId(std::int16_t, const KoDbObjectId&)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeInt8(std::int16_t, std::int8_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeString(std::int16_t, const KoString&)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeString(std::int16_t, const char16_t*)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeBChunk(std::int16_t, const kds_binary&)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeKoDbHandle(std::int16_t, const KoDbHandle&)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeInt32(std::int16_t, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeInt16(std::int16_t, std::int16_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeUInt32(std::int16_t, std::uint32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeUInt16(std::int16_t, std::uint16_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeUInt8(std::int16_t, std::uint8_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeBoolean(std::int16_t, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeBool(std::int16_t, bool)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeDouble(std::int16_t, double, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writePoint2d(std::int16_t, const KoGePoint2d&, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writePoint3d(std::int16_t, const KoGePoint3d&, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeVector2d(std::int16_t, const KoGeVector2d&, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeVector3d(std::int16_t, const KoGeVector3d&, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
Tarn::ErrorStatus KoDbZtxVersionFiler::writeScale3d(std::int16_t, const KoGeScale3d&, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}
