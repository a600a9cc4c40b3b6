// Writing files as a whole, and copying a written file into a folder the
// user chooses.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes the bytes as the file's new content: the old file stays as it was
// until the new one is complete. False with the reason in `error`.
bool WriteWholeFile(const QString &fileName, const QByteArray &data, QString &error);

// Copies the file into the folder under its own name, replacing a file of
// that name as a whole (also when it is the file itself). False with the
// reason in `error`.
bool CopyFileIntoFolder(const QString &fileName, const QString &folder, QString &error);

// Asks for a folder, starting at the user's documents folder (or the home
// folder when there is none), and copies
// the file into it. `done` runs afterwards, also when the choice was
// cancelled; a failed copy shows its error instead. Returns at once.
void CopyFileToFolder(const QString &title, const QString &fileName, std::function<void()> done = {});
