#include "platform/net/HttpAnswer.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "platform/core/Streams.h"
#include "platform/net/CookieStore.h"
#include "platform/net/Exceptions.h"
#include "platform/net/HeaderText.h"

namespace platform {

using header_text::SameText;
using header_text::Trim;

THttpAnswer::THttpAnswer(const TLimits& limits, TStream& target, const TUrlParts& url, TEvents events)
    : FLimits(limits), FTarget(target), FUrl(url), FEvents(std::move(events)),
      FHead(limits.MaxLineLength, limits.MaxHeadSize)
{
}

void THttpAnswer::StatusLineRead()
{
    FStatus = FHead.Status();
    if (FEvents.StatusRead) FEvents.StatusRead(FStatus);
    // An HTTP/1.0 server may keep the connection, but the transport would
    // then speak HTTP/1.0 on it: the next request gets a new one.
    if (SameText(FHead.Protocol(), "HTTP/1.0")) FCloseAfter = true;
    // Nothing asked to switch protocols; what follows is no HTTP answer.
    if (FStatus == 101) throw EIdHTTPProtocolException(FStatus, FHead.StatusLine());
}

void THttpAnswer::TakeCookies()
{
    TIdCookieStore* store = FEvents.Cookies ? FEvents.Cookies() : nullptr;
    if (!store) return;
    const std::time_t now = std::time(nullptr);
    for (const THeaderField& field : FHead.Fields()) {
        if (SameText(field.Name, "Set-cookie"))
            store->AddSetCookie(field.Value, FUrl.Host, FUrl.Path, now);
        else if (SameText(field.Name, "Set-cookie2"))
            store->AddSetCookie2(field.Value, FUrl.Host, FUrl.Path, now);
    }
}

void THttpAnswer::BlockEnded()
{
    TakeCookies();
    // An interim answer (100 Continue, 103 Early Hints, ...): the final one
    // follows on the same connection.
    if (FStatus >= 100 && FStatus < 200) return;
    FHeadersDone = true;
    for (const char* name : {"Connection", "Proxy-Connection"})
        if (const std::string* v = FHead.Field(name); v && SameText(Trim(*v), "close")) FCloseAfter = true;

    const bool redirect = FHead.Field("Location") || (FStatus >= 300 && FStatus < 400 && FStatus != 304);
    if (redirect || FStatus < 200 || FStatus >= 300) {
        FRefused = true;
        // 304 has no body; the transport knows and reads none.
        FBody = FStatus == 304 ? TBody::bNone : TBody::bDiscard;
    } else {
        FBody = FStatus == 204 ? TBody::bNone : TBody::bKeep;
    }
    if (FBody == TBody::bNone) return;

    FFraming = DecideFraming(FHead.Fields());
    if (FFraming.CloseAfter) FCloseAfter = true;
    if (FBody == TBody::bKeep) {
        // A thrown-away body is never decoded, so its coding cannot fail it.
        if (const TContentCoding coding = DecideCoding(FHead.Fields()); coding != TContentCoding::ccIdentity)
            FDecoder.emplace(coding);
        FMemory = dynamic_cast<TMemoryStream*>(&FTarget);
        if (FMemory) FMemoryStart = FMemory->Position();
    }
    switch (FFraming.Kind) {
    case TBodyFraming::TKind::fkChunked:
        // Each chunk begins its own work. The trailer shares what is left of
        // the head's allowance.
        FChunks.emplace(FLimits.MaxBodySize, std::max<std::size_t>(FLimits.MaxLineLength, 1),
                        FLimits.MaxHeadSize - FHead.HeadBytes());
        break;
    case TBodyFraming::TKind::fkLength:
        if (FFraming.Length == 0) break;
        if (FFraming.Length > FLimits.MaxBodySize)
            throw EIdBodyTooLarge("Body too large: " + std::to_string(FFraming.Length) + " bytes");
        // A coded body's length says nothing of its decoded size.
        if (FMemory && !FDecoder) FMemory->Reserve(FMemoryStart + FFraming.Length);
        BeginWork(FFraming.Length);
        break;
    case TBodyFraming::TKind::fkUntilClose:
        BeginWork(0);
        break;
    }
}

void THttpAnswer::HeaderLine(std::string_view line)
{
    switch (FHead.Take(line)) {
    case THttpHeadReader::TLine::lStatus:
        StatusLineRead();
        break;
    case THttpHeadReader::TLine::lBlockEnd:
        BlockEnded();
        break;
    case THttpHeadReader::TLine::lField:
        break;
    }
}

bool THttpAnswer::BodyEnded() const
{
    if (!FHeadersDone || FBody == TBody::bNone) return FHeadersDone;
    switch (FFraming.Kind) {
    case TBodyFraming::TKind::fkChunked:
        return FChunks->Finished();
    case TBodyFraming::TKind::fkLength:
        return FReceived >= FFraming.Length;
    case TBodyFraming::TKind::fkUntilClose:
        break;
    }
    return false;
}

void THttpAnswer::CheckBodyEnd() const
{
    if (FBody == TBody::bNone) return;
    if (FFraming.Kind == TBodyFraming::TKind::fkChunked && !FChunks->Finished())
        throw EIdInvalidFraming("The chunked body ended before its last chunk");
    if (FFraming.Kind == TBodyFraming::TKind::fkLength && FReceived != FFraming.Length)
        throw EIdInvalidFraming("The body ended before its Content-Length");
    if (FDecoder) FDecoder->Finish();
}

// Grows by half at most and never past the body limit, so that a body near
// the limit does not reserve twice as much.
void THttpAnswer::MakeRoom(std::int64_t size)
{
    const std::int64_t needed = FMemory->Position() + size;
    const std::int64_t room = FMemory->Capacity();
    if (needed <= room) return;
    const std::int64_t limit = FMemoryStart + FLimits.MaxBodySize;
    constexpr std::int64_t FirstRoom = 4096;
    FMemory->Reserve(std::max(needed, std::min(std::max(room + room / 2, FirstRoom), limit)));
}

void THttpAnswer::BeginWork(std::int64_t count)
{
    FWorkCount = 0;
    if (FEvents.WorkBegin) FEvents.WorkBegin(count);
}

void THttpAnswer::TakeBody(const std::uint8_t* data, std::size_t size)
{
    FReceived += std::int64_t(size);
    if (FReceived > FLimits.MaxBodySize) throw EIdBodyTooLarge("Body too large");
    if (FFraming.Kind == TBodyFraming::TKind::fkLength && FReceived > FFraming.Length)
        throw EIdInvalidFraming("The body runs past its Content-Length");
    if (FBody == TBody::bKeep) {
        if (FDecoder)
            FDecoder->Feed(data, size, [this](const std::uint8_t* d, std::size_t n) { Keep(d, n); });
        else
            Keep(data, size);
    }
    FWorkCount += std::int64_t(size);
    if (FEvents.Work) FEvents.Work(FWorkCount);
}

void THttpAnswer::Keep(const std::uint8_t* data, std::size_t size)
{
    // A few coded kilobytes may decode to gigabytes: nothing past the limit
    // is written, or even given room.
    if (FKept + std::int64_t(size) > FLimits.MaxBodySize) throw EIdBodyTooLarge("Body too large when decoded");
    FKept += std::int64_t(size);
    if (FMemory) MakeRoom(std::int64_t(size));
    FTarget.WriteBuffer(data, std::int64_t(size));
}

void THttpAnswer::BodyPiece(const std::uint8_t* data, std::size_t size)
{
    if (FBody == TBody::bNone || size == 0) return;
    if (FChunks) {
        const std::size_t taken = FChunks->Feed(
            data, size, [this](std::int64_t chunkSize) { BeginWork(chunkSize); },
            [this](const std::uint8_t* d, std::size_t n) { TakeBody(d, n); });
        // The transport drops what follows the last chunk; a server that sent
        // more than the answer is not trusted with the next one.
        if (taken < size) FCloseAfter = true;
    } else {
        TakeBody(data, size);
    }
}

}  // namespace platform
