/*
 * Runs libpng over a byte vector in memory and gathers the result in one image record. A single
 * reader record serves libpng as both its input source and its error store. An error raised while
 * decoding jumps back into Decode, which returns false, and the kept message then becomes the
 * image's error.
 */
#include "support/LibpngDecoder.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace pngtest {

namespace {

struct TReader {
    const Bytes* Source;
    std::size_t Offset;
    char Message[256];
};

void ReadFromBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<TReader*>(png_get_io_ptr(png));
    // Offset never passes the size, so the subtraction cannot wrap: with 10 bytes and Offset 8, a
    // request for 4 exceeds the 2 left. png_error does not return, so the copy is not reached.
    if (length > reader->Source->size() - reader->Offset) png_error(png, "read past the end");
    std::memcpy(data, reader->Source->data() + reader->Offset, length);
    reader->Offset += length;
}

void KeepError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<TReader*>(png_get_error_ptr(png));
    // The record starts zeroed and at most 255 characters are copied, so the text stays
    // terminated.
    std::strncpy(reader->Message, message, sizeof(reader->Message) - 1);
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

// The part that libpng may leave by longjmp: nothing here needs a
// destructor. Returns false when libpng refused the file; rows are sized by
// the caller once the header is known.
bool Decode(png_structp png, png_infop info, TDecodedImage& image, std::vector<std::uint16_t>& pixels,
            std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    // Taken before the transformations below, so these describe the file's own format.
    image.Width = png_get_image_width(png, info);
    image.Height = png_get_image_height(png, info);
    image.ColorType = png_get_color_type(png, info);
    image.BitDepth = png_get_bit_depth(png, info);
    image.HasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_expand_16(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    png_set_swap(png);  // 16-bit samples in the host's order
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 16) png_error(png, "not expanded");
    // Multiplied in 64 bits, before anything is allocated: 8192 x 8192 just passes, at 8 bytes a
    // pixel.
    if (std::uint64_t(image.Width) * image.Height > (std::uint64_t(1) << 26)) png_error(png, "too large a picture");
    pixels.resize(std::size_t(image.Width) * image.Height * 4);
    rows.resize(image.Height);
    // The row pointers lead into pixels, which must not be resized after this.
    for (std::uint32_t y = 0; y < image.Height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(pixels.data() + std::size_t(y) * image.Width * 4);
    png_read_image(png, rows.data());
    // An error after the last row still refuses the file.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

TDecodedImage DecodeWithLibpng(const Bytes& bytes)
{
    TDecodedImage image;
    TReader reader{&bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, KeepError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadFromBytes);
    // Owned here, outside the function a longjmp leaves, so they are released either way.
    std::vector<std::uint16_t> pixels;
    std::vector<png_bytep> rows;
    if (Decode(png, info, image, pixels, rows))
        image.Rgba = std::move(pixels);
    else
        image.Error = reader.Message;
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

}  // namespace pngtest
