#include <kodb/attachments/ole/ole_frame.h>

#include <kodb/database/resbuf/resbuf.h>

#include "attachments/ole/ole_frame_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <string_view>

// Older releases find a frame's properties only in its extended data, between "OLEBEGIN" and "OLEEND", each as a
// key and its value. The block is rebuilt whole from the frame's values and read back key by key.

namespace {

constexpr const char16_t* kApplication = u"TARN";
constexpr const char16_t* kBegin = u"OLEBEGIN";
constexpr const char16_t* kEnd = u"OLEEND";

using namespace kodb::ztx;

bool isText(const resbuf* item, const char16_t* text)
{
    return item && item->restype == kXDataString && item->resval.rstring &&
           std::u16string_view(item->resval.rstring) == text;
}

resbuf* newText(const char16_t* text)
{
    resbuf* node = koutNewRb(kXDataString);
    if (node && koutNewString(text, node->resval.rstring) != Tarn::eOk) {
        (void)koutRelRb(node);
        return nullptr;
    }
    return node;
}

class ChainBuilder
{
public:
    explicit ChainBuilder(resbuf* tail) : mTail(tail) {}
    bool ok() const { return mOk; }
    void append(resbuf* node)
    {
        if (!node) {
            mOk = false;
            return;
        }
        mTail->rbnext = node;
        mTail = node;
    }
    void key(std::int16_t key)
    {
        resbuf* node = koutNewRb(kXDataInteger16);
        if (node)
            node->resval.rint = key;
        append(node);
    }
    void integer16(std::int16_t key, std::int32_t value)
    {
        this->key(key);
        resbuf* node = koutNewRb(kXDataInteger16);
        if (node)
            node->resval.rint = static_cast<std::int16_t>(value);
        append(node);
    }
    void integer32(std::int16_t key, std::int32_t value)
    {
        this->key(key);
        resbuf* node = koutNewRb(kXDataInteger32);
        if (node)
            node->resval.rlong = value;
        append(node);
    }
    void real(std::int16_t key, double value)
    {
        this->key(key);
        resbuf* node = koutNewRb(kXDataReal);
        if (node)
            node->resval.rreal = value;
        append(node);
    }
    void text(std::int16_t key, const KoString& value)
    {
        this->key(key);
        append(newText(value.kwszPtr()));
    }

private:
    resbuf* mTail;
    bool mOk = true;
};

/// The chain without any property block: from "OLEBEGIN" up to and including the next "OLEEND", or to the end.
resbuf* withoutBlock(resbuf* chain)
{
    resbuf head{chain, 0, {}};
    resbuf* before = &head;
    while (resbuf* item = before->rbnext) {
        if (!isText(item, kBegin)) {
            before = item;
            continue;
        }
        resbuf* last = item;
        while (last->rbnext && !isText(last, kEnd))
            last = last->rbnext;
        before->rbnext = last->rbnext;
        last->rbnext = nullptr;
        (void)koutRelRb(item);
    }
    return head.rbnext;
}

} // namespace

namespace kodb {

void rewriteOlePropertyBlock(KoDbOle2Frame& frame)
{
    if (!frame.isWriteEnabled())
        return;
    const KoDbImpOle2Frame* imp = KoDbImpOle2Frame::of(&frame);
    // Held until the end, so that a failed allocation while the block is built or set loses nothing.
    resbufPointer held(withoutBlock(frame.xData(kApplication)));
    if (!held.get()) {
        held.reset(koutNewRb(kXDataAppName));
        if (!held.get() || koutNewString(kApplication, held.get()->resval.rstring) != Tarn::eOk)
            return;
    }
    resbuf* chain = held.get();
    resbuf* tail = chain;
    while (tail->rbnext)
        tail = tail->rbnext;
    ChainBuilder block(tail);
    block.append(newText(kBegin));
    block.integer16(70, imp->autoOutputQuality);
    block.integer16(71, imp->lockAspect);
    block.real(40, imp->rotation);
    block.real(41, imp->originalWidth);
    block.real(42, imp->originalHeight);
    block.integer16(72, imp->rotated ? 1 : 0);
    block.text(3, imp->selectedFontName);
    block.integer32(90, imp->selectedFontPointSize);
    block.real(43, imp->selectedTextSize);
    block.text(4, imp->originalSelectedFontName);
    block.integer32(91, imp->originalSelectedFontPointSize);
    block.real(44, imp->originalSelectedTextSize);
    block.append(newText(kEnd));
    // The block is a copy of the frame's own values: where it cannot be stored, the frame keeps them all the same.
    if (block.ok())
        (void)frame.setXData(chain);
}

void refreshOleProperty(const KoDbOle2Frame& frame, std::int16_t key)
{
    // Held until the end, so that a failed allocation while a name is taken loses nothing.
    const resbufPointer chain(frame.xData(kApplication));
    const resbuf* item = chain.get();
    while (item && !isText(item, kBegin))
        item = item->rbnext;
    KoDbImpOle2Frame* imp = KoDbImpOle2Frame::of(&frame);
    for (item = item ? item->rbnext : nullptr; item && !isText(item, kEnd); item = item->rbnext) {
        if (item->restype != kXDataInteger16 || item->resval.rint != key || !item->rbnext)
            continue;
        const resbuf* value = item->rbnext;
        const KoResbufValue& v = value->resval;
        switch (key) {
        case 3: imp->selectedFontName = KoString(v.rstring ? v.rstring : u""); break;
        case 4: imp->originalSelectedFontName = KoString(v.rstring ? v.rstring : u""); break;
        case 70: imp->autoOutputQuality = v.rint; break;
        case 71: imp->lockAspect = v.rint; break;
        case 72: imp->rotated = v.rint != 0 ? 1 : 0; break;
        case 90: imp->selectedFontPointSize = v.rlong; break;
        case 91: imp->originalSelectedFontPointSize = v.rlong; break;
        case 40: imp->rotation = v.rreal; break;
        case 41: imp->originalWidth = v.rreal; break;
        case 42: imp->originalHeight = v.rreal; break;
        case 43: imp->selectedTextSize = v.rreal; break;
        case 44: imp->originalSelectedTextSize = v.rreal; break;
        default: break;
        }
        item = value;
    }
}

} // namespace kodb

namespace {

constexpr const char16_t* kOldQuality = u"Ole:OutpQual";

} // namespace

namespace kodb {

bool takeOldOutputQuality(KoDbOle2Frame& frame, std::uint8_t& quality)
{
    resbuf head{frame.xData(kApplication), 0, {}};
    bool found = false;
    for (resbuf* before = &head; before->rbnext; before = before->rbnext) {
        resbuf* marker = before->rbnext;
        resbuf* value = marker->rbnext;
        if (!isText(marker, kOldQuality) || !value || value->restype != kXDataInteger16)
            continue;
        quality = static_cast<std::uint8_t>(value->resval.rint);
        before->rbnext = value->rbnext;
        value->rbnext = nullptr;
        (void)koutRelRb(marker);
        found = true;
        break;
    }
    // What is left of the application's data is stored back: the pair is for older releases only. It is held
    // until the end, so that a failed allocation while it is set loses nothing.
    const resbufPointer left(head.rbnext);
    if (found && frame.isWriteEnabled())
        (void)frame.setXData(left.get());
    return found;
}

void addOldOutputQuality(KoDbOle2Frame& frame, std::uint8_t quality)
{
    if (!frame.isWriteEnabled())
        return;
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    resbufPointer held(frame.xData(kApplication));
    if (!held.get()) {
        held.reset(koutNewRb(kXDataAppName));
        if (!held.get() || koutNewString(kApplication, held.get()->resval.rstring) != Tarn::eOk)
            return;
    }
    resbuf* chain = held.get();
    resbuf* tail = chain;
    while (tail->rbnext)
        tail = tail->rbnext;
    ChainBuilder pair(tail);
    pair.append(newText(kOldQuality));
    resbuf* value = koutNewRb(kXDataInteger16);
    if (value)
        value->resval.rint = quality;
    pair.append(value);
    if (pair.ok())
        (void)frame.setXData(chain);
}

} // namespace kodb
