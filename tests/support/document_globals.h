/*
 * Backs the host document interface with plain public fields, so that a test can preset a value or
 * look at it without going through the interface. A call reaches them in steps: DocumentHost gives
 * out its Document, that gives out the DocumentGlobals it holds, and the overrides there pick a
 * space's entry through of(). Fields and overrides share the same storage, so a change made by one
 * way shows at once in the other. Nothing here takes a lock.
 */
#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/host/host_document.h>

#include "support/test_host.h"

#include <string>

namespace kodb::test {

/// A host's working copy of its document's values: both spaces' UCS, base and elevation, TILEMODE and MENU.
class DocumentGlobals : public KoDbDocumentGlobals
{
public:
    struct SpaceValues
    {
        KoGePoint3d insbase, origin;
        // A space that nobody has set still has perpendicular unit axes.
        KoGeVector3d xAxis{1, 0, 0}, yAxis{0, 1, 0};
        double elevation = 0.0;
        KoDbObjectId name, orthoRef;
        std::int16_t orthoView = 0;
    };
    // Indexed by the numeric value of DocumentSpace, so of() needs a space whose value is 0 or 1;
    // it does not check.
    SpaceValues spaces[2];
    bool tile = true;
    std::u16string menuName = u"host.mnu";
    bool hasMenu = true;
    // What getUcs and setUcs answer; a test sets another status to make them fail. The setters of
    // a single origin or axis ignore it.
    Tarn::ErrorStatus ucsStatus = Tarn::eOk;

    SpaceValues& of(KoDb::DocumentSpace space) { return spaces[static_cast<int>(space)]; }
    const SpaceValues& of(KoDb::DocumentSpace space) const { return spaces[static_cast<int>(space)]; }

    bool tilemode() const override { return tile; }
    void setTilemode(bool on) override { tile = on; }
    Tarn::ErrorStatus menu(std::u16string& name) const override
    {
        // The caller's string is left as it was when there is no menu.
        if (!hasMenu)
            return Tarn::eNotApplicable;
        name = menuName;
        return Tarn::eOk;
    }
    // The name must not be null. hasMenu stays as it is, so while it is false menu() still answers
    // eNotApplicable.
    void setMenu(const char16_t* name) override { menuName = name; }
    KoGePoint3d insbase(KoDb::DocumentSpace space) const override { return of(space).insbase; }
    void setInsbase(KoDb::DocumentSpace space, const KoGePoint3d& point) override { of(space).insbase = point; }
    double elevation(KoDb::DocumentSpace space) const override { return of(space).elevation; }
    void setElevation(KoDb::DocumentSpace space, double value) override { of(space).elevation = value; }
    KoGePoint3d ucsorg(KoDb::DocumentSpace space) const override { return of(space).origin; }
    void setUcsorg(KoDb::DocumentSpace space, const KoGePoint3d& point) override { of(space).origin = point; }
    KoGeVector3d ucsxdir(KoDb::DocumentSpace space) const override { return of(space).xAxis; }
    void setUcsxdir(KoDb::DocumentSpace space, const KoGeVector3d& axis) override { of(space).xAxis = axis; }
    KoGeVector3d ucsydir(KoDb::DocumentSpace space) const override { return of(space).yAxis; }
    void setUcsydir(KoDb::DocumentSpace space, const KoGeVector3d& axis) override { of(space).yAxis = axis; }
    Tarn::ErrorStatus getUcs(KoDb::DocumentSpace space, KoGePoint3d& origin, KoGeVector3d& xAxis,
                             KoGeVector3d& yAxis) const override
    {
        // The outputs are filled whatever ucsStatus says.
        origin = of(space).origin;
        xAxis = of(space).xAxis;
        yAxis = of(space).yAxis;
        return ucsStatus;
    }
    Tarn::ErrorStatus setUcs(KoDb::DocumentSpace space, const KoGePoint3d& origin, const KoGeVector3d& xAxis,
                             const KoGeVector3d& yAxis) override
    {
        // Checked before the first assignment, so a refused call leaves all three values
        // unchanged.
        if (ucsStatus != Tarn::eOk)
            return ucsStatus;
        of(space).origin = origin;
        of(space).xAxis = xAxis;
        of(space).yAxis = yAxis;
        return Tarn::eOk;
    }
    void ucsname(KoDb::DocumentSpace space, KoDbObjectId& id) const override { id = of(space).name; }
    void setUcsname(KoDb::DocumentSpace space, const KoDbObjectId& id) override { of(space).name = id; }
    void ucsOrthoRef(KoDb::DocumentSpace space, KoDbObjectId& id) const override { id = of(space).orthoRef; }
    void setUcsOrthoRef(KoDb::DocumentSpace space, const KoDbObjectId& id) override { of(space).orthoRef = id; }
    std::int16_t ucsOrthoView(KoDb::DocumentSpace space) const override { return of(space).orthoView; }
    void setUcsOrthoView(KoDb::DocumentSpace space, std::int16_t view) override { of(space).orthoView = view; }
};

/// A test host whose every drawing belongs to its one document, whose globals are `globals`.
class DocumentHost : public TestHost
{
public:
    struct Document : KoDbHostDocument
    {
        DocumentGlobals globals;
        KoDbDocumentGlobals* documentGlobals() override { return &globals; }
    } document;
    // The drawing is not looked at, so drawings under one host share their values: TILEMODE set
    // through one is read by the next. The pointer is valid only while this host lives.
    KoDbHostDocument* hostDocument(KoDbDatabase*) override { return &document; }
};

} // namespace kodb::test
