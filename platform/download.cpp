#include "platform/download.h"

#include <QSaveFile>

namespace download {

Outcome fetchToFile(const QUrl& address, const QString& target, const Progress& progress, int inactivityMs)
{
    // Written on the request's thread only, while this one waits.
    QSaveFile file(target);
    http::Request request;
    request.address = address;
    request.inactivityMs = inactivityMs;
    request.progress = progress;
    request.sink.start = [&file](int status, qint64) {
        if (status != 200) return QStringLiteral("HTTP status %1").arg(status);
        return file.open(QIODevice::WriteOnly) ? QString() : file.errorString();
    };
    request.sink.block = [&file](const QByteArray& block) {
        return file.write(block) == block.size() ? QString() : file.errorString();
    };
    const http::Response answer = http::get(request);

    Outcome out;
    out.answered = answer.status != 0;
    out.status = answer.status;
    out.received = answer.received;
    out.expected = answer.expected;
    out.error = answer.error;
    if (answer.answered && answer.received == 0) out.error = QStringLiteral("empty body");
    if (!answer.answered || !out.error.isEmpty()) {
        file.cancelWriting();
        return out;
    }
    if (!file.commit()) {
        out.error = file.errorString();
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace download
