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

QString messageTextToSend(const QString& typed)
{
    qsizetype first = 0, last = typed.size();
    while (first < last && typed.at(first) == QLatin1Char(' ')) ++first;
    while (last > first && typed.at(last - 1) == QLatin1Char(' ')) --last;
    return typed.mid(first, last - first);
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
