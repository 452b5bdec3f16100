#include "platform/core/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/core/AtomicSave.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Utf8Text.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

// The C library's calls that differ between systems: opening by a path that
// may hold any Unicode characters (Windows reads a narrow name in the ANSI
// code page, so it gets the wide one), and 64-bit positions (mingw's off_t
// is 32 bits wide, and MSVC has no fseeko).
namespace {

std::FILE* OpenFile(const std::filesystem::path& path, bool create)
{
#ifdef _WIN32
    return ::_wfopen(path.c_str(), create ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), create ? "wb" : "rb");
#endif
}

// Only a regular file is read. A FIFO without a writer would hold the open
// (and the reader after it) for ever, and a directory, a device or a socket
// has no contents a reader can take as a file's: /dev/zero never ends, and
// on Windows a name such as CON.png or NUL.png can stand for a device. The
// check is made on what was opened, not on the name; on POSIX systems the
// open itself does not block (O_NONBLOCK), and the descriptor reads blocking
// again after. Sets errno (ENOTSUP: no regular file) and returns nullptr
// when the file is not one to read.
std::FILE* OpenRegularFile(const std::filesystem::path& path)
{
#ifdef _WIN32
    std::FILE* file = ::_wfopen(path.c_str(), L"rb");
    if (file && ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        errno = ENOTSUP;
        return nullptr;
    }
    return file;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    int refused = 0;
    if (::fstat(fd, &status) != 0)
        refused = errno;
    else if (S_ISDIR(status.st_mode))
        refused = EISDIR;
    else if (!S_ISREG(status.st_mode))
        refused = ENOTSUP;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        refused = errno;
    std::FILE* file = refused ? nullptr : ::fdopen(fd, "rb");
    if (!file) {
        if (!refused) refused = errno;
        ::close(fd);
        errno = refused;
    }
    return file;
#endif
}

int SeekFile(std::FILE* file, std::int64_t offset, int whence)
{
#ifdef _WIN32
    return ::_fseeki64(file, offset, whence);
#else
    static_assert(sizeof(off_t) >= sizeof(std::int64_t), "64-bit file offsets");
    return ::fseeko(file, off_t(offset), whence);
#endif
}

std::int64_t TellFile(std::FILE* file)
{
#ifdef _WIN32
    return ::_ftelli64(file);
#else
    return std::int64_t(::ftello(file));
#endif
}

// The size of an open file, asked of the system without moving the stream:
// a seek to the end and back drops the C library's read buffer, so that the
// next read goes to the system again.
std::int64_t OpenFileSize(std::FILE* file)
{
#ifdef _WIN32
    struct __stat64 status {};
    if (::_fstat64(::_fileno(file), &status) != 0) return -1;
#else
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0) return -1;
#endif
    return std::int64_t(status.st_size);
}

[[noreturn]] void RaiseSeekError() { throw EStreamError(SSeekError); }

}  // namespace

std::string PathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}


std::optional<std::filesystem::path> PathFromText(std::string_view text)
{
#ifdef _WIN32
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t length = Utf8SequenceLength(rest);
        if (length == 0) return std::nullopt;
        rest.remove_prefix(length);
    }
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

std::int64_t TStream::Size()
{
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

std::int64_t TStream::Remaining()
{
    const std::int64_t left = Size() - Position();
    return left > 0 ? left : 0;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    if (count < 0 || (count > 0 && Read(buffer, count) != count)) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count < 0 || (count > 0 && Write(buffer, count) != count)) throw EWriteError(SWriteError);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<std::uint8_t> piece =
        Allocating([&] { return std::vector<std::uint8_t>(std::size_t(std::min<std::int64_t>(count, 1 << 16))); });
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min<std::int64_t>(left, std::int64_t(piece.size()));
        source.ReadBuffer(piece.data(), n);
        WriteBuffer(piece.data(), n);
        left -= n;
    }
    return count;
}

// --- TMemoryStream ---------------------------------------------------------

void TMemoryStream::TFree::operator()(std::uint8_t* block) const noexcept
{
    std::free(block);
}

TMemoryStream::TMemoryStream(TMemoryStream&& other) noexcept
    : FData(std::move(other.FData)),
      FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)),
      FPosition(std::exchange(other.FPosition, 0))
{
}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& other) noexcept
{
    if (this != &other) {
        FData = std::move(other.FData);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
        FPosition = std::exchange(other.FPosition, 0);
    }
    return *this;
}

void TMemoryStream::SetCapacity(std::int64_t capacity)
{
    if (capacity == FCapacity) return;
    if (capacity <= 0) {
        FData.reset();
        FCapacity = 0;
        return;
    }
    if (std::uint64_t(capacity) > std::numeric_limits<std::size_t>::max()) RaiseOutOfResources();
    void* moved = std::realloc(FData.get(), std::size_t(capacity));
    if (!moved) RaiseOutOfResources();
    (void)FData.release();
    FData.reset(static_cast<std::uint8_t*>(moved));
    FCapacity = capacity;
}

void TMemoryStream::Resize(std::int64_t size)
{
    size = std::max<std::int64_t>(0, size);
    if (size > FCapacity) {
        const std::int64_t half = FCapacity / 2;
        SetCapacity(FCapacity > std::numeric_limits<std::int64_t>::max() - half ? size
                                                                                : std::max(size, FCapacity + half));
    }
    if (size > FSize) std::memset(FData.get() + FSize, 0, std::size_t(size - FSize));
    FSize = size;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0 || FPosition >= FSize) return 0;
    const std::int64_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData.get() + FPosition, std::size_t(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0) return 0;
    if (FPosition > std::numeric_limits<std::int64_t>::max() - count) RaiseOutOfResources();
    const std::int64_t end = FPosition + count;
    if (end > FSize) Resize(end);
    std::memcpy(FData.get() + FPosition, buffer, std::size_t(count));
    FPosition = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = FPosition;
    if (origin == TSeekOrigin::soEnd) base = FSize;
    // A position before the start stays at the start; one past the end is kept.
    if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)
        FPosition = std::numeric_limits<std::int64_t>::max();
    else
        FPosition = std::max<std::int64_t>(0, base + offset);
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    Resize(size);
    FPosition = std::min(FPosition, FSize);
}

void TMemoryStream::Reserve(std::int64_t size)
{
    if (size > FCapacity) SetCapacity(size);
}

void TMemoryStream::Clear()
{
    FData.reset();
    FSize = 0;
    FCapacity = 0;
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const
{
    target.WriteBuffer(FData.get(), FSize);
}

void TMemoryStream::SaveToFile(const std::filesystem::path& path) const { SaveFileAtomically(path, Memory(), FSize); }

void TMemoryStream::LoadFromFile(const std::filesystem::path& path)
{
    TFileStream file(path, TFileMode::fmOpenRead);
    const std::int64_t size = file.Size();
    TMemoryStream data;
    data.SetCapacity(size);
    file.ReadBuffer(data.FData.get(), size);
    data.FSize = size;
    *this = std::move(data);
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::filesystem::path& path, TFileMode mode)
{
    FFile = mode == TFileMode::fmCreate ? OpenFile(path, true) : OpenRegularFile(path);
    if (!FFile) {
        const std::string why = errno == ENOTSUP ? "Not a regular file" : std::strerror(errno);
        if (mode == TFileMode::fmCreate) throw EFCreateError(SFCreateError, {PathText(path), why});
        throw EFOpenError(SFOpenError, {PathText(path), why});
    }
    FReading = mode == TFileMode::fmOpenRead;
    if (FReading) {
        // A reader of chunks seeks back and forth within the file (a picture
        // load scans it, then reads it again from the start): a file of up
        // to 64 KiB is held in the C library's buffer whole, so that those
        // seeks stay in memory, and a larger one is read 64 KiB at a time.
        constexpr std::int64_t MaxBuffer = 64 * 1024;
        const std::int64_t size = OpenFileSize(FFile);
        if (size > 0) {
            // The C library takes no size for a buffer it makes itself.
            // Without the memory the file is read through its own buffer.
            const auto bytes = std::size_t(std::min(size, MaxBuffer));
            FBuffer.reset(new (std::nothrow) char[bytes]);
            if (FBuffer) std::setvbuf(FFile, FBuffer.get(), _IOFBF, bytes);
        }
    }
}

TFileStream::~TFileStream()
{
    if (FFile) std::fclose(FFile);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0) return 0;
    return std::int64_t(std::fread(buffer, 1, std::size_t(count), FFile));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0) return 0;
    // Buffered: the bytes reach the file at the latest with Flush or when the
    // stream closes. A failed write comes back as a short count.
    const std::size_t n = std::fwrite(buffer, 1, std::size_t(count), FFile);
    if (std::ferror(FFile)) return 0;
    return std::int64_t(n);
}

void TFileStream::Flush()
{
    if (std::fflush(FFile) != 0) throw EWriteError(SWriteError);
}

void TFileStream::Close()
{
    std::FILE* file = std::exchange(FFile, nullptr);
    if (file && std::fclose(file) != 0) throw EWriteError(SWriteError);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    if (SeekFile(FFile, offset, whence) != 0) RaiseSeekError();
    const std::int64_t position = TellFile(FFile);
    if (position < 0) RaiseSeekError();
    return position;
}

std::int64_t TFileStream::Size()
{
    // A read stream is a regular file (the open checks it), whose size the
    // system knows; a picture load asks before every chunk it reads. Bytes
    // written and still buffered are in no such size, so a write stream
    // measures by seeking.
    if (FReading) {
        const std::int64_t size = OpenFileSize(FFile);
        if (size < 0) RaiseSeekError();
        return size;
    }
    const std::int64_t here = TellFile(FFile);
    if (here < 0 || SeekFile(FFile, 0, SEEK_END) != 0) RaiseSeekError();
    const std::int64_t end = TellFile(FFile);
    if (SeekFile(FFile, here, SEEK_SET) != 0 || end < 0) RaiseSeekError();
    return end;
}

}  // namespace platform
