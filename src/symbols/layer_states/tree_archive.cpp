/*
 * Turns a tree of filter nodes into one block of bytes and builds the tree again from such a
 * block. writeTree and readTree start the two paths; they recurse through writeNode and readNode,
 * which hand a filter node's settings to SortFilterSettings and its linetypes to YbqStringIntMap,
 * all on one shared Archive. The bytes carry no field names or sizes, so a read must take the
 * values in the order and under the conditions of the matching write. A failed read returns false
 * up the whole chain, and the half-built nodes are freed on the way.
 */
#include "symbols/layer_states/tree_archive.h"

#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <cstring>

namespace kodb::tree {

namespace {

// Levels of nesting that readNode accepts. The root is level 1, so a node on level 64 is read and
// one on level 65 fails the whole read. This bounds the recursion, whose depth the bytes decide.
constexpr int kMaxDepth = 64;
// The mark before each object. The same two numbers also tell whether a filter node has settings.
constexpr std::int32_t kNullTag = 0;
constexpr std::int32_t kObjectTag = 1;

std::u16string upperOf(const std::u16string& text)
{
    return kodb::asciiUppercase(text);
}

// The name stands in the bytes and is compared exactly on reading. The schema is the highest that
// readNode accepts and the one a new Node starts with.
struct ClassInfo
{
    NodeKind kind;
    const char16_t* name;
    std::int32_t schema;
};

constexpr ClassInfo kClasses[] = {
    {NodeKind::base, u"CFilterBaseNode", 1},         {NodeKind::all, u"CFilterAllNode", 3},
    {NodeKind::user, u"CFilterUserNode", 2},         {NodeKind::filter, u"CFilterFilterNode", 3},
    {NodeKind::subOrder, u"CFilterSubOrderNode", 2}, {NodeKind::xref, u"CFilterXrefNode", 2},
    {NodeKind::subXref, u"CFilterSubXrefNode", 2},
};

// The table has a row for every kind, so the first row is the answer only for a value outside the
// enumeration.
const ClassInfo& infoOf(NodeKind kind)
{
    for (const ClassInfo& info : kClasses)
        if (info.kind == kind)
            return info;
    return kClasses[0];
}

void writeNode(Archive& archive, const Node* node);

// The children come before the fields of the kind, so a reader has to go through the whole subtree
// before it reaches, say, the layer names of a user node.
void writeBody(Archive& archive, const Node& node)
{
    archive.putString(node.name);
    archive.putInt(node.closedImage);
    archive.putInt(node.openImage);
    archive.putInt(node.flags[0]);
    archive.putInt(node.flags[1]);
    archive.putInt(static_cast<std::int32_t>(node.children.size()));
    for (const auto& child : node.children)
        writeNode(archive, child.get());
    switch (node.kind) {
    case NodeKind::user:
        archive.putInt(static_cast<std::int32_t>(node.layerNames.size()));
        for (const auto& name : node.layerNames)
            archive.putString(name);
        break;
    case NodeKind::filter: {
        const SortFilterSettings empty;
        const SortFilterSettings& settings = node.settings ? *node.settings : empty;
        archive.putInt(node.settings ? kObjectTag : kNullTag);
        if (node.settings)
            settings.write(archive);
        // This condition must stay equal to the one in readNode. The names follow only from schema
        // 3 on and only when propertyFilter is 0. A node of schema 2 goes out without them,
        // because a reader of that schema would take their count for the start of the next object.
        if (node.schema >= 3 && node.settings && !node.settings->propertyFilter) {
            archive.putInt(static_cast<std::int32_t>(node.layerNames.size()));
            for (const auto& name : node.layerNames)
                archive.putString(name);
        }
        break;
    }
    case NodeKind::subOrder:
        archive.putString(node.orderText);
        archive.putInt(node.orderValue);
        break;
    default: break;
    }
}

void writeNode(Archive& archive, const Node* node)
{
    if (!node) {
        archive.putInt(kNullTag);
        return;
    }
    const ClassInfo& info = infoOf(node->kind);
    archive.putInt(kObjectTag);
    archive.putString(info.name);
    // A node that was read with an older schema is written with it again, so that the number
    // agrees with the layout that writeBody chooses.
    archive.putInt(node->schema ? node->schema : info.schema);
    writeBody(archive, *node);
}

// Appends to `names`. Each string takes at least the 4 bytes of its length, so a count of 10 with
// 39 bytes left is refused before any string is read.
bool readNames(Archive& archive, std::vector<std::u16string>& names)
{
    std::int32_t count = 0;
    if (!archive.getCount(count, 4))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::u16string name;
        if (!archive.getString(name))
            return false;
        names.push_back(std::move(name));
    }
    return true;
}

// A node or null (`isNull`); false for bytes that hold neither.
bool readNode(Archive& archive, std::unique_ptr<Node>& out)
{
    // `out` stays null until the node is complete, so on failure the caller holds no partial node.
    out.reset();
    std::int32_t tag = 0;
    if (!archive.getInt(tag))
        return false;
    if (tag == kNullTag)
        return true;
    // The level is taken off again only at the successful end. After a failure the depth no longer
    // matters, since the callers give up the read.
    if (tag != kObjectTag || ++archive.depth > kMaxDepth)
        return false;
    std::u16string className;
    std::int32_t schema = 0;
    if (!archive.getString(className) || !archive.getInt(schema))
        return false;
    const ClassInfo* info = nullptr;
    for (const ClassInfo& candidate : kClasses)
        if (className == candidate.name)
            info = &candidate;
    // A higher schema could have fields that this reader cannot skip, as the archive holds no
    // sizes. For a filter node 1 to 3 pass and 4 fails.
    if (!info || schema < 1 || schema > info->schema)
        return false;
    auto node = std::make_unique<Node>(info->kind);
    node->schema = schema;
    std::int32_t count = 0;
    if (!archive.getString(node->name) || !archive.getInt(node->closedImage) || !archive.getInt(node->openImage) ||
        !archive.getInt(node->flags[0]) || !archive.getInt(node->flags[1]) || !archive.getCount(count, 4))
        return false;
    node->flags[0] = node->flags[0] != 0;
    node->flags[1] = node->flags[1] != 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<Node> child;
        if (!readNode(archive, child))
            return false;
        // Null children are dropped, so a tree that was read has none; mergeTree dereferences its
        // children without a test.
        if (child)
            node->children.push_back(std::move(child));
    }
    switch (node->kind) {
    case NodeKind::user:
        if (!readNames(archive, node->layerNames))
            return false;
        break;
    case NodeKind::filter: {
        std::int32_t hasSettings = 0;
        if (!archive.getInt(hasSettings))
            return false;
        if (hasSettings == kObjectTag) {
            node->settings = std::make_unique<SortFilterSettings>();
            if (!node->settings->read(archive))
                return false;
        } else if (hasSettings != kNullTag) {
            return false;
        }
        if (node->schema >= 3 && node->settings && !node->settings->propertyFilter &&
            !readNames(archive, node->layerNames))
            return false;
        break;
    }
    case NodeKind::subOrder:
        if (!archive.getString(node->orderText) || !archive.getInt(node->orderValue))
            return false;
        break;
    default: break;
    }
    --archive.depth;
    out = std::move(node);
    return true;
}

} // namespace

void Archive::putInt(std::int32_t value)
{
    // Lowest byte first: 258 gives 2, 1, 0, 0. The cast to unsigned makes a negative number shift
    // by its bits, so -1 gives four bytes of 255.
    for (int i = 0; i < 4; ++i)
        mOut.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

void Archive::putByte(std::uint8_t value)
{
    mOut.push_back(value);
}

void Archive::putString(const std::u16string& text)
{
    putInt(static_cast<std::int32_t>(text.size()));
    for (const char16_t c : text) {
        mOut.push_back(static_cast<std::uint8_t>(c & 0xFF));
        mOut.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

bool Archive::getInt(std::int32_t& value)
{
    // mAt never passes the size, so the subtraction cannot wrap. The failure sticks: after one
    // short read the later ones fail too, even where bytes are left.
    if (mFailed || mIn.size() - mAt < 4) {
        mFailed = true;
        return false;
    }
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= static_cast<std::uint32_t>(mIn[mAt + static_cast<std::size_t>(i)]) << (8 * i);
    mAt += 4;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool Archive::getByte(std::uint8_t& value)
{
    if (mFailed || mAt >= mIn.size()) {
        mFailed = true;
        return false;
    }
    value = mIn[mAt++];
    return true;
}

bool Archive::getCount(std::int32_t& count, std::size_t itemBytes)
{
    if (!getInt(count))
        return false;
    // The limit is what is left after the count itself. With 8 bytes an item and 20 bytes left, a
    // count of 2 passes and 3 fails, so a bad count cannot lead to a huge allocation or a long
    // loop.
    if (count < 0 || static_cast<std::size_t>(count) * itemBytes > mIn.size() - mAt) {
        mFailed = true;
        return false;
    }
    return true;
}

bool Archive::getString(std::u16string& text)
{
    std::int32_t length = 0;
    if (!getCount(length, 2))
        return false;
    text.resize(static_cast<std::size_t>(length));
    // getCount has shown that 2 * length bytes are left, so the loop indexes without a test of its
    // own.
    for (std::int32_t i = 0; i < length; ++i, mAt += 2)
        text[static_cast<std::size_t>(i)] =
            static_cast<char16_t>(mIn[mAt] | (static_cast<std::uint16_t>(mIn[mAt + 1]) << 8));
    return true;
}

void YbqStringIntMap::add(const std::u16string& name)
{
    values[name] = 1;
}

bool YbqStringIntMap::hasIgnoringCase(const std::u16string& name) const
{
    // The keys keep their spelling and the map orders them exactly, so two that differ only in
    // case can both be present. A plain find would miss them, hence the scan.
    const std::u16string wanted = upperOf(name);
    return std::any_of(values.begin(), values.end(), [&](const auto& entry) { return upperOf(entry.first) == wanted; });
}

bool YbqStringIntMap::selected(const std::u16string& name) const
{
    // An entry with the value 0 does not count here, though it does in hasIgnoringCase. Of several
    // spellings, one with another value is enough.
    const std::u16string wanted = upperOf(name);
    return std::any_of(values.begin(), values.end(),
                       [&](const auto& entry) { return upperOf(entry.first) == wanted && entry.second != 0; });
}

void YbqStringIntMap::write(Archive& archive) const
{
    archive.putInt(static_cast<std::int32_t>(values.size()));
    for (const auto& [name, value] : values) {
        archive.putString(name);
        archive.putInt(value);
    }
    archive.putInt(remembered);
}

bool YbqStringIntMap::read(Archive& archive)
{
    values.clear();
    std::int32_t count = 0;
    // An entry takes at least 8 bytes: 4 for the length of its name and 4 for its value.
    if (!archive.getCount(count, 8))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::u16string name;
        std::int32_t value = 0;
        if (!archive.getString(name) || !archive.getInt(value))
            return false;
        // A name that comes twice keeps the later value.
        values[name] = value;
    }
    if (!archive.getInt(remembered))
        return false;
    if (remembered < 0 || remembered > count)
        remembered = 0;
    return true;
}

SortFilterSettings::SortFilterSettings()
{
    std::fill(sortOrder + 1, sortOrder + 32, 0);
}

void SortFilterSettings::write(Archive& archive) const
{
    for (const std::int32_t value : attributes)
        archive.putInt(value);
    // Marks the list form of the colours. In the older form the flag of colour index 0 stands at
    // this place, and read tells the two apart by it.
    archive.putInt(-1);
    archive.putInt(static_cast<std::int32_t>(colors.size()));
    for (const KoCmColor& color : colors) {
        archive.putInt(static_cast<std::int32_t>(color.color()));
        // Bit 1 announces a colour name and bit 2 a book name, so 3 means that both follow, the
        // colour name first.
        const std::uint8_t names = static_cast<std::uint8_t>((color.colorName() ? 1 : 0) | (color.bookName() ? 2 : 0));
        archive.putByte(names);
        if (color.colorName())
            archive.putString(color.colorName());
        if (color.bookName())
            archive.putString(color.bookName());
    }
    archive.putInt(allColors);
    linetypes.write(archive);
    archive.putInt(allLinetypes);
    archive.putString(namePattern);
    archive.putInt(allNames);
    archive.putInt(excludeNames);
    archive.putInt(propertyFilter);
    archive.putString(name);
    for (const std::int32_t value : sortOrder)
        archive.putInt(value);
    archive.putString(sortName);
    archive.putInt(noSortOrder);
}

bool SortFilterSettings::read(Archive& archive)
{
    for (std::int32_t& value : attributes)
        if (!archive.getInt(value))
            return false;
    attributes[10] = attributes[10] != 0;
    std::int32_t first = 0;
    if (!archive.getInt(first))
        return false;
    colors.clear();
    if (first == -1) {
        std::int32_t count = 0;
        // A colour takes at least 5 bytes: the packed number and the byte that announces names.
        if (!archive.getCount(count, 5))
            return false;
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t packed = 0;
            std::uint8_t names = 0;
            std::u16string colorName, bookName;
            if (!archive.getInt(packed) || !archive.getByte(names) || ((names & 1) && !archive.getString(colorName)) ||
                ((names & 2) && !archive.getString(bookName)))
                return false;
            KoCmColor color;
            (void)color.setColor(static_cast<std::uint32_t>(packed));
            if (names)
                (void)color.setNames(colorName.empty() ? nullptr : colorName.c_str(),
                                     bookName.empty() ? nullptr : bookName.c_str());
            colors.push_back(color);
        }
    } else {
        // The older form: one flag for each colour index 0 to 254.
        for (std::int32_t index = 0; index < 255; ++index) {
            // The flag of index 0 was already taken into `first`, so only those of 1 to 254 are
            // read in this loop.
            std::int32_t flag = index == 0 ? first : 0;
            if (index > 0 && !archive.getInt(flag))
                return false;
            if (flag != 0) {
                KoCmColor color;
                (void)color.setColorIndex(static_cast<std::uint16_t>(index));
                colors.push_back(color);
            }
        }
    }
    if (!archive.getInt(allColors) || !linetypes.read(archive) || !archive.getInt(allLinetypes) ||
        !archive.getString(namePattern) || !archive.getInt(allNames) || !archive.getInt(excludeNames) ||
        !archive.getInt(propertyFilter) || !archive.getString(name))
        return false;
    for (std::int32_t& value : sortOrder)
        if (!archive.getInt(value))
            return false;
    if (!archive.getString(sortName) || !archive.getInt(noSortOrder))
        return false;
    // Without a sort name the first number goes back to the -1 of a new object, whatever the bytes
    // held.
    if (sortName.empty())
        sortOrder[0] = -1;
    return true;
}

Node::Node(NodeKind nodeKind) : kind(nodeKind)
{
    // The settings stay null here for every kind, filter nodes included; whoever needs them
    // creates them.
    switch (kind) {
    case NodeKind::all:
        name = u"All";
        closedImage = 3;
        openImage = 4;
        break;
    case NodeKind::user:
        closedImage = 27;
        openImage = 28;
        break;
    case NodeKind::filter:
        closedImage = 29;
        openImage = 30;
        break;
    case NodeKind::xref:
        name = u"Xref";
        closedImage = 16;
        openImage = 17;
        break;
    case NodeKind::subXref:
        closedImage = 16;
        openImage = 17;
        break;
    default: break;
    }
    schema = infoOf(kind).schema;
}

// The settings are copied into an object of their own, so the copy can be renamed or outlive the
// original.
std::unique_ptr<Node> Node::copyAlone() const
{
    auto copy = std::make_unique<Node>(kind);
    copy->flags[0] = flags[0];
    copy->flags[1] = flags[1];
    copy->name = name;
    copy->closedImage = closedImage;
    copy->openImage = openImage;
    copy->layerNames = layerNames;
    if (settings)
        copy->settings = std::make_unique<SortFilterSettings>(*settings);
    copy->schema = schema;
    copy->orderValue = orderValue;
    copy->orderText = orderText;
    return copy;
}

std::vector<std::uint8_t> writeTree(const Node& root)
{
    Archive archive;
    writeNode(archive, &root);
    // The null object adds four zero bytes. readTree reads an object at this place and fails when
    // the bytes end after the root.
    writeNode(archive, nullptr);
    return archive.bytes();
}

std::unique_ptr<Node> readTree(std::span<const std::uint8_t> bytes)
{
    Archive archive(bytes);
    std::unique_ptr<Node> root;
    if (!readNode(archive, root) || !root || root->kind != NodeKind::all)
        return nullptr;
    std::unique_ptr<Node> second;
    if (!readNode(archive, second))
        return nullptr;
    return root;
}

} // namespace kodb::tree
