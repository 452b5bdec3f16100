/*
 * Loads a file's bytes through a memory stream and reports the result as one comparable string; an
 * exception not derived from platform::Exception passes through to the caller.
 */
#include "support/Load.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace pngtest {

std::string LoadOutcome(png::TPNGGraphic& graphic, const Bytes& bytes)
{
    platform::TMemoryStream stream;
    stream.Write(bytes.data(), std::int64_t(bytes.size()));
    // Writing leaves the position at the end, where loading would find nothing.
    stream.SetPosition(0);
    try {
        graphic.LoadFromStream(stream);
    } catch (const platform::Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "ok";
}

std::string LoadOutcome(const Bytes& bytes)
{
    png::TPNGGraphic graphic;
    return LoadOutcome(graphic, bytes);
}

}  // namespace pngtest
