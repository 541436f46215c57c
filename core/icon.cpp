#include "core/icon.h"

#include <QApplication>
#include <QPixmap>
#include <QSaveFile>

namespace core {

const QByteArray& programIconSvg()
{
    // A numbered ball on a dark-blue tile, with a "P" stroked in the tile's colour.
    static const QByteArray svg = QByteArrayLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
        "  <rect x=\"2\" y=\"2\" width=\"60\" height=\"60\" rx=\"11\" fill=\"#1d4f91\"/>\n"
        "  <circle cx=\"32\" cy=\"32\" r=\"23\" fill=\"#f4c430\" stroke=\"#ffffff\" stroke-width=\"2\"/>\n"
        "  <path d=\"M25 47V18h9a8 8 0 0 1 0 16h-9\" fill=\"none\" stroke=\"#1d4f91\" stroke-width=\"6\"\n"
        "        stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
        "</svg>\n");
    return svg;
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap p;
        if (!p.loadFromData(programIconSvg(), "SVG")) return QIcon();
        icon.addPixmap(p.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return icon;
}

void applyProgramIcon()
{
    static const QIcon icon = programIcon();
    if (!icon.isNull() && QApplication::windowIcon().cacheKey() != icon.cacheKey()) QApplication::setWindowIcon(icon);
}

bool writeProgramIcon(const QString& path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(programIconSvg());
    return f.commit();
}

} // namespace core
