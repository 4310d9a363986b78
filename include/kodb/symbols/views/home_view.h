#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

class KoDbDatabase;
class KoDbImpHomeView;
struct resbuf;

/// The camera that the host's navigation tools return to. A new one holds the defaults.
class KODB_API KoDbHomeView
{
public:
    KoDbHomeView();
    KoDbHomeView(const KoDbHomeView& other);
    KoDbHomeView& operator=(const KoDbHomeView& other);
    virtual ~KoDbHomeView();

    const KoGePoint3d& eye() const;
    const KoGePoint3d& center() const;
    const KoGeVector3d& up() const;
    double width() const;
    double height() const;
    bool isPerspective() const;
    void setEye(const KoGePoint3d& eye);
    void setCenter(const KoGePoint3d& center);
    void setUp(const KoGeVector3d& up);
    void setWidth(double width);
    void setHeight(double height);
    void setPerspective(bool perspective);
    /// Back to the defaults.
    void toggleDefaultSettings();

    /// Eye, center and up exactly, width and height within 1e-6, perspective exactly.
    bool operator==(const KoDbHomeView& other) const;
    bool operator!=(const KoDbHomeView& other) const { return !(*this == other); }

    /// The home view of a drawing, kept in its dictionary "TARN_NAV_SETTINGS" under "HOMEVIEW". Reading starts
    /// from the defaults: eKeyNotFound when the drawing has none. The flag is not used. setHomeView answers every
    /// failure of the lookup.
    Tarn::ErrorStatus getHomeView(KoDbDatabase* database, bool flag = false);
    Tarn::ErrorStatus setHomeView(KoDbDatabase* database) const;

private:
    KoDbImpHomeView* mImp;
};

/// The names and defaults of the navigation settings, and the chain of a home view.
namespace KoDbNavGlobal {

KODB_API const char16_t* compassRecordName();
KODB_API const char16_t* upRecordName();
KODB_API const char16_t* frontRecordName();
KODB_API const char16_t* homeViewRecordName();
KODB_API bool getDefaultCompass();
KODB_API KoGeVector3d getDefaultUp();
KODB_API KoGeVector3d getDefaultFront();
/// The chain 1 "NAV_HOMEVIEW", 10 eye, 10 center, 10 up, 40 width, 40 height, 290 perspective, which the caller
/// frees. eNullPtr for a null out-pointer, eCreateFailed when it cannot be built.
KODB_API Tarn::ErrorStatus getHomeViewRbChain(const KoDbHomeView& homeView, resbuf** chain);
/// Takes such a chain; the first missing or unexpected group answers eInvalidInput, the values before it set.
KODB_API Tarn::ErrorStatus setHomeViewRbChain(KoDbHomeView& homeView, const resbuf* chain);
/// Removes the drawing's home view.
KODB_API Tarn::ErrorStatus eraseHomeView(KoDbDatabase* database);

} // namespace KoDbNavGlobal

KODB_API Tarn::ErrorStatus kodbGetHomeView(KoDbDatabase* database, KoDbHomeView& homeView);
KODB_API Tarn::ErrorStatus kodbSetHomeView(KoDbDatabase* database, const KoDbHomeView& homeView);
/// The single settings of a drawing; a drawing without them answers the defaults with eOk. The setters make the
/// settings dictionary and the setting's xrecord when they are missing, and answer every failure.
KODB_API Tarn::ErrorStatus kodbGetShowCompass(KoDbDatabase* database, bool& shown);
KODB_API Tarn::ErrorStatus kodbSetShowCompass(KoDbDatabase* database, bool shown);
KODB_API Tarn::ErrorStatus kodbGetUpDirection(KoDbDatabase* database, KoGeVector3d& direction);
KODB_API Tarn::ErrorStatus kodbSetUpDirection(KoDbDatabase* database, const KoGeVector3d& direction);
KODB_API Tarn::ErrorStatus kodbGetFrontDirection(KoDbDatabase* database, KoGeVector3d& direction);
KODB_API Tarn::ErrorStatus kodbSetFrontDirection(KoDbDatabase* database, const KoGeVector3d& direction);
/// The navigation cube of a viewport entity or a viewport table record, kept in its extended data:
/// eInvalidObjectId for an invalid id, eInvalidInput for another kind of object. An object that cannot be opened
/// leaves the answer as it is; a setter answers its failure.
KODB_API Tarn::ErrorStatus kodbGetNavCubeProjection(KoDbObjectId id, bool& perspective);
KODB_API Tarn::ErrorStatus kodbSetNavCubeProjection(KoDbObjectId id, bool perspective);
KODB_API Tarn::ErrorStatus kodbGetNavCubeDisplay(KoDbObjectId id, bool& shown);
KODB_API Tarn::ErrorStatus kodbSetNavCubeDisplay(KoDbObjectId id, bool shown);
