// Text helpers for HTTP header lines and cookie attributes: names compare
// without regard to case, values are trimmed of spaces and tabs.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace platform::header_text {

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Calls take(item) for every comma-separated item of a field value, trimmed
// (empty items included).
template <typename F>
void ForEachItem(std::string_view value, F take)
{
    while (true) {
        const std::size_t comma = value.find(',');
        take(Trim(value.substr(0, comma)));
        if (comma == std::string_view::npos) return;
        value.remove_prefix(comma + 1);
    }
}

inline std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

inline bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace platform::header_text
