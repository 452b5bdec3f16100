/*
 * Fills message templates in one left-to-right pass and gives out-of-resources errors a common
 * throw point.
 */
#include "platform/core/Exceptions.h"

namespace platform {

void RaiseOutOfResources() { throw EOutOfResources(SOutOfResources); }

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == 's' && next != args.end()) {
                // Only the pattern is scanned, so a "%s" inside an argument, such as a file name,
                // stays literal.
                out += *next++;
                ++i;
                continue;
            }
        }
        // A final '%' or an unknown pair such as "%d" is also copied unchanged.
        out += pattern[i];
    }
    return out;
}

}  // namespace platform
