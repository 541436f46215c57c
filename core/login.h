#pragma once
// The pieces of the log-in sequence (the click of "Conectar" in the log-in dialog): the
// checks of saved and discovered servers, the discovery reply, the connection attempts in
// their order and the connection-failure end.

#include "core/serveraddress.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace core {

// The relays a discovery reply names ("proxy0=" the first, "proxy1=" the second); empty
// texts for a relay the reply does not name.
struct Relays {
    QString server1, port1, server2, port2;
};
Relays parseDiscoveryReply(const QString& reply);

// Asks the discovery service (the primary host, then the secondary one) for its reply,
// always over HTTPS with the server's certificate checked; empty when neither answers 200
// with a body. An empty host setting is not asked.
QString discoveryReply();

// One connection attempt of the log-in on `dbConnection` with the bootstrap login (no
// initial catalog). True when connected.
bool connectAttempt(const QString& server, const QString& port);

// The attempts in order: the saved server, the relays named by the discovery service and
// the two fixed relays. True when one of them answered.
bool openLoginConnection();

// No server answered (or a log-in call failed): the connection-lost state and its message.
void connectionFailureEnd();

// A program-ending banner: each line after `margin` blanks and followed by 15 blanks, lines
// parted by two line breaks, the last followed by one. The brand line, as wide as the
// first line, is added last.
QString banner(const QStringList& lines, int margin);

// True when `expected` is a newer version than `running`, comparing the dot-separated
// parts as numbers ("3.8.2.10" is newer than "3.8.2.4"); a missing part counts as 0 and a
// part that is not a number is compared as text.
bool versionNewer(const QString& expected, const QString& running);

// The installation check: `getcox` with the data code, without the reconnection and
// retry of the call pattern. Values of the answer's rows are kept as sent (null when the
// row's value was null); `databaseName` is written directly.
struct InstallationAnswer {
    bool executed = false;
    QVariant code;  // null when the answer carried none
    QVariant serverIp = QString(), serverPort = QString(), appNumver = QString();
};
InstallationAnswer checkInstallation();
// The connection values switch to the installation's server, port and database.
void switchToInstallation(const InstallationAnswer& answer);
// The commands of the heartbeat, its message poll and the sales monitor, set up afresh.
void prepareCommands();

// The user check: `getuvd` with user, password and the running version, without the
// reconnection and retry of the call pattern. The rows are kept in the server's order.
struct UserAnswer {
    bool executed = false;
    QVariant code;
    QStringList names, values;
};
UserAnswer checkUser(const QString& user, const QString& password);

// The three most recent data codes after a saved log-in with `current`.
struct RecentCodes {
    QString dtb1, dtb2, dtb3;
};
RecentCodes rotateDataCodes(const QString& current, const RecentCodes& before);
// Saves the connection settings, the user and the recent data codes (never the password).
void saveLoginSettings(const QString& user);
// Loads the symbol table with `getsim`; false when the call failed.
bool loadSymbols();
// Applies the log-in values and the menu locks of an accepted user's answer.
void applyLoginValues(const QStringList& names, const QStringList& values);

// The deployment settings the log-in reads.
namespace deploy {
inline const QString bootstrapPassword = QStringLiteral("bootstrap_password");
inline const QString discoveryPrimary = QStringLiteral("discovery_primary");
inline const QString discoverySecondary = QStringLiteral("discovery_secondary");
inline const QString relay1 = QStringLiteral("relay1");
inline const QString relay2 = QStringLiteral("relay2");
}

// The port of a relay named without one, and of the fixed relays.
inline const QString kRelayPort = QStringLiteral("11433");
// How long one discovery request may take.
inline constexpr int kDiscoveryTimeoutMs = 5000;

} // namespace core
