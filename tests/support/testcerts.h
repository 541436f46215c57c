#pragma once
// Certificates made at run time for the tests that use TLS: a test CA and server
// certificates it signs. No key material lives in the repository.

#include <QByteArray>
#include <QStringList>

namespace testenv {

struct KeyPair {
    QByteArray certificatePem;
    QByteArray keyPem;
};

class TestCa {
public:
    explicit TestCa(const QString& name = QStringLiteral("Plexa Test CA"));
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    QByteArray certificatePem() const;
    // A server certificate for these host names (or addresses), valid from `fromDays` to `toDays` days
    // from now (negative: in the past), signed by this CA.
    KeyPair issue(const QStringList& hostNames, int fromDays = -1, int toDays = 30) const;

private:
    void* key_ = nullptr;
    void* cert_ = nullptr;
};

} // namespace testenv
