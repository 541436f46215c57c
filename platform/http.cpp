#include "platform/http.h"

#include <QEventLoop>
#include <QList>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <utility>

namespace http {

namespace {

QList<QSslCertificate>& trusted()
{
    static QList<QSslCertificate> list;
    return list;
}

// Progress reports from the request's thread to the waiting caller, and the request's end.
class Mailbox {
public:
    void post(qint64 received, qint64 expected)
    {
        QMutexLocker lock(&mutex_);
        reports_.append({received, expected});
        wake_.wakeAll();
    }
    void finish()
    {
        QMutexLocker lock(&mutex_);
        done_ = true;
        wake_.wakeAll();
    }
    // On the caller's thread: hands every report to `progress`, in order, until the request
    // has ended. Nothing else runs on this thread meanwhile.
    void deliver(const Progress& progress)
    {
        QMutexLocker lock(&mutex_);
        for (;;) {
            while (reports_.isEmpty() && !done_) wake_.wait(&mutex_);
            if (reports_.isEmpty()) return;
            const QList<std::pair<qint64, qint64>> batch = std::exchange(reports_, {});
            lock.unlock();
            for (const auto& [received, expected] : batch)
                if (progress) progress(received, expected);
            lock.relock();
        }
    }

private:
    QMutex mutex_;
    QWaitCondition wake_;
    QList<std::pair<qint64, qint64>> reports_;
    bool done_ = false;
};

// A response counts when it ended without a transport failure; an HTTP error status is
// still an answer. A broken body shows as a protocol failure.
bool completeAnswer(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError e = reply->error();
    return e == QNetworkReply::NoError || (e > QNetworkReply::UnknownProxyError && e != QNetworkReply::ProtocolFailure);
}

// The request itself, run in the worker thread's own event loop.
Response exchange(const Request& r, const QSslConfiguration& ssl, Mailbox& mailbox)
{
    Response out;
    const bool streamed = bool(r.sink.block);
    QNetworkAccessManager manager;
    QNetworkRequest request(r.address);
    // The body must arrive as stored, so its length can be checked against Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    if (streamed)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (r.inactivityMs > 0) request.setTransferTimeout(r.inactivityMs);
    request.setSslConfiguration(ssl);
    QNetworkReply* reply = manager.get(request);

    QString failure;
    auto abortWith = [&](const QString& why) {
        if (why.isEmpty() || !failure.isEmpty()) return;
        failure = why;
        // An HTTP error status is an error of the reply already, which it reports as it ends;
        // an abort on top would be a second one. Not from inside the reply's own signal either:
        // it would report its end twice.
        if (out.status < 400) QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    bool started = false;
    auto start = [&] {
        if (started || !failure.isEmpty()) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        started = true;
        out.status = status.toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        bool isNumber = false;
        const qint64 n = length.toLongLong(&isNumber);
        out.expected = (length.isValid() && isNumber && n >= 0) ? n : -1;
        if (r.progress) mailbox.post(0, out.expected);
        if (r.sink.start) abortWith(r.sink.start(out.status, out.expected));
    };
    auto take = [&] {
        start();
        if (!started || !failure.isEmpty()) return;
        const QByteArray block = reply->readAll();
        if (block.isEmpty()) return;
        out.received += block.size();
        if (r.progress) mailbox.post(out.received, out.expected);
        if (streamed)
            abortWith(r.sink.block(block));
        else
            out.body += block;
    };
    if (streamed) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, start);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    }

    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (r.timeoutMs > 0) guard.start(r.timeoutMs);
    if (!reply->isFinished()) loop.exec();
    guard.stop();
    QObject::disconnect(reply, nullptr, nullptr, nullptr);

    if (timedOut) {
        out.error = QStringLiteral("time-out");
    } else if (!failure.isEmpty()) {
        out.error = failure;
    } else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && completeAnswer(reply)) {
        take();  // what is left, and the start of a response with an empty body
        if (!failure.isEmpty())
            out.error = failure;
        else if (out.expected >= 0 && out.received != out.expected)
            out.error = QStringLiteral("incomplete body: %1 of %2 bytes").arg(out.received).arg(out.expected);
        else
            out.answered = true;
    } else {
        out.error = reply->errorString();
    }
    return out;  // the reply goes with its manager
}

} // namespace

QUrl httpsUrl(const QString& host, const QString& path)
{
    const QString h = host.trimmed();
    if (h.isEmpty()) return QUrl();
    QUrl u(QStringLiteral("https://") + h + path, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty() || u.path() != path || u.hasQuery()
        || u.hasFragment())
        return QUrl();
    return u;
}

Response get(const Request& request)
{
    if (!request.address.isValid() || request.address.scheme() != QLatin1String("https")
        || request.address.host().isEmpty()) {
        Response out;
        out.error = QStringLiteral("not an HTTPS address");
        return out;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!trusted().isEmpty()) ssl.addCaCertificates(trusted());

    Response out;
    Mailbox mailbox;
    QThread* worker = QThread::create([&] {
        out = exchange(request, ssl, mailbox);
        mailbox.finish();
    });
    worker->start();
    mailbox.deliver(request.progress);
    worker->wait();
    delete worker;
    return out;
}

Response get(const QUrl& address, int timeoutMs)
{
    Request r;
    r.address = address;
    r.timeoutMs = timeoutMs;
    r.inactivityMs = timeoutMs;
    return get(r);
}

namespace test {
void trustCertificate(const QSslCertificate& certificate) { trusted().append(certificate); }
void clearTrusted() { trusted().clear(); }
} // namespace test

} // namespace http
