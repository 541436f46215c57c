#include "users/messagerows.h"

#include "core/amounts.h"

#include <QDate>
#include <QDateTime>

namespace users {

QString MessageRow::numberText() const
{
    if (nummen.isNull()) return QString();
    return core::rellenar_izq(QVariant(QString::number(number())), 6, QStringLiteral("0"));
}

QString MessageRow::dateText() const
{
    if (fecmov.isNull()) return QString();
    if (fecmov.typeId() == QMetaType::QDate) return fecmov.toDate().toString(QStringLiteral("dd-MM-yyyy"));
    if (fecmov.typeId() == QMetaType::QDateTime) return fecmov.toDateTime().date().toString(QStringLiteral("dd-MM-yyyy"));
    return fecmov.toString();
}

QString MessageRow::timeText() const { return hormov.isNull() ? QString() : hormov.toString(); }

QString MessageRow::text() const { return texto.isNull() ? QString() : texto.toString(); }

QString MessageRow::shownText() const { return text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

namespace {
// A box's line break: a line feed, or the paragraph separator a selection's text holds.
bool lineBreak(QChar c) { return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator; }
} // namespace

QString messageTextToSend(const QString& typed)
{
    qsizetype first = 0, last = typed.size();
    while (first < last && typed.at(first) == QLatin1Char(' ')) ++first;
    while (last > first && typed.at(last - 1) == QLatin1Char(' ')) --last;
    QString sent;
    sent.reserve(last - first + 8);
    for (qsizetype i = first; i < last; ++i) {
        const QChar c = typed.at(i);
        if (c == QLatin1Char('\r') && i + 1 < last && typed.at(i + 1) == QLatin1Char('\n')) continue;
        if (lineBreak(c) || c == QLatin1Char('\r'))
            sent += QStringLiteral("\r\n");
        else
            sent += c;
    }
    return sent;
}

int messageLength(const QString& boxText)
{
    int n = 0;
    for (QChar c : boxText) n += lineBreak(c) ? 2 : 1;
    return n;
}

QString messageFitting(const QString& text, int room)
{
    int used = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const int weight = lineBreak(text.at(i)) ? 2 : 1;
        if (used + weight > room) break;
        used += weight;
    }
    return text.left(i);
}

int savedMessageRow(const QList<MessageRow>& rows, qint64 highestBefore, const QString& sent)
{
    int found = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const MessageRow& r = rows[i];
        if (r.nummen.isNull() || r.number() <= highestBefore || r.text() != sent) continue;
        if (found < 0 || r.number() > rows[found].number()) found = i;
    }
    return found;
}

qint64 highestNumber(const QList<MessageRow>& rows)
{
    qint64 top = 0;
    for (const MessageRow& r : rows)
        if (!r.nummen.isNull()) top = std::max(top, r.number());
    return top;
}

} // namespace users
