#pragma once
// The program's own icon: a small SVG drawn for it, shown on every window (set as the
// application's window icon when the main window is built), written beside the downloaded
// launcher for its desktop shortcut, and installed in the icon theme (made at build time).

#include <QByteArray>
#include <QIcon>
#include <QString>

namespace core {

// The SVG text of the icon.
const QByteArray& programIconSvg();
// The icon at the usual sizes; null when the system cannot draw SVG images.
QIcon programIcon();
// Makes it the window icon of every window of the application.
void applyProgramIcon();
// Writes the SVG to `path` (replacing a file there); false when it could not be written.
bool writeProgramIcon(const QString& path);

} // namespace core
