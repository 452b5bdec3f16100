// Reading the program's own pictures through Qt's image readers with their
// format named, and only that format's reader tried.
//
// A QImageReader left to guess the format asks every image-format plugin on
// the machine whether it can read the data, and so loads all of them (with
// libtiff, libwebp, libmng, lcms2, Qt Svg and their kin). Even with a format
// set, its default of detecting the format from the content walks the
// plugins in turn until one claims the format. The program knows what each of
// its pictures is, so it loads only the plugin that reads it.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>

class QImageReader;

namespace platform {

// Makes the reader use the named format's reader alone ("jpeg", "ico"),
// without falling back to guessing from the content.
void ReadOnlyAs(QImageReader& reader, const QByteArray& format);

// Every image of the ICO file at path (a resource or a file), each a size of
// the icon; an empty icon when the file cannot be read as an ICO.
QIcon LoadIcoFile(const QString& path);

}  // namespace platform
