// A procedure call as the procedures see it: its arguments, outputs, result sets and statements.

#include "server/serverparts.h"

#include <QSqlError>
#include <QSqlRecord>

namespace server {

// The call running on this thread, the innermost where one runs inside another: a connection
// is used by the thread that serves it (see watchLocks).
thread_local Call* runningCall = nullptr;

Call::Call(Server& server, Session& session, const QString& name, db::ParameterList& params,
           const Signature& sig, int firstArg)
    : server_(server), session_(session), db_(server.sessionDb(session)), name_(name), params_(params), sig_(sig),
      first_(firstArg), outer_(runningCall)
{
    runningCall = this;
}

Call::~Call() { runningCall = outer_; }

QDateTime Call::now()
{
    if (!now_.isValid()) now_ = server_.now();
    return now_;
}

QSqlDatabase& Call::db() { return db_; }

QVariant Call::arg(int i) const
{
    if (i < 0 || i >= int(sig_.size())) throw ProcError(50010, QStringLiteral("argument %1 out of range").arg(i));
    return params_[size_t(first_ + i)].value;
}

bool Call::isNull(int i) const { return arg(i).isNull(); }

QString Call::text(int i) const
{
    const QVariant v = arg(i);
    if (v.isNull()) return QString();
    QString s = v.toString();
    const Param& p = sig_[size_t(i)];
    if (p.size > 0) s = db::cutWhole(s, p.size);
    if (p.type == db::DataType::Char && p.size > 0) s = padRight(s, p.size);
    return s;
}

QString Call::key(int i) const
{
    QString s = text(i);
    while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
    return s;
}

qint64 Call::integer(int i) const
{
    const QVariant v = arg(i);
    return v.isNull() ? 0 : v.toLongLong();
}

double Call::real(int i) const
{
    const QVariant v = arg(i);
    return v.isNull() ? 0.0 : v.toDouble();
}

void Call::setOutput(int i, const QVariant& v)
{
    if (i < 0 || i >= int(sig_.size()) || !isOutput(sig_[size_t(i)].direction))
        throw ProcError(50011, QStringLiteral("parameter %1 is not an output").arg(i));
    // An output formal the client passed as input: the call runs, the value is not returned.
    if (!isOutput(params_[size_t(first_ + i)].direction)) return;
    QVariant value = v;
    const Param& p = sig_[size_t(i)];
    if (db::isText(p.type) && !v.isNull()) {
        QString s = v.toString();
        if (p.size > 0) s = db::cutWhole(s, p.size);
        if (p.type == db::DataType::Char && p.size > 0) s = padRight(s, p.size);
        value = s;
    }
    params_[size_t(first_ + i)].value = value;
}

QSqlQuery Call::exec(const QString& sql, const QVariantList& binds)
{
    return execBound(sql, [&binds](QSqlQuery& q) {
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    });
}

QSqlQuery Call::execNamed(const QString& sql, const QVariantMap& binds)
{
    return execBound(sql, [&binds](QSqlQuery& q) {
        for (auto it = binds.begin(); it != binds.end(); ++it) q.bindValue(it.key(), it.value());
    });
}

QSqlQuery Call::execBound(const QString& sql, const std::function<void(QSqlQuery&)>& bind)
{
    if (session_.interrupt && session_.interrupt->stopsHere()) throw cancelled();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw ProcError(50001, q.lastError().text());
    if (!atomic_ && changesData(q)) beginAtomic();
    bind(q);
    if (!q.exec()) {
        if (session_.interrupt && session_.interrupt->stopsHere()) throw cancelled();
        if (lockTimedOut(q.lastError())) throw lockTimeOut();
        throw ProcError(50002, q.lastError().text());
    }
    return q;
}

db::Recordset& Call::result(const std::vector<Column>& columns)
{
    QStringList names;
    for (const auto& c : columns) names << c.name;
    results_.push_back(std::make_shared<db::Recordset>(names));
    declared_.push_back(columns);
    return *results_.back();
}

void Call::addRow(std::vector<QVariant> values)
{
    if (results_.empty()) throw ProcError(50012, QStringLiteral("no result set"));
    const std::vector<Column>& columns = declared_.back();
    for (size_t i = 0; i < values.size() && i < columns.size(); ++i) conform(values[i], columns[i], name_);
    results_.back()->addRow(std::move(values));
}

void Call::resultFromQuery(const std::vector<Column>& columns, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = exec(sql, binds);
    db::Recordset& rs = result(columns);
    const int n = int(columns.size());
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            QVariant v = q.value(i);
            conform(v, columns[size_t(i)], name_);
            rs.appendCell(std::move(v));
        }
    }
}

void Call::beginAtomic()
{
    if (atomic_) return;
    // A connection already inside a transaction (another in-process session's) nests.
    if (!nested_ && !autocommit(db_)) nested_ = true;
    if (nested_) {
        // The client's transaction takes the write lock at its first change.
        if (session_.inTransaction && !session_.writing) {
            if (autocommit(db_)) server_.beginWriting(session_, db_);
            session_.writing = true;
        }
        QSqlQuery(db_).exec(QStringLiteral("SAVEPOINT proc"));
    } else {
        server_.beginWriting(session_, db_);
    }
    atomic_ = true;
}

bool Call::insideTransaction() { return atomic_ || !autocommit(db_); }

bool Call::step()
{
    if (nested_) return true;
    QString why;
    if (!endAtomic(true, &why)) throw ProcError(50002, why);
    if (session_.background) server_.backgroundStepped();
    return !(session_.interrupt && session_.interrupt->stopsHere());
}

bool Call::endAtomic(bool commit, QString* why)
{
    if (!atomic_) return true;
    atomic_ = false;
    if (nested_) {
        if (!commit) QSqlQuery(db_).exec(QStringLiteral("ROLLBACK TO proc"));
        QSqlQuery(db_).exec(QStringLiteral("RELEASE proc"));
        return true;
    }
    if (!commit) return db_.rollback();
    if (db_.commit()) return true;
    // A commit that fails (a deferred constraint) leaves nothing of the call behind.
    if (why) *why = db_.lastError().text();
    db_.rollback();
    return false;
}

QString Call::requireGroup() const
{
    if (!session_.bound()) throw ProcError(50020, QStringLiteral("The session is not logged in."));
    return session_.group;
}

} // namespace server
