#pragma once
// The lines of the results reports: the agencies' results (108 columns, a header per
// grouping mode) and the general results (117 columns, the bank's and the sellers' sides).

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace reports {

// ---- agency results ----
struct AgencyResultRow {
    QVariant xfecmov, xcodven, xnomven, xmonto, xcomision, xpremio, xtotal, xcontrol;
};
struct AgencyResultSums {
    qint64 monto = 0, comision = 0, premio = 0, total = 0;
    void add(const AgencyResultRow& row);  // only rows with xcontrol 1
};
// Mode 0 TOTALES, 1 RESUMIDO, 2 DETALLADO, 3 LOTERIAS. The agencies line only when either
// range box holds text.
QStringList agencyResultsHeader(int mode, const QDate& from, const QDate& to, const QString& firstAgency,
                                const QString& lastAgency);
QString agencyResultLine(int mode, const AgencyResultRow& row);
QString agencyResultTotals(const AgencyResultSums& sums);

// ---- general results ----
struct GeneralResultRow {
    QVariant xnombre, xmonjug, xcomban, xpreban, xcomven, xpreven;
};
// The six columns the client computes: JUGADA (the played amount negated), COMISION,
// PREMIOS, TOT/BAN, TOT/VEN and TOTAL (= TOT/BAN + TOT/VEN).
struct GeneralColumns {
    qint64 jugada = 0, comision = 0, premios = 0, totban = 0, totven = 0, total = 0;
    static GeneralColumns of(const GeneralResultRow& row);
    GeneralColumns& operator+=(const GeneralColumns& other);
};
// Mode 0 TOTALES ("FECHA"), 1 LOTERIAS ("NOMBRE").
QStringList generalResultsHeader(int mode, const QDate& from, const QDate& to);
QString generalResultLine(const GeneralResultRow& row);
QString generalResultTotals(const GeneralColumns& sums);

} // namespace reports
