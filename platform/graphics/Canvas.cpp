/*
 * Draws on bitmaps: fills, single pixels, and plain, stretched and colour-keyed copies between
 * canvases. The target area of a fill, pixel write or copy is first cut to the clip rectangle
 * within the bitmap, so the loops that follow need no bounds checks per pixel. A stretched copy
 * works out once which source columns and rows feed each target position, then runs row by row
 * over those spans. Bitmaps of the same layout exchange stored bytes or indices; otherwise a row
 * codec turns a source row into four-byte quads and writes those in the target's format.
 */
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/RowCodec.h"

namespace platform {

namespace {

TRect Bounds(const TBitmap& bitmap) { return Rect(0, 0, bitmap.Width(), bitmap.Height()); }

// Where the canvas may be written: its clip rectangle within the bitmap.
TRect WriteArea(TCanvas& canvas) { return IntersectRect(canvas.ClipRect(), Bounds(canvas.Bitmap())); }

// Sets a work buffer's length, with the allocation run inside Allocating. Elements already there
// keep their values, so a buffer used again must be overwritten or cleared by its user.
template <typename T>
void Resize(std::vector<T>& buffer, std::size_t size)
{
    Allocating([&] { buffer.resize(size); });
}

// The source positions [First, Last) that one target position takes its value from.
struct TSpan {
    // Positions count from the source bitmap's own edge, not from the copied rectangle, and a kept
    // span holds at least one position.
    std::int64_t First;
    std::int64_t Last;
};

// Maps target positions [from, to) of a w-wide target onto an sw-wide source
// starting at s0 with `limit` source positions: COLORONCOLOR takes the source
// position floor(i·sw/w), HALFTONE every position that target pixel i overlaps,
// floor(i·sw/w) up to ceil((i+1)·sw/w). Positions outside the source are cut
// off; target positions left without a source are dropped. Because the
// mapping is monotone the kept target positions are contiguous: [keptFrom,
// keptFrom + spans.size()).
std::int64_t MapSpans(std::int64_t target0, std::int64_t w, std::int64_t from, std::int64_t to, std::int64_t s0,
                      std::int64_t sw, std::int64_t limit, bool halftone, std::vector<TSpan>& spans)
{
    spans.clear();
    // Stays at the end of the range when no position is kept; callers test for empty spans before
    // using it.
    std::int64_t keptFrom = to;
    for (std::int64_t t = from; t < to; ++t) {
        const std::int64_t i = t - target0;
        // With w = 4 and sw = 10 the single positions are 0, 2, 5 and 7 past s0. Under HALFTONE, i
        // = 1 covers 2 up to (20 + 3) / 4 = 5, so positions 2, 3 and 4. Callers pass from no lower
        // than target0, so i is not negative and the integer division rounds down.
        std::int64_t first = s0 + i * sw / w;
        std::int64_t last = halftone ? s0 + ((i + 1) * sw + w - 1) / w : first + 1;
        first = std::max<std::int64_t>(first, 0);
        last = std::min(last, limit);
        // Before the first kept position an empty span means the source has not begun yet, so the
        // search goes on. After it, the source has ended and no later position can have one.
        if (first >= last) {
            if (!spans.empty()) break;
            continue;
        }
        if (spans.empty()) keptFrom = t;
        spans.push_back(TSpan{first, last});
    }
    return keptFrom;
}

// Copies one run of pixels between bitmaps of the same layout. Source and
// target may be the same row (memmove, and an index buffer for sub-byte rows).
void CopyRun(const std::uint8_t* from, std::int64_t sx, std::uint8_t* to, std::int64_t dx, std::int64_t count, int bits,
             std::vector<std::uint8_t>& scratch)
{
    if (bits >= 8) {
        const int bytes = bits / 8;
        std::memmove(to + dx * bytes, from + sx * bytes, std::size_t(count * bytes));
        return;
    }
    // Several pixels share a byte here, so all indices are read before the first is written.
    // Writing straight away could change pixels still to be read when both runs lie in one row.
    Resize(scratch, std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i) scratch[std::size_t(i)] = std::uint8_t(GetPixelIndex(from, sx + i, bits));
    for (std::int64_t i = 0; i < count; ++i) SetPixelIndex(to, dx + i, bits, scratch[std::size_t(i)]);
}

// One target row of COLORONCOLOR between bitmaps of one byte-sized layout.
template <int Bytes>
void GatherPixels(const std::uint8_t* from, std::uint8_t* to, const std::vector<TSpan>& columns)
{
    // The source pointer is the start of its row, because spans hold absolute columns, while the
    // target pointer already stands on the first pixel to write.
    for (const TSpan& column : columns) {
        std::memcpy(to, from + column.First * Bytes, Bytes);
        to += Bytes;
    }
}

// Serves both StretchBlt and TransparentBlt; key counts only when keyed is set. Returns false when
// nothing is left to draw after clipping.
bool StretchCopy(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
                 std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, int mode, bool keyed, TColor key)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    // A keyed copy stays here even at equal size, since BitBlt has no key to leave pixels out by.
    if (!keyed && w == sw && h == sh) return BitBlt(dest, x, y, w, h, src, sx, sy);

    TBitmap& target = dest.Bitmap();
    if (&target == &src.Bitmap()) {
        // Reading and writing one bitmap: stretch from a copy.
        TBitmap copy;
        // The copy has the same size, so the source coordinates still hold. It is a different
        // bitmap, so the inner call does not come back to this branch.
        copy.Assign(target);
        return StretchCopy(dest, x, y, w, h, copy.Canvas(), sx, sy, sw, sh, mode, keyed, key);
    }
    const TBitmap& source = src.Bitmap();
    // Averaging would mix the key colour into its neighbours, and the mixed pixels would no longer
    // match it, so keyed copies take single source pixels.
    const bool halftone = mode == HALFTONE && !keyed;

    const TRect area = WriteArea(dest);
    std::vector<TSpan> columns, rows;
    // The right and bottom edges are added in 64 bits, as x + w may pass the 32-bit range before
    // clipping brings it back.
    const std::int64_t left =
        MapSpans(x, w, std::max<std::int64_t>(x, area.Left), std::min<std::int64_t>(std::int64_t(x) + w, area.Right), sx,
                 sw, source.Width(), halftone, columns);
    const std::int64_t top =
        MapSpans(y, h, std::max<std::int64_t>(y, area.Top), std::min<std::int64_t>(std::int64_t(y) + h, area.Bottom), sy,
                 sh, source.Height(), halftone, rows);
    if (columns.empty() || rows.empty()) return false;

    const auto count = std::int64_t(columns.size());
    // The columns ascend, so the first span has the lowest start and the last span the highest
    // end. Only that stretch of each source row is decoded, and sourceQuads is indexed relative to
    // minColumn.
    const std::int64_t minColumn = columns.front().First;
    const std::int64_t sourceCount = columns.back().Last - minColumn;
    const TRowCodec reader(source.PixelFormat(), source.Palette());
    TRowCodec writer(target.PixelFormat(), target.Palette());
    const bool same = SameLayout(source.PixelFormat(), target.PixelFormat());
    const int bits = BitsPerPixel(target.PixelFormat());

    std::vector<std::uint8_t> sourceQuads, targetQuads;
    Resize(targetQuads, std::size_t(count) * 4);

    if (halftone) {
        Resize(sourceQuads, std::size_t(sourceCount) * 4);
        // Column sums of the current source rows, then their running totals.
        std::vector<std::uint64_t> sums;
        // One extra quad at the front stays zero. After the running totals, the sum over columns a
        // up to b is entry b minus entry a, also for a = 0, whatever the width of the span.
        Resize(sums, std::size_t(sourceCount + 1) * 4);
        // No real span starts at −1, so the first row is always computed.
        TSpan previous{-1, -1};
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const TSpan span = rows[r];
            // When enlarging, neighbouring target rows often share one source span; targetQuads
            // then still holds the right pixels and is only written again.
            if (span.First != previous.First || span.Last != previous.Last) {
                std::fill(sums.begin(), sums.end(), 0);
                for (std::int64_t sy2 = span.First; sy2 < span.Last; ++sy2) {
                    reader.Read(source.ScanLine(std::int32_t(sy2)), minColumn, sourceCount, sourceQuads.data());
                    for (std::int64_t i = 0; i < sourceCount * 4; ++i) sums[std::size_t(i + 4)] += sourceQuads[std::size_t(i)];
                }
                for (std::int64_t i = 4; i < (sourceCount + 1) * 4; ++i) sums[std::size_t(i)] += sums[std::size_t(i - 4)];
                const std::uint64_t height = std::uint64_t(span.Last - span.First);
                // Each byte of the quad, the fourth included, is averaged separately and rounded
                // to nearest. Three columns by three rows give n = 9, and a total of 1004 gives
                // (1004 + 4) / 9 = 112. Spans are not empty, so n is not 0.
                for (std::int64_t c = 0; c < count; ++c) {
                    const std::int64_t a = columns[std::size_t(c)].First - minColumn;
                    const std::int64_t b = columns[std::size_t(c)].Last - minColumn;
                    const std::uint64_t n = std::uint64_t(b - a) * height;
                    for (int k = 0; k < 4; ++k) {
                        const std::uint64_t total = sums[std::size_t(b * 4 + k)] - sums[std::size_t(a * 4 + k)];
                        targetQuads[std::size_t(c * 4 + k)] = std::uint8_t((total + n / 2) / n);
                    }
                }
                previous = span;
            }
            writer.Write(target.ScanLine(std::int32_t(top + std::int64_t(r))), left, count, targetQuads.data());
        }
        return true;
    }

    // One source pixel per target pixel.
    if (same && !keyed && bits >= 8) {
        const int bytes = bits / 8;
        std::int64_t previousRow = -1;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::uint8_t* to = target.ScanLine(std::int32_t(top + std::int64_t(r))) + left * bytes;
            // A repeated source row is copied from the target row just written above it.
            // previousRow starts at −1, which matches no source row, so row r − 1 exists whenever
            // this is reached.
            if (rows[r].First == previousRow) {
                std::memcpy(to, target.ScanLine(std::int32_t(top + std::int64_t(r) - 1)) + left * bytes,
                            std::size_t(count * bytes));
                continue;
            }
            const std::uint8_t* from = source.ScanLine(std::int32_t(rows[r].First));
            switch (bytes) {
            case 4: GatherPixels<4>(from, to, columns); break;
            case 3: GatherPixels<3>(from, to, columns); break;
            case 2: GatherPixels<2>(from, to, columns); break;
            default: GatherPixels<1>(from, to, columns); break;
            }
            previousRow = rows[r].First;
        }
        return true;
    }

    // What remains is keyed copies, copies between different layouts, and pixels smaller than a
    // byte.
    Resize(sourceQuads, std::size_t(sourceCount) * 4);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint8_t* from = source.ScanLine(std::int32_t(rows[r].First));
        std::uint8_t* to = target.ScanLine(std::int32_t(top + std::int64_t(r)));
        reader.Read(from, minColumn, sourceCount, sourceQuads.data());
        for (std::int64_t c = 0; c < count; ++c)
            std::memcpy(&targetQuads[std::size_t(c * 4)],
                        &sourceQuads[std::size_t((columns[std::size_t(c)].First - minColumn) * 4)], 4);
        if (!keyed) {
            // Stored indices move over unchanged, without a detour through the palettes.
            if (same)
                for (std::int64_t c = 0; c < count; ++c)
                    SetPixelIndex(to, left + c, bits, GetPixelIndex(from, columns[std::size_t(c)].First, bits));
            else
                writer.Write(to, left, count, targetQuads.data());
            continue;
        }
        // Write the runs of pixels that are not of the key colour.
        const std::uint8_t keyQuad[3] = {GetBValue(key), GetGValue(key), GetRValue(key)};
        // Only blue, green and red are compared, so a pixel of the key colour is left out whatever
        // its fourth byte. In a row key, A, B, key, C the runs are positions 1 to 2 and position
        // 4.
        std::int64_t c = 0;
        while (c < count) {
            if (std::memcmp(&targetQuads[std::size_t(c * 4)], keyQuad, 3) == 0) {
                ++c;
                continue;
            }
            std::int64_t end = c + 1;
            while (end < count && std::memcmp(&targetQuads[std::size_t(end * 4)], keyQuad, 3) != 0) ++end;
            // The comparison uses decoded colours, but the stored value itself is what gets
            // copied, fourth byte or index included.
            if (same) {
                for (std::int64_t i = c; i < end; ++i) {
                    const std::int64_t from0 = columns[std::size_t(i)].First;
                    if (bits >= 8)
                        std::memcpy(to + (left + i) * (bits / 8), from + from0 * (bits / 8), std::size_t(bits / 8));
                    else
                        SetPixelIndex(to, left + i, bits, GetPixelIndex(from, from0, bits));
                }
            } else {
                writer.Write(to, left + c, end - c, &targetQuads[std::size_t(c * 4)]);
            }
            c = end;
        }
    }
    return true;
}

}  // namespace

// The rectangle comes back as it was set and may reach past the bitmap; WriteArea does the
// cutting.
TRect TCanvas::ClipRect() const { return FHasClip ? FClip : Bounds(FBitmap); }

void TCanvas::SetClipRect(const TRect& rect)
{
    // Not limited to the bitmap here: each drawing call intersects with the size the bitmap has at
    // that moment.
    FClip = rect;
    FHasClip = true;
}

void TCanvas::ResetClipRect()
{
    FHasClip = false;
    FClip = TRect{};
}

void TCanvas::FillRect(const TRect& rect)
{
    const TRect r = IntersectRect(rect, WriteArea(*this));
    if (r.IsEmpty()) return;
    TRowCodec codec(FBitmap.PixelFormat(), FBitmap.Palette());
    // The colour is encoded once for the whole fill, to a palette index or to the pixel's bytes
    // with the lowest byte first.
    const std::uint32_t value = codec.Encode(ColorToRGB(Brush.Color));
    const int bits = BitsPerPixel(FBitmap.PixelFormat());
    const std::int64_t width = r.Width();

    // Fills the rectangle's part of one row.
    const auto fillRow = [&](std::uint8_t* row) {
        // The fill byte repeats the index for every pixel it holds: 4-bit index 10 times 0x11
        // gives 0xAA.
        if (bits < 8) {
            // Edge pixels one by one, the whole bytes between them at once.
            const std::uint8_t fill = bits == 1 ? (value ? 0xFF : 0x00) : std::uint8_t(value * 0x11);
            const int perByte = 8 / bits;
            // At 1 bit, pixels 3 up to 21 give headEnd 8 and tailStart 16: 3 to 7 and 16 to 20 are
            // set singly, byte 1 whole. For 3 up to 6 both limits become 6, so the first loop does
            // everything.
            const std::int64_t headEnd =
                std::min<std::int64_t>(r.Right, (std::int64_t(r.Left) + perByte - 1) / perByte * perByte);
            const std::int64_t tailStart = std::max<std::int64_t>(headEnd, std::int64_t(r.Right) / perByte * perByte);
            for (std::int64_t x = r.Left; x < headEnd; ++x) SetPixelIndex(row, x, bits, value);
            if (tailStart > headEnd)
                std::memset(row + headEnd / perByte, fill, std::size_t((tailStart - headEnd) / perByte));
            for (std::int64_t x = tailStart; x < r.Right; ++x) SetPixelIndex(row, x, bits, value);
            return;
        }
        const int bytes = bits / 8;
        std::uint8_t* first = row + std::int64_t(r.Left) * bytes;
        if (bytes == 1) {
            std::memset(first, int(value), std::size_t(width));
        } else {
            std::uint8_t pixel[4];
            // A 16-bit value 0xF800 becomes the bytes 00, F8; only the first bytes of the array
            // are copied per pixel.
            for (int k = 0; k < 4; ++k) pixel[k] = std::uint8_t(value >> (8 * k));
            for (std::int64_t x = 0; x < width; ++x) std::memcpy(first + x * bytes, pixel, std::size_t(bytes));
        }
    };

    std::uint8_t* top = FBitmap.ScanLine(r.Top);
    const std::int64_t stride = FBitmap.RowBytes();
    if (bits == 8 && r.Left == 0 && r.Right == FBitmap.Width() && stride == width) {
        // Rows without padding, one byte a pixel: the whole area is one run.
        std::memset(top, int(value), std::size_t(stride * r.Height()));
        return;
    }
    fillRow(top);
    if (r.Left == 0 && r.Right == FBitmap.Width()) {
        // Whole rows lie back to back: copy the filled ones onto the next
        // ones, doubling each time, so a tall narrow bitmap costs no more
        // than its bytes (row padding is copied along; it holds no pixels).
        std::int64_t done = 1;
        const std::int64_t rows = r.Height();
        // Ten rows are done after counts of 1, 2, 4, 8 and 10. A step never copies more rows than
        // are already filled, so source and target do not overlap.
        while (done < rows) {
            const std::int64_t now = std::min(done, rows - done);
            std::memcpy(top + done * stride, top, std::size_t(now * stride));
            done += now;
        }
        return;
    }
    for (std::int32_t y = r.Top + 1; y < r.Bottom; ++y) {
        // Below 8 bits an edge byte may also hold pixels outside the rectangle, which differ from
        // row to row, so copying the first row's bytes would overwrite them.
        if (bits < 8) {
            fillRow(top + std::int64_t(y - r.Top) * stride);
        } else {
            const std::int64_t offset = std::int64_t(r.Left) * (bits / 8);
            std::memcpy(top + std::int64_t(y - r.Top) * stride + offset, top + offset, std::size_t(width * (bits / 8)));
        }
    }
}

void TCanvas::Draw(std::int32_t x, std::int32_t y, TGraphic& graphic)
{
    // The graphic does the drawing itself; the canvas only supplies the target rectangle.
    if (graphic.Empty()) return;
    graphic.DrawToCanvas(*this, Rect(x, y, x + graphic.Width(), y + graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic)
{
    if (graphic.Empty()) return;
    graphic.DrawToCanvas(*this, rect);
}

// Reading ignores the clip rectangle, which limits SetPixel.
TColor TCanvas::Pixel(std::int32_t x, std::int32_t y) const { return FBitmap.PixelColor(x, y); }

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, TColor color)
{
    const TRect area = WriteArea(*this);
    if (x < area.Left || x >= area.Right || y < area.Top || y >= area.Bottom) return;
    FBitmap.SetPixelColor(x, y, color);
}

bool BitBlt(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
            std::int32_t sx, std::int32_t sy)
{
    if (w <= 0 || h <= 0) return false;
    TBitmap& target = dest.Bitmap();
    const TBitmap& source = src.Bitmap();
    const TRect area = WriteArea(dest);
    // Target position = source position + offset.
    const std::int64_t ox = std::int64_t(x) - sx, oy = std::int64_t(y) - sy;
    // Besides the target rectangle and clip area, the source's own edges limit the copy. With x =
    // 10 and sx = −3 the offset is 13, so source column 0 lands on 13 and targets 10 to 12 stay
    // untouched.
    const std::int64_t left = std::max<std::int64_t>({x, area.Left, ox});
    const std::int64_t top = std::max<std::int64_t>({y, area.Top, oy});
    const std::int64_t right = std::min<std::int64_t>({std::int64_t(x) + w, area.Right, ox + source.Width()});
    const std::int64_t bottom = std::min<std::int64_t>({std::int64_t(y) + h, area.Bottom, oy + source.Height()});
    if (left >= right || top >= bottom) return false;
    const std::int64_t count = right - left;

    if (SameLayout(source.PixelFormat(), target.PixelFormat())) {
        const int bits = BitsPerPixel(target.PixelFormat());
        std::vector<std::uint8_t> scratch;
        // Within one bitmap a block moved down must be copied from the bottom up.
        const bool upward = &target == &source && oy > 0;
        // Moving rows 0 to 3 down by 2 from the top would overwrite row 2 before it is read for
        // row 4. With no vertical shift the order does not matter, as CopyRun copes with overlap
        // inside a row.
        for (std::int64_t i = 0; i < bottom - top; ++i) {
            const std::int64_t ty = upward ? bottom - 1 - i : top + i;
            CopyRun(source.ScanLine(std::int32_t(ty - oy)), left - ox, target.ScanLine(std::int32_t(ty)), left, count,
                    bits, scratch);
        }
        return true;
    }

    const TRowCodec reader(source.PixelFormat(), source.Palette());
    TRowCodec writer(target.PixelFormat(), target.Palette());
    std::vector<std::uint8_t> quads;
    Resize(quads, std::size_t(count) * 4);
    for (std::int64_t ty = top; ty < bottom; ++ty) {
        reader.Read(source.ScanLine(std::int32_t(ty - oy)), left - ox, count, quads.data());
        writer.Write(target.ScanLine(std::int32_t(ty)), left, count, quads.data());
    }
    return true;
}

int SetStretchBltMode(TCanvas& canvas, int mode)
{
    // The old mode is handed back so that the caller can restore it.
    const int previous = canvas.StretchBltMode();
    canvas.SetStretchBltMode(mode);
    return previous;
}

bool StretchBlt(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
                std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh)
{
    // The target canvas's mode decides how pixels are sampled; the source canvas's mode is not
    // consulted.
    return StretchCopy(dest, x, y, w, h, src, sx, sy, sw, sh, dest.StretchBltMode(), false, clNone);
}

bool TransparentBlt(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
                    std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, TColor key)
{
    // The key is resolved to plain RGB first, because it is compared with decoded colour bytes.
    return StretchCopy(dest, x, y, w, h, src, sx, sy, sw, sh, COLORONCOLOR, true, ColorToRGB(key));
}

}  // namespace platform
