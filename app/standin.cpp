// plexa-standin: the stand-in of the operator's database served over TDS, so copies of the
// program reach it through ODBC as they reach a SQL Server.
//
//     plexa-standin --db FILE --listen HOST:PORT [--tls-cert FILE --tls-key FILE] [--max-links N]
//     plexa-standin --help | --version
#include "core/serveraddress.h"
#include "server/operations.h"
#include "server/server.h"
#include "server/tds/front.h"
#include "server/tds/session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {
// The TLS context of the two PEM files; null with `why` set when either is missing or unusable.
std::unique_ptr<server::tds::TlsContext> tlsContext(const QString& certFile, const QString& keyFile, QString& why)
{
    if (certFile.isEmpty() || keyFile.isEmpty()) {
        why = QStringLiteral("--tls-cert and --tls-key go together");
        return nullptr;
    }
    QByteArray pem[2];
    const QString files[2] = {certFile, keyFile};
    for (int i = 0; i < 2; ++i) {
        QFile f(files[i]);
        if (!f.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("cannot read %1: %2").arg(files[i], f.errorString());
            return nullptr;
        }
        pem[i] = f.readAll();
    }
    auto tls = server::tds::TlsContext::create(pem[0], pem[1], why);
    if (!tls) why = QStringLiteral("the TLS certificate or key is not usable: ") + why;
    return tls;
}
} // namespace

int main(int argc, char** argv)
{
    server::tds::keepLittleFreedMemory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plexa-standin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLEXA_VERSION));
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Serves the stand-in database over TDS."));
    args.addHelpOption();
    args.addVersionOption();
    args.addOption({QStringLiteral("db"), QStringLiteral("The stand-in's SQLite file (created with demo data)."),
                    QStringLiteral("FILE")});
    args.addOption({QStringLiteral("listen"), QStringLiteral("The IPv4 address and port to listen on."),
                    QStringLiteral("HOST:PORT"), QStringLiteral("127.1.1.1:1433")});
    args.addOption({QStringLiteral("tls-cert"),
                    QStringLiteral("The server's certificate, followed by its chain (PEM): links offer TLS."),
                    QStringLiteral("FILE")});
    args.addOption({QStringLiteral("tls-key"), QStringLiteral("The certificate's private key (PEM)."),
                    QStringLiteral("FILE")});
    args.addOption({QStringLiteral("max-links"),
                    QStringLiteral("The clients served at once; one more is told so and its link closed (default %1).")
                        .arg(server::tds::Front::defaultMaxLinks()),
                    QStringLiteral("N")});
    // A mistyped option or a stray argument is said, and starts nothing.
    if (!args.parse(app.arguments()) || !args.positionalArguments().isEmpty()) {
        const QString why = args.positionalArguments().isEmpty()
                                ? args.errorText()
                                : QStringLiteral("unexpected argument '%1'").arg(args.positionalArguments().constFirst());
        std::fprintf(stderr, "plexa-standin: %s\nTry 'plexa-standin --help'.\n", qPrintable(why));
        return 2;
    }
    if (args.isSet(QStringLiteral("help")) || args.isSet(QStringLiteral("help-all"))) args.showHelp();
    if (args.isSet(QStringLiteral("version"))) args.showVersion();
    if (!args.isSet(QStringLiteral("db"))) {
        std::fprintf(stderr, "plexa-standin: --db FILE is required\n");
        return 2;
    }
    std::unique_ptr<server::tds::TlsContext> tls;
    if (args.isSet(QStringLiteral("tls-cert")) || args.isSet(QStringLiteral("tls-key"))) {
        QString why;
        tls = tlsContext(args.value(QStringLiteral("tls-cert")), args.value(QStringLiteral("tls-key")), why);
        if (!tls) {
            std::fprintf(stderr, "plexa-standin: %s\n", qPrintable(why));
            return 2;
        }
    }
    const QString listen = args.value(QStringLiteral("listen"));
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = colon > 0 ? listen.mid(colon + 1).toUInt(&portOk) : 0;
    if (!portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "plexa-standin: --listen takes HOST:PORT, got '%s'\n", qPrintable(listen));
        return 2;
    }
    const QString host = listen.left(colon);
    int maxLinks = server::tds::Front::defaultMaxLinks();
    if (args.isSet(QStringLiteral("max-links"))) {
        bool ok = false;
        maxLinks = args.value(QStringLiteral("max-links")).toInt(&ok);
        if (!ok || maxLinks < 1 || maxLinks > 10000) {
            std::fprintf(stderr, "plexa-standin: --max-links takes a number from 1 to 10000, got '%s'\n",
                         qPrintable(args.value(QStringLiteral("max-links"))));
            return 2;
        }
    }

    // The program's log-in never tries an address its rule refuses (127.0.0.1, a host name):
    // a server there answers only clients pointed at it by hand.
    if (!core::ip_valida(server::demo::reachableAddress(host)))
        std::fprintf(stderr,
                     "plexa-standin: warning: the program's log-in never tries %s (it takes an address of four "
                     "numbers, each from 1 to 255): listen on 127.1.1.1, or on 0.0.0.0, for the program to reach "
                     "this server\n",
                     qPrintable(host));

    // The signals that end the server are taken by this thread alone.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    server::Server* srv = nullptr;
    try {
        srv = &server::Server::open(args.value(QStringLiteral("db")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plexa-standin: %s\n", e.what());
        return 1;
    }
    // Tests make the demo's days smaller.
    bool sized = false;
    const int demoPlays = qEnvironmentVariableIntValue("PLEXA_DEMO_PLAYS", &sized);
    if (sized && demoPlays > 0) server::sales::setDemoDays(true, demoPlays);
    // The demo's sales days are made before any copy connects, never inside a window's call;
    // a server stopped while making them (Ctrl+C or SIGTERM stop it within a step) keeps what
    // it committed and goes on from there at its next start.
    server::sales::startDemoDays(*srv, QString::fromLatin1(server::demo::kGroupCode));
    while (srv->backgroundRunning()) {
        const timespec tick{0, 50 * 1000 * 1000};
        if (sigtimedwait(&stop, nullptr, &tick) > 0) {
            server::Server::shutdown();
            return 0;
        }
    }
    server::tds::Front front(*srv);
    if (tls) front.setTls(std::move(tls));
    front.setMaxLinks(maxLinks);
    QString why;
    if (!front.listen(host, quint16(port), why)) {
        std::fprintf(stderr, "plexa-standin: cannot listen on %s: %s\n", qPrintable(listen), qPrintable(why));
        return 1;
    }
    // It answers on every address it listens on; the demo installation names the one its
    // clients reach it by.
    const QString served = QString::number(front.port());
    server::demo::serveInstallationAt(*srv, host, served);
    std::printf("plexa-standin: serving %s on %s:%u (the demo installation's server: %s, port %s)\n",
                qPrintable(srv->path()), qPrintable(host), unsigned(front.port()),
                qPrintable(server::demo::reachableAddress(host)), qPrintable(served));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    front.stop();
    server::Server::shutdown();
    return 0;
}
