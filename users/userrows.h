#pragma once
// What the user windows show and send, apart from the windows: a user row's cells, the
// agency code the editor sends, and the permission ticks read from and saved back to a
// user's locked menu codes.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace users {

// A user as `dspusr` sends it. The password never comes back: the "Clave" cell stays empty.
struct UserRow {
    QVariant logusr, codven, nomven, iduser;

    QString loginText() const;
    // "codven - nomven"; empty when the user has no agency.
    QString agencyText() const;
    QString registerText() const;
};

// The agency code an editor sends for its agency box: the first three characters, trimmed
// and left-filled with "0"; empty when the box holds no code.
QString agencyCodeToSend(const QString& boxText);

// One tick a catalogue entry: ticked (allowed) unless its code is among the locked codes,
// compared as exact text.
QList<bool> permissionTicks(const QStringList& catalogueCodes, const QStringList& lockedCodes);
// The codes to store, in catalogue order: the trimmed code of every unticked entry.
QStringList codesToLock(const QStringList& catalogueCodes, const QList<bool>& ticks);

} // namespace users
