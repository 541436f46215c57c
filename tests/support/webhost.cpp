#include "support/webhost.h"

#include "support/testcerts.h"

#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cctype>
#include <deque>

namespace testenv {

class WebHost::Worker : public QThread {
public:
    explicit Worker(const TestCa* ca)
    {
        if (ca) identity_ = ca->issue({QStringLiteral("127.0.0.1")});
        start();
        ready_.acquire();
    }
    ~Worker() override
    {
        quit();
        wait();
    }

    quint16 port() const { return port_; }
    void queue(const Answer& a, bool replace)
    {
        QMutexLocker lock(&mutex_);
        if (replace) answers_.clear();
        answers_.push_back(a);
    }
    QStringList requests() const
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }

protected:
    void run() override
    {
        std::unique_ptr<QTcpServer> server;
        if (identity_.keyPem.isEmpty()) {
            server = std::make_unique<QTcpServer>();
        } else {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificateChain(QSslCertificate::fromData(identity_.certificatePem, QSsl::Pem));
            conf.setPrivateKey(QSslKey(identity_.keyPem, QSsl::Ec));
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(conf);
            server = std::move(tls);
        }
        QTcpServer* s = server.get();
        // A TLS connection is handed over once its handshake is done.
        QObject::connect(s, &QTcpServer::pendingConnectionAvailable, s, [this, s] {
            while (QTcpSocket* socket = s->nextPendingConnection()) accept(socket);
        });
        if (!s->listen(QHostAddress::LocalHost, 0)) qFatal("the test web server cannot listen");
        port_ = s->serverPort();
        ready_.release();
        exec();
    }

private:
    void accept(QTcpSocket* socket)
    {
        const bool tls = !identity_.keyPem.isEmpty();
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, tls] {
            buffer->append(socket->readAll());
            if (!tls && !buffer->isEmpty() && !std::isupper(static_cast<unsigned char>(buffer->at(0)))) {
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            Answer a;
            {
                QMutexLocker lock(&mutex_);
                requests_ << QString::fromLatin1(line.value(0) + ' ' + line.value(1));
                a = answers_.empty() ? Answer{404, "no answer queued"} : answers_.front();
                if (answers_.size() > 1) answers_.pop_front();
            }
            if (a.silent) return;
            QTimer::singleShot(a.delayMs, socket, [socket, a] { send(socket, a); });
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static void send(QTcpSocket* socket, const Answer& a)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Error") + "\r\n";
        const qint64 length = a.announced == -2 ? a.body.size() : a.announced;
        if (length >= 0) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        socket->write(head);
        const QByteArray body = a.cutAfter >= 0 ? a.body.left(a.cutAfter) : a.body;
        const qsizetype block = a.blockSize > 0 ? a.blockSize : body.size();
        auto blocks = std::make_shared<std::deque<QByteArray>>();
        for (qsizetype i = 0; i < body.size(); i += block) blocks->push_back(body.mid(i, block));
        sendNext(socket, blocks, a.gapMs);
    }
    static void sendNext(QTcpSocket* socket, const std::shared_ptr<std::deque<QByteArray>>& blocks, int gapMs)
    {
        if (blocks->empty()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(blocks->front());
        socket->flush();
        blocks->pop_front();
        QTimer::singleShot(blocks->empty() ? 0 : gapMs, socket, [socket, blocks, gapMs] { sendNext(socket, blocks, gapMs); });
    }

    KeyPair identity_;
    QSemaphore ready_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    std::deque<Answer> answers_;
    QStringList requests_;
};

WebHost::WebHost(const TestCa* ca) : worker_(std::make_unique<Worker>(ca)) {}
WebHost::~WebHost() = default;

QString WebHost::host() const { return QStringLiteral("127.0.0.1:%1").arg(worker_->port()); }
void WebHost::queue(const Answer& a) { worker_->queue(a, false); }
void WebHost::answer(const Answer& a) { worker_->queue(a, true); }
QStringList WebHost::requests() const { return worker_->requests(); }

} // namespace testenv
