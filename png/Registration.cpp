// Makes PNG files loadable through platform::TPicture for as long as the
// program runs. Programs link this archive whole (weather_link_png) so that
// the registration object below is kept although nothing names it.
#include "platform/graphics/Picture.h"
#include "png/PNGGraphic.h"

namespace png {

namespace {

struct TRegistration {
    TRegistration()
    {
        platform::TPicture::RegisterFileFormat("png", "Portable network graphics", TPNGGraphic::GraphicClass());
    }
    ~TRegistration()
    {
        platform::TPicture::UnregisterGraphicClass(TPNGGraphic::GraphicClass());
    }
};

const TRegistration Registration;

}  // namespace

}  // namespace png
