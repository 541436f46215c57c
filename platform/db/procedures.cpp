#include "platform/db/procedures.h"

#include <QHash>

namespace db {

namespace {
// Reads first, then the procedures that insert, update, delete or copy.
constexpr ProcedureKind kProcedures[] = {
    // log-in, heartbeat, general settings
    {"getcox", false}, {"getuvd", false}, {"getsim", false}, {"stacox", false}, {"getmen", false},
    {"actprv", true},
    // agencies
    {"gettpl", false}, {"dspvev", false}, {"dstvev", false}, {"busvev", false}, {"dsgvev", false},
    {"actven", true}, {"copven", true},
    // commercial terms
    {"dsxcpl", false}, {"dspppl", false}, {"getpaq", false}, {"dsppve", false},
    {"actcpl", true}, {"actppl", true}, {"actpaq", true}, {"actpve", true},
    // lottery operations
    {"dsxlot", false}, {"dsxvev", false}, {"dsplox", false}, {"stalot", false}, {"promnv", false},
    {"dspblv", false}, {"dstprm", false},
    {"actblv", true},
    // banking
    {"dspbco", false}, {"dsppdb", false}, {"dspmbc", false}, {"dspdpb", false}, {"dspdpo", false},
    {"dspcdp", false},
    {"actbco", true}, {"actpdb", true}, {"actmbc", true}, {"actdpb", true}, {"actdpo", true},
    // reconciliation
    {"dspluv", false}, {"dspmlp", false}, {"dspclv", false}, {"dsphlv", false},
    {"actsta", true}, {"actmlp", true},
    // reports
    {"getcaj", false}, {"reptqv", false}, {"reptaq", false}, {"repdtk", false}, {"dspsrx", false},
    {"reprve", false}, {"reprgx", false}, {"repbco", false}, {"repluv", false}, {"replug", false},
    {"repcov", false}, {"reppav", false}, {"repprv", false},
    // users and messages
    {"dspusr", false}, {"getmap", false}, {"dspmen", false}, {"getsme", false},
    {"actusr", true}, {"delmap", true}, {"actmap", true}, {"actmen", true}, {"actsme", true},
};

const QHash<QString, bool>& table()
{
    static const QHash<QString, bool> t = [] {
        QHash<QString, bool> h;
        for (const auto& p : kProcedures) h.insert(QString::fromLatin1(p.name), p.writes);
        return h;
    }();
    return t;
}
} // namespace

std::span<const ProcedureKind> systemProcedures() { return kProcedures; }

QString bareProcedureName(const QString& name)
{
    QStringView n = QStringView(name).trimmed();
    const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) n = n.mid(dot + 1);
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']'))) n = n.mid(1, n.size() - 2);
    return n.trimmed().toString().toLower();
}

bool isSystemProcedure(const QString& name) { return table().contains(bareProcedureName(name)); }

bool procedureWrites(const QString& name)
{
    const auto it = table().constFind(bareProcedureName(name));
    return it == table().constEnd() || it.value();
}

} // namespace db
