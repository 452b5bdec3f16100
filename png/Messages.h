// The PNG reader's fixed English texts: the messages of its errors and of its
// progress notifications. "%s" takes "PNG". They stand apart from the
// picture class so that the chunk reader and the decoder can raise them
// without depending on it.
#pragma once

#include <string_view>

namespace png {

inline constexpr std::string_view SInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
inline constexpr std::string_view SCRCError = "Cannot load image. CRC error found in %s file.";
inline constexpr std::string_view SUnsupportedFeature = "Cannot load image. %s not supported for %s files.";
inline constexpr std::string_view SCompressionScheme = "The compression scheme is";
inline constexpr std::string_view SFilterMethod = "The filter method is";
inline constexpr std::string_view SInterlaceMethod = "The interlace method is";
inline constexpr std::string_view SInvalidPalette = "Cannot load image. Palette in %s file is invalid.";
inline constexpr std::string_view SMissingPalette = "Cannot load image. No palette found in %s file.";
inline constexpr std::string_view SUnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
inline constexpr std::string_view SInvalidColorFormat = "Invalid color format in %s file.";
inline constexpr std::string_view SExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
inline constexpr std::string_view SCompressionError = "Cannot load image. Compression error found in %s file.";
inline constexpr std::string_view SInvalidFilterType = "Cannot load image. Invalid row filter found in %s file.";
inline constexpr std::string_view SPreparing = "Preparing...";
inline constexpr std::string_view STransfering = "Transfering...";

}  // namespace png
