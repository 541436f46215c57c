#include "support/tdsfixture.h"

#include "platform/settings.h"

namespace testenv {

TdsFixture::TdsFixture(Env& env, const QString& host) : env_(env), host_(host), front_(env.server())
{
    QString why;
    if (!front_.listen(address(), 0, why)) qFatal("the TDS front cannot listen: %s", qPrintable(why));
    setUp(true);
    // Plain TCP on loopback: the front offers no encryption to this connection.
    settings::setDeployment(QStringLiteral("db_encryption"), QStringLiteral("off"));
    db::setDefaultBackend(&db::createOdbcBackend);
}

TdsFixture::~TdsFixture()
{
    core::dbConnection.close();
    front_.stop();
    db::setDefaultBackend(&server::createLocalBackend);
}

void TdsFixture::setUp(bool up) { env_.server().setEndpoint(address(), port(), up); }

void TdsFixture::connect()
{
    if (!env_.connectTo(address(), port())) qFatal("the TDS front did not answer: %s", qPrintable(core::lastError.text));
}

void TdsFixture::bindSession(const QString& group, const QString& user)
{
    if (front_.bindLinks(group, user) < 1) qFatal("no open link to bind");
    // A round trip: the link applies the binding before it answers.
    if (!core::dbConnection.linkAlive()) qFatal("the TDS front did not answer");
    core::groupCode = group;
}

void TdsFixture::logIn(const QString& group, const QString& name)
{
    connect();
    bindSession(group);
    core::groupName = name;
    core::dataCode = QStringLiteral("DEMO");
}

} // namespace testenv
