#pragma once
// What the message windows show and send, apart from the windows: a message row's cells,
// the text an editor sends, and which row of a reloaded list is the message just saved.

#include <QList>
#include <QString>
#include <QVariant>

namespace users {

// A message as `dspmen` sends it; the number stays raw beside its zero-filled text.
struct MessageRow {
    QVariant nummen, fecmov, hormov, texto;

    qint64 number() const { return nummen.toLongLong(); }
    // Six digits, left-filled with "0"; a longer number is shown whole.
    QString numberText() const;
    // A date as "dd-mm-yyyy"; anything else as delivered.
    QString dateText() const;
    QString timeText() const;
    QString text() const;
    // The text as a box or a list shows it: a stored CR LF is one line break.
    QString shownText() const;
};

// The text a message is sent with: without the blanks at its ends, each line break (kept)
// as CR LF.
QString messageTextToSend(const QString& typed);
// How many characters a box text takes once sent: a line break counts its two.
int messageLength(const QString& boxText);
// The longest start of `text` that takes at most `room` characters once sent.
QString messageFitting(const QString& text, int room);

// The row (0-based) of the message just saved in a list reloaded after the save: a number
// above the highest one listed before it and the very text sent, the newest such row;
// -1 when there is none.
int savedMessageRow(const QList<MessageRow>& rows, qint64 highestBefore, const QString& sent);
// The highest number of a list (0 for an empty one).
qint64 highestNumber(const QList<MessageRow>& rows);

} // namespace users
