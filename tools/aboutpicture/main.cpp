// Writes the About window's picture as a baseline JPEG, with the quality that
// brings the file closest to the intended size.
#include "TownScene.h"
#include "platform/core/ConsoleText.h"
#include "platform/core/Utf8Text.h"
#include "tools/common/AtomicFile.h"
#include "tools/common/OffscreenGui.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The size the window's picture was laid out for.
constexpr qint64 TargetBytes = 9730;

QByteArray encode(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    if (!writer.write(image)) return {};
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs a GUI application but no display.
    tools::TOffscreenGui gui(argv[0]);
    // Outputs only: a name that looks like an option (--help) is no file to write.
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
        platform::WriteText(stderr, "usage: aboutpicture OUT.jpg [PREVIEW.png]\n");
        return 2;
    }
    const QImage scene = aboutpicture::DrawTownScene();

    // The size grows with the quality; try them all and keep the closest.
    QByteArray best;
    int bestQuality = 0;
    for (int quality = 1; quality <= 100; ++quality) {
        const QByteArray bytes = encode(scene, quality);
        if (bytes.isEmpty()) {
            platform::WriteText(stderr, "aboutpicture: the JPEG writer failed\n");
            return 1;
        }
        if (best.isEmpty() || std::llabs(bytes.size() - TargetBytes) < std::llabs(best.size() - TargetBytes)) {
            best = bytes;
            bestQuality = quality;
        }
    }

    // Names are echoed only in printable form: a control byte in an argument
    // must not reach the terminal.
    const std::string out = platform::PrintableText(argv[1]);
    if (!tools::WriteFileAtomically(argv[1], best)) {
        platform::PrintText(stderr, "aboutpicture: cannot write %s\n", out.c_str());
        return 1;
    }
    platform::PrintText(stdout, "%s: %lld bytes at quality %d\n", out.c_str(), static_cast<long long>(best.size()),
                        bestQuality);
    if (argc == 3 && !tools::SaveImageAtomically(scene, argv[2], "PNG")) {
        platform::PrintText(stderr, "aboutpicture: cannot write %s\n", platform::PrintableText(argv[2]).c_str());
        return 1;
    }
    return 0;
}
