/*
 * Measures one UTF-8 sequence by checking its lead byte and the ranges of the bytes after it, and
 * on top of that filters a text, copying printable sequences and writing the others as hex. A
 * length of 0 tells the filter that the first byte begins nothing well-formed.
 */
#include "platform/core/Utf8Text.h"

#include <cstdio>

namespace platform {

std::size_t Utf8SequenceLength(std::string_view text)
{
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The size test comes first, so a sequence cut off by the end of text fails here and no byte
    // past the view is read.
    const auto within = [&](std::size_t i, unsigned low, unsigned high) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return within(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        // C1 controls are encoded as C2 80 to C2 9F, so the second byte decides: C2 85 is escaped,
        // C2 A0 is copied.
        const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0);
        if (length != 0 && !control) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        // A malformed byte is escaped alone and scanning resumes right after it: E2 41 becomes
        // \xE2 followed by a plain A.
        const std::size_t escaped = length == 0 ? 1 : length;
        for (std::size_t i = 0; i < escaped; ++i) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += code;
        }
        text.remove_prefix(escaped);
    }
    return out;
}

}  // namespace platform
