// Byte streams: the reading and writing interface that pictures load from and
// save to, with an in-memory and a file implementation.
//
// Read() and Write() may move fewer bytes than asked; ReadBuffer() and
// WriteBuffer() move exactly the count or raise EReadError / EWriteError.
// Growing a memory stream beyond what memory holds raises EOutOfResources.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A path as UTF-8 text, for messages and name checks. (string() would go
// through the ANSI code page on Windows, which cannot hold every name.)
std::string PathText(const std::filesystem::path& path);
// The path that narrow text names: how every narrow string the programs are
// given (command-line arguments above all) becomes a path. On Windows the
// text is UTF-8 (the executables' manifests make it so; path(std::string)
// would read it in the ANSI code page there), and text that is not
// well-formed UTF-8 (overlong forms, surrogates, beyond U+10FFFF, cut
// sequences) gives nothing. Elsewhere a file name is bytes, and the text
// names the file whose name is those bytes, whatever their encoding.
std::optional<std::filesystem::path> PathFromText(std::string_view text);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Returns the number of bytes moved (0 at the end of the stream).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Returns the new position. Seeking past the end is allowed; reads there
    // return nothing.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual std::int64_t Size();
    // Bytes between the position and the end (0 when the position is past it).
    std::int64_t Remaining();

    void ReadBuffer(void* buffer, std::int64_t count);         // EReadError on a short read
    void WriteBuffer(const void* buffer, std::int64_t count);  // EWriteError on a short write
    // Copies count bytes from source (all of it from its start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A growable block of memory. The block lives in C heap memory and grows by
// realloc: the C library moves a large block by remapping its pages rather
// than copying them, so a large stream that grows does not hold an old and a
// new copy of itself at once. Bytes a size increase adds are zero.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override = default;
    TMemoryStream(TMemoryStream&& other) noexcept;
    TMemoryStream& operator=(TMemoryStream&& other) noexcept;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }

    // Sets the size; the position is kept, limited to the new size.
    void SetSize(std::int64_t size);
    // Reserves room for size bytes without changing the size.
    void Reserve(std::int64_t size);
    // Bytes the block holds room for without growing.
    std::int64_t Capacity() const { return FCapacity; }
    void Clear();
    const std::uint8_t* Memory() const { return FData.get(); }
    std::uint8_t* Memory() { return FData.get(); }

    void SaveToStream(TStream& target) const;
    // Replaces the file by the whole block or leaves it as it was
    // (SaveFileAtomically: EFCreateError, EWriteError).
    void SaveToFile(const std::filesystem::path& path) const;
    void LoadFromFile(const std::filesystem::path& path);

private:
    struct TFree {
        void operator()(std::uint8_t* block) const noexcept;
    };
    // Gives the block room for exactly capacity bytes (EOutOfResources).
    void SetCapacity(std::int64_t capacity);
    // Sets the size, growing the room at least by half when it must grow.
    void Resize(std::int64_t size);

    std::unique_ptr<std::uint8_t[], TFree> FData;
    std::int64_t FSize = 0;
    std::int64_t FCapacity = 0;
    std::int64_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmCreate };

// A file opened for reading (fmOpenRead, EFOpenError when it cannot be, and
// when it is no regular file: a directory, a FIFO, a device (CON.png on
// Windows) or a socket is refused at once, without waiting for a FIFO's
// writer) or created/truncated for writing (fmCreate, EFCreateError).
// Writes are buffered; Flush hands them to the system and raises EWriteError
// when that fails. A seek the file refuses (before its start, for one)
// raises EStreamError ("Stream seek error").
class TFileStream : public TStream {
public:
    TFileStream(const std::filesystem::path& path, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    void Flush();
    // Hands the buffered bytes on and closes the file, raising EWriteError
    // when either fails (the destructor closes quietly); the stream is not
    // used after.
    void Close();

private:
    // The read buffer handed to the C library, freed after the file closes.
    std::unique_ptr<char[]> FBuffer;
    std::FILE* FFile = nullptr;
    bool FReading = false;
};

}  // namespace platform
