// Writes the About window's picture as a baseline JPEG, with the quality that
// brings the file closest to the intended size.
#include "TownScene.h"
#include "tools/common/OffscreenGui.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>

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
    tools::PrepareOffscreenGui();
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: aboutpicture OUT.jpg [PREVIEW.png]\n");
        return 2;
    }
    const QImage scene = aboutpicture::DrawTownScene();

    // The size grows with the quality; try them all and keep the closest.
    QByteArray best;
    int bestQuality = 0;
    for (int quality = 1; quality <= 100; ++quality) {
        const QByteArray bytes = encode(scene, quality);
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "aboutpicture: the JPEG writer failed\n");
            return 1;
        }
        if (best.isEmpty() || std::llabs(bytes.size() - TargetBytes) < std::llabs(best.size() - TargetBytes)) {
            best = bytes;
            bestQuality = quality;
        }
    }

    QFile out(QString::fromUtf8(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(best) != best.size()) {
        std::fprintf(stderr, "aboutpicture: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld bytes at quality %d\n", argv[1], static_cast<long long>(best.size()), bestQuality);
    if (argc >= 3 && !scene.save(QString::fromUtf8(argv[2]), "PNG")) return 1;
    return 0;
}
