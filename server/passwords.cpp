// Log-in passwords, stored as salted PBKDF2 hashes.

#include "server/server.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace server {

namespace {
// PBKDF2-HMAC-SHA256 with a 128-bit salt; the work factor is stored with each hash, so a
// later raise leaves the hashes stored before it readable.
constexpr int kHashIterations = 6000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
const QString kHashScheme = QStringLiteral("pbkdf2-sha256");

QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, kKeyBytes);
}

// Compares in a time that does not depend on where the two differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QString Server::hashPassword(const QString& password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / int(sizeof(quint32)));
    return kHashScheme + QLatin1Char('$') + QString::number(kHashIterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toHex()) + QLatin1Char('$')
        + QString::fromLatin1(deriveKey(password, salt, kHashIterations).toHex());
}

bool Server::checkPassword(const QString& password, const QString& stored)
{
    // scheme $ iterations $ salt $ key
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kHashScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromHex(parts[3].toLatin1());
    if (!ok || iterations < 1 || iterations > 10000000 || salt.size() != kSaltBytes || key.size() != kKeyBytes) return false;
    return sameBytes(deriveKey(password, salt, iterations), key);
}

} // namespace server
