#pragma once

#include <kodb/platform/export.h>

class KoDbObjectId;
class KoGiDrawable;

/// The host's cache of what a database draws. The database tells it, as objects close, when a drawable was
/// added under its owner, changed, or erased, so that the host redraws only what changed. The database does not
/// own it; the host sets it and removes it before it dies.
class KODB_API KoGsModel
{
public:
    virtual ~KoGsModel();

    virtual void onAdded(KoGiDrawable* drawable, KoDbObjectId parentId) = 0;
    virtual void onModified(KoGiDrawable* drawable, KoDbObjectId parentId) = 0;
    virtual void onErased(KoGiDrawable* drawable, KoDbObjectId parentId) = 0;

protected:
    KoGsModel() = default;
};
