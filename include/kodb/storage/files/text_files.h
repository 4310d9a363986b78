#pragma once

#include <kodb/platform/export.h>
#include <kodb/storage/files/afile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodb::platform {
class File;
}

/// A write-behind buffer over a file, for the exchange format: bytes, numbers in machine order and text in one of
/// the encodings of AFILE. The status is 0, a system error number, or -1 for a failure without one; open and
/// close report it. One writer at a time.
class KODB_API KoOutputFile
{
public:
    explicit KoOutputFile(std::int32_t bufferSize);
    /// Takes over an open file.
    KoOutputFile(std::unique_ptr<kodb::platform::File> file, std::int32_t bufferSize);
    KoOutputFile(const char16_t* name, std::int32_t bufferSize);
    ~KoOutputFile();
    KoOutputFile(const KoOutputFile&) = delete;
    KoOutputFile& operator=(const KoOutputFile&) = delete;

    std::int32_t open(std::unique_ptr<kodb::platform::File> file);
    /// Appending to a file that is not empty continues in the encoding of its byte-order mark (ansi without one);
    /// otherwise a non-zero encoding is taken, and any but ansi writes its mark first.
    std::int32_t open(const char16_t* name, bool append, bool share, std::uint32_t encoding);
    std::int32_t open(const char16_t* name) { return open(name, false, false, 1); }
    bool isOpen() const { return mFile != nullptr; }

    std::int32_t putByte(std::uint8_t value) { return putBuffer(&value, 1); }
    std::int32_t putShort(std::int16_t value) { return putBuffer(&value, 2); }
    std::int32_t putLong(std::int32_t value) { return putBuffer(&value, 4); }
    std::int32_t putDouble(double value) { return putBuffer(&value, 8); }
    /// Any length: a long put is written through in pieces.
    std::int32_t putBuffer(const void* data, std::int32_t n);
    /// Room for n bytes at the write position, or null when n does not fit the buffer; the caller fills it and
    /// advances with advance().
    std::uint8_t* getBuffer(std::int32_t n);
    void advance(std::int32_t n);
    /// n characters, or up to the terminator for -1; returns the characters written (0 in the UTF-32 encodings).
    std::int32_t putString(const char16_t* text, std::int32_t n);
    std::int32_t putChar(char16_t c);
    /// Formats with the library's formatting engine; output of any length.
    std::int32_t putFmt(const char16_t* format, ...);
    bool writeBOM();
    /// Writes the buffered bytes; the count written.
    std::int32_t flushBuf();
    std::int32_t close();
    /// Closes without writing and deletes the file; 1, or 0 when nothing was open.
    int deleteFile();

    std::int32_t status() const { return mStatus; }
    std::uint32_t encoding() const { return mEncoding; }
    void setEncoding(std::uint32_t encoding) { mEncoding = encoding; }
    void setEscapes(bool on) { mEscapes = on; }
    void setNewlines(bool on) { mNewlines = on; }

private:
    void keepError(std::int32_t error);

    std::int32_t mStatus = 0;
    std::unique_ptr<kodb::platform::File> mFile;
    std::int32_t mBufferSize;
    std::vector<std::uint8_t> mBuffer;
    std::size_t mUsed = 0;
    std::u16string mName;
    std::uint32_t mEncoding = AFILE::ansi;
    bool mEscapes = true;
    bool mNewlines = true;
};

/// A read-ahead buffer over a file, for the exchange format: bytes, 16-bit values, characters and lines in the
/// encodings of AFILE, with the escapes \U+XXXX and \M+nXXXX. One reader at a time.
class KODB_API KoInputFile
{
public:
    explicit KoInputFile(std::int32_t bufferSize);
    KoInputFile(std::unique_ptr<kodb::platform::File> file, std::int32_t bufferSize);
    KoInputFile(const char16_t* name, std::int32_t bufferSize);
    ~KoInputFile();
    KoInputFile(const KoInputFile&) = delete;
    KoInputFile& operator=(const KoInputFile&) = delete;

    std::int32_t open(std::unique_ptr<kodb::platform::File> file);
    std::int32_t open(const char16_t* name);
    std::int32_t close();
    std::int32_t seek(std::uint32_t position);
    std::uint32_t tell() const;

    /// Up to n bytes; the count.
    std::int32_t getBuffer(void* destination, std::int32_t n);
    /// The next byte, or -1 at the end.
    int getByte() { return mRead < mData ? mBuffer[mRead++] : slowGetByte(); }
    /// The next 16-bit little-endian value, or -1 at the end.
    std::int32_t getShorty()
    {
        if (mData - mRead >= 2) {
            const std::int32_t value = mBuffer[mRead] | mBuffer[mRead + 1] << 8;
            mRead += 2;
            return value;
        }
        return slowGetShorty();
    }
    bool readBOM();
    /// One character; -1 at the end or for a failed decode. A character beyond U+FFFF comes as two surrogates.
    std::int32_t slowGetChar();
    /// One line of at most n - 1 characters ending in LF (ansi and UTF-8 only); null when nothing was read.
    char16_t* getString(char16_t* buffer, std::int32_t n);

    std::int32_t status() const { return mStatus; }
    bool atEnd() const { return mAtEnd && mRead >= mData; }
    void setCodePage(std::int32_t codePage) { mCodePage = codePage; }
    std::uint32_t encoding() const { return mEncoding; }
    void setEncoding(std::uint32_t encoding) { mEncoding = encoding; }
    void setEscapes(bool on) { mEscapes = on; }
    void setNewlines(bool on) { mNewlines = on; }

private:
    int slowGetByte();
    std::int32_t slowGetShorty();
    bool fill();
    int peekByte();
    std::int32_t readEscape();

    std::int32_t mStatus = 0;
    std::unique_ptr<kodb::platform::File> mFile;
    std::int32_t mBufferSize;
    std::vector<std::uint8_t> mBuffer;
    std::size_t mRead = 0, mData = 0;
    std::uint32_t mFileOffset = 0; ///< just behind the buffered data
    bool mAtEnd = true;
    std::int32_t mCodePage = -1;
    std::uint32_t mEncoding = AFILE::ansi;
    bool mEscapes = true;
    bool mNewlines = true;
    char16_t mPendingLow = 0;
};
