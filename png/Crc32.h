// CRC-32 of PNG chunks (the reflected polynomial 0xEDB88320).
//
// The table is shared by every picture. It is built on first use and lives
// in static storage until the program ends: it needs no release, so no
// destructor at program end has anything to free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace png {

using TCrcTable = std::array<std::uint32_t, 256>;

// The table, built by BuildCrcTable the first time it is asked for.
const TCrcTable& CrcTable();

// The table made from the polynomial's exponent list.
TCrcTable BuildCrcTable();

// Continues a CRC-32 from crc over length bytes at data. Crc32Update(0, ...)
// is the CRC of the bytes alone; with no bytes crc comes back unchanged.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);

}  // namespace png
