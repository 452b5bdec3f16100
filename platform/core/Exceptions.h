// Exceptions of the platform layer and of the picture readers built on it.
//
// Every error of the program is an exception derived from Exception. Each
// class reports its own name through ClassName() so that tools can print
// "CLASS: MESSAGE" lines without RTTI name mangling.
#pragma once

#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Fills the "%s" placeholders of a message template from left to right.
// Surplus arguments are ignored; a placeholder without an argument stays "%s".
// "%%" stands for a single percent sign.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

class Exception : public std::exception {
public:
    explicit Exception(std::string_view message) : FMessage(message) {}
    Exception(std::string_view pattern, std::initializer_list<std::string_view> args)
        : FMessage(FormatMessage(pattern, args)) {}

    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string FMessage;
};

// Declares an exception class that takes its base's constructors and reports
// its own name. Other layers declare theirs with it too.
#define PLATFORM_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base {                                                   \
    public:                                                                      \
        using Base::Base;                                                        \
        const char* ClassName() const noexcept override { return #Name; }        \
    }

// A picture file that its reader cannot accept.
PLATFORM_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
// Decompression of picture data could not start or end.
PLATFORM_DECLARE_EXCEPTION(EGraphicCompression, Exception);
// The colour manager refused a setting or a conversion.
PLATFORM_DECLARE_EXCEPTION(EColorConversionError, Exception);
// Stream errors: short reads and writes, files that cannot be opened.
PLATFORM_DECLARE_EXCEPTION(EStreamError, Exception);
PLATFORM_DECLARE_EXCEPTION(EReadError, EStreamError);
PLATFORM_DECLARE_EXCEPTION(EWriteError, EStreamError);
PLATFORM_DECLARE_EXCEPTION(EFOpenError, EStreamError);
PLATFORM_DECLARE_EXCEPTION(EFCreateError, EStreamError);
// A bitmap or palette the layer cannot make (too large, or out of memory).
PLATFORM_DECLARE_EXCEPTION(EOutOfResources, Exception);
// An operation the object cannot do in its present state.
PLATFORM_DECLARE_EXCEPTION(EInvalidOperation, Exception);

// Messages of the layer itself.
inline constexpr std::string_view SReadError = "Stream read error";
inline constexpr std::string_view SWriteError = "Stream write error";
inline constexpr std::string_view SFOpenError = "Cannot open file \"%s\". %s";
inline constexpr std::string_view SFCreateError = "Cannot create file \"%s\". %s";
inline constexpr std::string_view SOutOfResources = "Out of system resources";
inline constexpr std::string_view SUnknownExtension = "Unknown picture file extension (.%s)";
inline constexpr std::string_view SSeekError = "Stream seek error";

// Raises EOutOfResources ("Out of system resources").
[[noreturn]] void RaiseOutOfResources();

// Runs an operation that allocates and gives back its result; running out of
// memory inside it raises EOutOfResources, the one error the bitmap layer,
// the streams and the picture readers report for it.
template <class TOperation> decltype(auto) Allocating(TOperation&& operation)
{
    try {
        return std::forward<TOperation>(operation)();
    } catch (const std::bad_alloc&) {
        RaiseOutOfResources();
    }
}

}  // namespace platform
