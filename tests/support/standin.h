#pragma once
// Reading and changing the stand-in's data from a test, as a server-side batch.
#include "server/server.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace testenv {

// The first column of the first row a query returns (Null when none).
inline QVariant scalar(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    QVariant out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(sql, binds);
        if (q.next()) out = q.value(0);
    });
    return out;
}

// The first column of every row a query returns, as text.
inline QStringList column(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    QStringList out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(sql, binds);
        while (q.next()) out << q.value(0).toString();
    });
    return out;
}

// The codes of a group's agencies as stored (not the group's own record), in code order.
inline QStringList agencyCodes(server::Server& s, const QString& group = QStringLiteral("B01"))
{
    return column(s, QStringLiteral("SELECT codven FROM agencies WHERE grp = ? AND codven <> grp ORDER BY codven"), {group});
}

// The first of the lotteries a group sells, by code.
inline QString firstLottery(server::Server& s, const QString& group = QStringLiteral("B01"))
{
    return scalar(s, QStringLiteral("SELECT min(codlot) FROM group_lotteries WHERE grp = ?"), {group}).toString();
}

inline void exec(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    s.run([&](server::Call& c) { c.exec(sql, binds); });
}

// Rebuilds a table without its constraints, its rows kept: a case can then store what the
// operator's server may hold but the stand-in's table refuses (a Null amount).
inline void dropConstraints(server::Server& s, const QString& table)
{
    exec(s, QStringLiteral("CREATE TABLE loose_copy AS SELECT * FROM ") + table);
    exec(s, QStringLiteral("DROP TABLE ") + table);
    exec(s, QStringLiteral("ALTER TABLE loose_copy RENAME TO ") + table);
}

// The first column of the first row a query returns from a database file another process
// serves, read on a connection of this process's own, closed again at once (Null when none,
// or when the file has no such table yet).
inline QVariant valueInFile(const QString& file, const QString& sql, const QVariantList& binds = {})
{
    QVariant out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("file reader"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
            if (q.exec() && q.next()) out = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("file reader"));
    return out;
}

} // namespace testenv
