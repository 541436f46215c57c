#pragma once
// A bare ODBC program's connection through unixODBC and FreeTDS, the driver at its default
// settings: it sends a text batch and reads its answers only as it chooses, as an application
// busy with its first rows reads nothing more, and cancels from any thread (SQLCancel).

#include <QString>
#include <QVariant>

namespace testenv {

class BareOdbc {
public:
    // Connects to the server at host:port, over TLS with `tls` (the server's certificate not
    // checked), else without encryption.
    BareOdbc(const QString& host, quint16 port, const QString& user, const QString& password, const QString& database,
             bool tls = false);
    ~BareOdbc();
    BareOdbc(const BareOdbc&) = delete;
    BareOdbc& operator=(const BareOdbc&) = delete;

    bool connected() const { return dbc_ != nullptr; }
    // The driver's last diagnostic: its SQLSTATE and text.
    QString lastError() const { return error_; }
    // Sends a text batch; the driver returns once its first answer has begun, reading no more.
    bool execute(const QString& sql);
    // The driver's own query time-out of the statements run from now on (0: none, its default).
    void setQueryTimeout(int seconds) { timeout_ = seconds; }
    // Reads the rows of the statement's current result to its end: how many, or -1 when the
    // driver failed (lastError says why).
    int fetchAll();
    // Moves on to the statement's next result: false at its end, or when the driver failed.
    bool nextResult();
    // Cancels the statement, from any thread.
    bool cancel();
    // Reads on through the statement's results and closes it; the SQLSTATE it ended with, empty
    // when none.
    QString finish();
    // The first column of the first row of a batch's first result, read whole.
    QVariant single(const QString& sql);

private:
    void keepDiagnostic(short type, void* handle);
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    void* stmt_ = nullptr;
    QString error_;
    int timeout_ = 0;
};

} // namespace testenv
