#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbEntity;

/// A link from an entity (or a block definition) to a target: a file, an address or a drawing, with the text
/// shown for it and a named place inside the target. Entities keep their hyperlinks as extended data of the
/// application "PE_URL"; KoDbEntityHyperlinkPE reads and writes them.
class KODB_API KoDbHyperlink
{
public:
    virtual ~KoDbHyperlink();

    virtual const char16_t* name() const = 0;
    virtual void setName(const char16_t* name) = 0;
    virtual const char16_t* description() const = 0;
    virtual void setDescription(const char16_t* description) = 0;
    virtual const char16_t* anchor() const = 0;
    virtual void setAnchor(const char16_t* anchor) = 0;
    /// What is shown for the link: the description, else the name ("name - anchor" with an anchor), else the
    /// anchor. The text lies in a buffer that the next call, for any hyperlink, overwrites.
    virtual const char16_t* displayString() = 0;
    /// Whether the link was found on the entity itself (nesting level 0) rather than inside a container.
    virtual bool isTopLevel() const = 0;
    virtual std::int32_t nestingLevel() const = 0;
    virtual std::int32_t flags() const = 0;
    virtual void setFlags(std::int32_t flags) = 0;

protected:
    KoDbHyperlink() = default;
};

/// A new empty hyperlink that the caller owns.
KODB_API KoDbHyperlink* newKoDbHyperlink();

/// An ordered list of hyperlinks that owns them.
class KODB_API KoDbHyperlinkCollection
{
public:
    virtual ~KoDbHyperlinkCollection();

    /// Make a hyperlink of the three texts (null counts as empty) at the front, at the end, or before index.
    virtual void insertFirst(const char16_t* name, const char16_t* description, const char16_t* anchor) = 0;
    virtual void append(const char16_t* name, const char16_t* description, const char16_t* anchor) = 0;
    virtual void insertAt(std::int32_t index, const char16_t* name, const char16_t* description,
                          const char16_t* anchor) = 0;
    /// Destroy a hyperlink and close the gap; nothing happens on an empty collection or a bad index.
    virtual void removeFirst() = 0;
    virtual void removeLast() = 0;
    virtual void removeAt(std::int32_t index) = 0;
    virtual std::int32_t count() const = 0;
    /// The hyperlink at an index, still the collection's; null for a bad index.
    virtual KoDbHyperlink* item(std::int32_t index) const = 0;

protected:
    KoDbHyperlinkCollection() = default;
};

/// A new empty collection that the caller owns.
KODB_API KoDbHyperlinkCollection* newKoDbHyperlinkCollection();

/// The protocol that reads and writes the hyperlinks of entities; the library attaches it to KoDbObject.
///
/// A path lists the entities from the outermost container inwards; the links of each come with a nesting level
/// that grows along the path, and a block reference also brings those of its block definition (one level
/// deeper) unless skipBlockDefinition. A collection handed out is new and the caller's. Open failures along a
/// path are answered; "PE_URL" data that do not begin with the application name and a link's name give
/// eBadZtxSequence, the links read before kept.
class KODB_API KoDbEntityHyperlinkPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbEntityHyperlinkPE);

public:
    virtual Tarn::ErrorStatus collectHyperlinks(const KoArray<KoDbObjectId>& path, KoDbHyperlinkCollection*& links,
                                                bool firstOnly = false, bool skipBlockDefinition = true) = 0;
    virtual Tarn::ErrorStatus collectHyperlinks(KoDbEntity* entity, KoDbHyperlinkCollection*& links,
                                                bool firstOnly = false, bool skipBlockDefinition = true) = 0;
    /// Replaces the entity's links by those of the collection (null or empty: none), in one change of its
    /// extended data, so that a refused change keeps the old links.
    virtual Tarn::ErrorStatus replaceHyperlinks(KoDbEntity* entity, const KoDbHyperlinkCollection* links) = 0;
    virtual Tarn::ErrorStatus countHyperlinks(const KoArray<KoDbObjectId>& path, std::uint32_t& count,
                                              bool skipBlockDefinition = true) = 0;
    virtual Tarn::ErrorStatus countHyperlinks(KoDbEntity* entity, std::uint32_t& count,
                                              bool skipBlockDefinition = true) = 0;
    virtual Tarn::ErrorStatus hasHyperlinks(const KoArray<KoDbObjectId>& path, bool& result,
                                            bool skipBlockDefinition = true) = 0;
    virtual Tarn::ErrorStatus hasHyperlinks(KoDbEntity* entity, bool& result, bool skipBlockDefinition = true) = 0;

protected:
    KoDbEntityHyperlinkPE() = default;
};

/// A registered class without behaviour of its own, for sub-entity hyperlinks.
class KODB_API KoDbSubHyperlink : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbSubHyperlink);
};
