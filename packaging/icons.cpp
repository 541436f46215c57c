// Writes the program's icon (core/icon.cpp, the one its windows show) into an icon theme
// folder for the installation: the SVG as scalable/apps/<name>.svg and PNGs of the given
// sizes drawn from it as <size>x<size>/apps/<name>.png.
//
//     plexa_icons FOLDER NAME SIZE...
#include "core/icon.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: plexa_icons FOLDER NAME SIZE...\n");
        return 2;
    }
    const QDir folder(args.at(1));
    const QString name = args.at(2);
    const QString svg = folder.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name));
    if (!QDir().mkpath(QFileInfo(svg).path()) || !core::writeProgramIcon(svg)) {
        std::fprintf(stderr, "plexa_icons: cannot write %s\n", qPrintable(svg));
        return 1;
    }
    for (const QString& text : args.mid(3)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "plexa_icons: '%s' is not a size\n", qPrintable(text));
            return 2;
        }
        // Drawn at the size itself, not scaled down from a larger picture.
        QByteArray data = core::programIconSvg();
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        const QString png = folder.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name));
        if (image.isNull()) {
            std::fprintf(stderr, "plexa_icons: cannot draw the SVG icon (%s); is Qt's SVG image plugin installed?\n",
                         qPrintable(reader.errorString()));
            return 1;
        }
        if (!QDir().mkpath(QFileInfo(png).path()) || !image.save(png, "PNG")) {
            std::fprintf(stderr, "plexa_icons: cannot write %s\n", qPrintable(png));
            return 1;
        }
    }
    return 0;
}
