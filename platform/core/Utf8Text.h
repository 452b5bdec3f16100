// UTF-8 text as it arrives from outside (network, files, command lines):
// where its sequences end, and how to show it without letting it act.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Length of the well-formed UTF-8 sequence at the start of text, 0 if there
// is none (the byte ranges of the Unicode standard's table 3-7: no overlong
// forms, no surrogates, nothing past U+10FFFF, no cut sequences).
std::size_t Utf8SequenceLength(std::string_view text);

// text with every byte that could act on a terminal or a log reader written
// as \xNN instead: C0 controls (CR and LF included), DEL, the C1 controls
// U+0080..U+009F, and bytes that are no well-formed UTF-8. The rest, Cyrillic
// included, stays as it is. For every message that carries text from
// outside (a server's status line, a URL, a file name) on its way to a
// person.
std::string PrintableText(std::string_view text);

}  // namespace platform
