#include "reports/replup.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/report.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"
#include "reports/accountrows.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <optional>

namespace reports {

namespace {

using core::px;
using db::DataType;

const QStringList kModes = {QStringLiteral("CUENTAS"), QStringLiteral("COBRANZAS"), QStringLiteral("PAGOS"),
                            QStringLiteral("PRESTAMOS"), QStringLiteral("PLEXA")};
const QString kPayments = QStringLiteral("PAGOS");

const core::MenuRegistrar openItem(QStringLiteral("rep_lup"), [] { core::openWorkWindow<replup>(); });

// The rows of the answer as one report reads them, and its lines; nothing when the answer
// has no row at all.
template <class Row, class Lines>
std::optional<AccountLines> linesOf(core::Call& c, Lines lines)
{
    QList<Row> rows;
    const FieldOf field = [&c](const QString& name) { return c.field(name); };
    while (c.next()) rows << Row::read(field);
    if (rows.isEmpty()) return std::nullopt;
    return lines(rows);
}

} // namespace

replup::replup(QWidget* parent) : ReportForm(QStringLiteral("replup"), QStringLiteral("Reporte - Cuadre de Cuentas"))
{
    setParent(parent);
    lt_vend1 = makeAgencyList(QStringLiteral("lt_vend1"));
    lt_vend2 = makeAgencyList(QStringLiteral("lt_vend2"));
    tx_desde = makeDatePicker(QStringLiteral("tx_desde"));
    tx_hasta = makeDatePicker(QStringLiteral("tx_hasta"));
    tx_modo = makeTypedCombo(QStringLiteral("tx_modo"));
    tx_modo->setMinimumWidth(px(1800));
    tx_banc = new QLineEdit(frame);
    tx_banc->setObjectName(QStringLiteral("tx_banc"));
    core::useDataFont(tx_banc);
    tx_banc->setMaxLength(10);
    tx_banc->setMinimumWidth(px(1800));
    core::selectAllOnFocus(tx_banc);
    core::upperAsTyped(tx_banc);
    core::upperOnLeave(tx_banc);
    // A choice from the list, not typing, opens or closes the bank box.
    connect(tx_modo, &QComboBox::activated, this, &replup::tx_modo_Click);

    addCriterion(QStringLiteral("Agencias:"), lt_vend1, lt_vend2);
    addCriterion(QStringLiteral("Desde:"), tx_desde);
    addCriterion(QStringLiteral("Hasta:"), tx_hasta);
    addCriterion(QStringLiteral("Modo:"), tx_modo);
    addCriterion(QStringLiteral("Banco:"), tx_banc);
    finishLayout();
}

void replup::loadCriteria()
{
    // Without the agencies the window opens with empty lists and the bank box as built.
    if (!loadAgencyRanges(QStringLiteral("p1"), {lt_vend1, lt_vend2})) return;
    fillItems(tx_modo, kModes, true);
    tx_modo_Click();
}

void replup::tx_modo_Click()
{
    const bool payments = tx_modo->currentText().trimmed() == kPayments;
    tx_banc->setEnabled(payments);
    if (!payments) tx_banc->clear();
}

Build replup::armar_reporte()
{
    optionsRefused_ = false;
    const QDate from = tx_desde->date();
    const QDate to = tx_hasta->date();
    const QString first = codeOf(lt_vend1).trimmed();
    const QString last = codeOf(lt_vend2).trimmed();
    const AccountReport* report = accountReport(tx_modo->currentText().left(2));
    // A mode text that names no report is refused without a word.
    if (!report) {
        optionsRefused_ = true;
        return Build::Refused;
    }
    const QString& code = report->code;
    if (!accountOptionsValid(code, from, to, first, last)) {
        optionsRefused_ = true;
        ui::message(core::notice::invalidOptions, ui::Icon::Warning);
        return Build::Refused;
    }

    core::WaitCursor busy;
    core::Call c(report->procedure);
    int position = 0;
    const auto param = [&](DataType type, int size, const QVariant& value) {
        c.in(QStringLiteral("p%1").arg(++position), type, size, value);
    };
    const bool range = code == QLatin1String("CU") || code == QLatin1String("PR") || code == QLatin1String("PL");
    param(DataType::Date, 0, core::sendDate(from));
    if (range) param(DataType::Date, 0, core::sendDate(to));
    if (code != QLatin1String("PL")) {
        param(DataType::Char, 3, textOrNull(first));
        param(DataType::Char, 3, textOrNull(last));
    }
    if (code == QLatin1String("PA")) param(DataType::Char, 10, textOrNull(tx_banc->text().toUpper()));
    param(DataType::Char, 3, core::groupCode);
    if (!c.run()) return Build::ConnectionLost;

    std::optional<AccountLines> lines;
    if (code == QLatin1String("CU"))
        lines = linesOf<AccountRow>(c, [&](const QList<AccountRow>& rows) { return accountLines(rows, from == to); });
    else if (code == QLatin1String("PL"))
        lines = linesOf<AccountRow>(c, groupAccountLines);
    else if (code == QLatin1String("CO"))
        lines = linesOf<CollectionRow>(c, collectionLines);
    else if (code == QLatin1String("PA"))
        lines = linesOf<PaymentRow>(c, paymentLines);
    else
        lines = linesOf<LoanRow>(c, loanLines);

    core::ReportBuffer& buffer = core::sharedReport;
    buffer.setHeader(accountReportHeader(*report, from, to));
    buffer.setBody(lines ? lines->body : QStringList());
    if (!lines) return Build::Empty;
    buffer.setFooter(lines->footer);
    return Build::Built;
}

} // namespace reports
