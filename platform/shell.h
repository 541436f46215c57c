#pragma once
// Shell services: the user's data folder of the program, the user's desktop folder, desktop
// shortcuts, deleting a file and starting another program.

#include <QString>
#include <QStringList>
#include <functional>

namespace shell {

// The user's own folder of the program's files: $XDG_DATA_HOME/plexa, or
// ~/.local/share/plexa. An installed program's own folder is not the user's to write, so
// what the program keeps of its own (the launcher it downloads, the demo) goes here.
QString userDataFolder();
// The current user's desktop folder.
QString desktopFolder();

// Deletes a file; true when no file is left at the path (a missing file is no failure).
bool deleteFile(const QString& path);

// Writes a desktop shortcut `<name>.desktop` into `folder` that starts `target` with no
// arguments, replacing one of that name, with `icon` (an image file) when one is given.
// False when it could not be written.
bool createShortcut(const QString& folder, const QString& name, const QString& target, const QString& icon = QString());
// The path createShortcut writes for a name.
QString shortcutPath(const QString& folder, const QString& name);
// The Exec value of a desktop entry that starts `program` with no arguments.
QString desktopExec(const QString& program);

// Starts a program on its own, not as a child of this one. False when it did not start.
bool startProgram(const QString& program, const QStringList& arguments = {});

namespace test {
// Points desktopFolder() elsewhere (empty: back to the real one).
void setDesktopFolder(const QString& folder);
// Replaces starting programs: the starter gets each request and says whether it started.
// An empty function goes back to really starting them.
void setStarter(std::function<bool(const QString&, const QStringList&)> starter);
}

} // namespace shell
