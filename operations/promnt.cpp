#include "operations/promnt.h"

#include "core/listwindow.h"
#include "core/amounts.h"
#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/waitcursor.h"
#include "core/windows.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace operations {

using core::px;
using db::DataType;

namespace {

const QString kGlobal = QStringLiteral("VENTA GLOBAL");

const core::MenuRegistrar openItem(QStringLiteral("pro_mnt"), [] { core::openWorkWindow<promnt>(); });

} // namespace

promnt::promnt(QWidget* parent) : core::ListWindow(QStringLiteral("Ventas en Línea"), parent)
{
    setObjectName(QStringLiteral("promnt"));
    buildLayout();
    installRules();
}

promnt::~promnt() { timex->stop(); }

void promnt::buildLayout()
{
    core::applyWindowLook(this);
    framex = new QGroupBox(QStringLiteral("Criterios"), this);
    framex->setObjectName(QStringLiteral("framex"));
    framex->setFont(core::labelFont());
    framex->setFixedSize(px(13500), px(1350));

    label1 = core::makeLabel(QStringLiteral("label1"), QStringLiteral("Lotería:"), framex);
    label3 = core::makeLabel(QStringLiteral("label3"), QStringLiteral("Fecha:"), framex);
    Label2 = core::makeLabel(QStringLiteral("Label2"), QStringLiteral("Número:"), framex);
    Label6 = core::makeLabel(QStringLiteral("Label6"), QStringLiteral("Agencia:"), framex);
    Label4 = core::makeLabel(QStringLiteral("Label4"), QStringLiteral("Monto:"), framex);

    auto combo = [this](const char* name) {
        auto* box = new QComboBox(framex);
        box->setObjectName(QString::fromLatin1(name));
        core::useDataFont(box);
        box->setFixedSize(px(3000), px(315));
        return box;
    };
    lt_lote = combo("lt_lote");
    lt_vend = combo("lt_vend");
    tx_fech = new core::DatePicker(framex);
    tx_fech->setObjectName(QStringLiteral("tx_fech"));
    core::useDataFont(tx_fech);
    tx_fech->setFixedSize(px(1400), px(315));
    tx_num = core::makeBox(QStringLiteral("tx_num"), framex);
    tx_num->setFixedSize(px(1400), px(315));
    tx_mon = core::makeBox(QStringLiteral("tx_mon"), framex);
    tx_mon->setFixedSize(px(1400), px(315));
    core::useDataFont(tx_num);
    core::useDataFont(tx_mon);

    op_modo = new QButtonGroup(this);
    op_modo->setObjectName(QStringLiteral("op_modo"));
    for (int index : kGameOptions) {
        auto* b = new QRadioButton(optionCaption(index), framex);
        b->setObjectName(QStringLiteral("op_modo_%1").arg(index));
        b->setFont(core::labelFont());
        b->setFixedHeight(px(315));
        core::keepDisabledCaptionReadable(b);
        op_modo->addButton(b, index);
    }

    auto* grid = new QGridLayout(framex);
    grid->setContentsMargins(px(100), px(120), px(100), px(60));
    grid->setHorizontalSpacing(px(100));
    grid->addWidget(label1, 0, 0);
    grid->addWidget(lt_lote, 0, 1);
    grid->addWidget(label3, 0, 2);
    grid->addWidget(tx_fech, 0, 3);
    grid->addWidget(Label2, 0, 4);
    grid->addWidget(tx_num, 0, 5);
    grid->addWidget(option(0), 0, 6);
    grid->addWidget(option(1), 0, 7);
    grid->addWidget(option(5), 0, 8);
    grid->addWidget(Label6, 1, 0);
    grid->addWidget(lt_vend, 1, 1);
    grid->addWidget(Label4, 1, 4);
    grid->addWidget(tx_mon, 1, 5);
    grid->addWidget(option(3), 1, 6);
    grid->addWidget(option(4), 1, 7);
    grid->addWidget(option(6), 1, 8);
    grid->setColumnStretch(9, 1);

    lista = new QListWidget(this);
    lista->setObjectName(QStringLiteral("lista"));
    core::noKeyboardSearch(lista);
    QFont mono(QStringLiteral("Courier New"));
    mono.setPointSizeF(9.75);
    mono.setStyleHint(QFont::Monospace);
    lista->setFont(mono);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list's own height when the screen has room; on a short screen the window is
    // shortened and the list gives way.
    lista->setMinimumSize(px(13780), px(2000));

    // Reached by the keyboard only: Enter refreshes, Escape closes.
    b_aceptar = core::makeButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"), this, core::AutoDefault::AsQtSets,
                                 core::ButtonSize::Natural);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::AsQtSets,
                               core::ButtonSize::Natural);
    b_aceptar->hide();
    b_salir->hide();

    timex = new QTimer(this);
    timex->setObjectName(QStringLiteral("timex"));
    timex->setInterval(10000);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(px(50), px(120), px(50), px(60));
    v->addWidget(framex, 0, Qt::AlignHCenter);
    v->addWidget(lista, 1);

    setTabOrder(lt_lote, lt_vend);
    setTabOrder(lt_vend, tx_fech);
    setTabOrder(tx_fech, tx_num);
    setTabOrder(tx_num, tx_mon);
    setTabOrder(tx_mon, lista);
    resize(minimumSizeHint().width(), minimumSizeHint().height() - px(2000) + px(9870));
}

void promnt::installRules()
{
    for (QComboBox* box : {lt_lote, lt_vend}) {
        core::makePickList(box);
        core::noTyping(box);
    }
    for (QLineEdit* box : {tx_num, tx_mon}) {
        core::selectAllOnFocus(box);
        core::digitsOnly(box);
        core::emptyOnTypedSelection(box);
        core::limitTyping(box, 8);
    }
    setDefaultButton(b_aceptar);
    setCancelButton(b_salir);

    connect(b_aceptar, &QPushButton::clicked, this, &promnt::b_aceptar_Click);
    connect(b_salir, &QPushButton::clicked, this, &promnt::b_salir_Click);
    // User choices only: the load's own settings run no handler.
    connect(lt_lote, &QComboBox::activated, this, [this] { lt_lote_Click(); });
    connect(lt_vend, &QComboBox::activated, this, [this] {
        if (!loading_) lt_vend_Click();
    });
    connect(tx_fech, &core::DatePicker::changedByUser, this, [this] {
        if (!loading_) tx_fech_Change();
    });
    connect(op_modo, &QButtonGroup::idClicked, this, &promnt::op_modo_Click);
    connect(lista, &QListWidget::itemDoubleClicked, this, [this] { lista_DblClick(); });
    connect(timex, &QTimer::timeout, this, loading_.skipWhileRunning([this] { timex_Timer(); }));
}

QRadioButton* promnt::option(int index) const { return qobject_cast<QRadioButton*>(op_modo->button(index)); }

int promnt::selectedOption() const
{
    for (int index : kGameOptions)
        if (option(index)->isChecked()) return index;
    return -1;
}

void promnt::Form_Load()
{
    auto scope = loading_.hold();
    lista->clear();
    tx_fech->setDateFromCode(core::workDate);
    core::WaitCursor busy;

    core::Call lots(QStringLiteral("dsxlot"));
    lots.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!lots.run()) return;
    lt_lote->addItem(kGlobal);
    lotteries_.clear();
    while (lots.next()) {
        LotteryRecord l;
        l.codlot = lots.text(QStringLiteral("codlot"));
        l.nomlot = lots.text(QStringLiteral("nomlot"));
        auto flag = [&lots](const char* name) { return qint16(lots.field(QString::fromLatin1(name)).toInt()); };
        l.statpl = flag("statpl");
        l.stater = flag("stater");
        l.stazod = flag("stazod");
        l.statrz = flag("statrz");
        l.stadbl = flag("stadbl");
        l.stamor = flag("stamor");
        l.codsim = flag("codsim");
        l.codsit = flag("codsit");
        l.codzod = flag("codzod");
        if (!offered(l)) continue;
        lotteries_.push_back(l);
        lt_lote->addItem(l.codlot.trimmed() + QStringLiteral("  ") + l.nomlot.trimmed());
    }
    lt_lote->setCurrentIndex(0);
    selectedSymbolCode_ = 0;

    core::Call agencies(QStringLiteral("dsxvev"));
    agencies.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!agencies.run()) return;
    lt_vend->addItem(kGlobal);
    while (agencies.next())
        lt_vend->addItem(agencies.text(QStringLiteral("codven")).trimmed() + QStringLiteral("  ")
                         + agencies.text(QStringLiteral("nomven")).trimmed());
    lt_vend->setCurrentIndex(0);

    clearOptions();
    core::setLocked(tx_mon, true);
    core::setLocked(tx_num, true);
    timex->start();
    monitorReady_ = true;
}

void promnt::clearOptions()
{
    op_modo->setExclusive(false);
    for (int index : kGameOptions) {
        option(index)->setEnabled(false);
        option(index)->setChecked(false);
    }
    op_modo->setExclusive(true);
}

void promnt::chooseOption(int index)
{
    option(index)->setChecked(true);
    op_modo_Click(index);
}

void promnt::lt_lote_Click()
{
    if (!monitorReady_) return;
    clearOptions();
    selectedSymbolCode_ = 0;
    selectedSignType_ = 0;
    const QString text = lt_lote->currentText();
    if (text != kGlobal) {
        core::setLocked(tx_mon, false);
        core::setLocked(tx_num, false);
        const QString code = text.left(3);
        for (const auto& l : lotteries_) {
            if (l.codlot != code) continue;
            selectedSymbolCode_ = l.codsim;
            selectedSignType_ = l.codzod;
            for (int index : kGameOptions) option(index)->setEnabled(optionEnabled(l, index));
            const int chosen = defaultOption(l);
            if (chosen >= 0) chooseOption(chosen);
        }
    } else {
        core::setLocked(tx_mon, true);
        core::setLocked(tx_num, true);
    }
    refrescar_monitor();
}

void promnt::op_modo_Click(int index)
{
    core::limitTyping(tx_num, numberLength(index));
    refrescar_monitor();
}

void promnt::timex_Timer() { refrescar_monitor(); }
void promnt::tx_fech_Change() { refrescar_monitor(); }
void promnt::lt_vend_Click() { refrescar_monitor(); }
void promnt::b_aceptar_Click() { refrescar_monitor(); }

void promnt::refrescar_monitor()
{
    timex->stop();
    if (!monitorReady_) {
        // A window whose load failed sends nothing and keeps its timer off.
        monitor_sin_cox();
        zpant();
        return;
    }
    armar_monitor();
    if (core::connectionLost == 1) monitor_sin_cox();
    zpant();
    timex->start();
}

void promnt::monitor_sin_cox() { noConnectionLines(screen_); }

void promnt::armar_monitor()
{
    const QString date = core::sendDate(tx_fech->completedDate());
    core::WaitCursor busy;
    const QString lotteryText = lt_lote->currentText();
    lotteryCriterion_ = lotteryText.trimmed() == kGlobal ? QVariant() : QVariant(lotteryText.left(3));

    core::Call status(QStringLiteral("stalot"));
    status.ret(QStringLiteral("x0"), DataType::Integer).in(QStringLiteral("x1"), DataType::Char, 3, lotteryCriterion_);
    if (!status.run()) return;
    const QString state = stateWord(status.returnValue(), date, core::workDate);

    const QString agencyText = lt_vend->currentText();
    const QVariant agency = agencyText.isEmpty() || agencyText == kGlobal ? QVariant() : QVariant(agencyText.left(3));
    const QString typed = tx_num->text();
    const QVariant number = typed.isEmpty() ? QVariant() : QVariant(typed);

    core::Call sales(QStringLiteral("promnv"));
    sales.ret(QStringLiteral("d0"), DataType::BigInt).in(QStringLiteral("d1"), DataType::Char, 10, date);
    if (lotteryCriterion_.isNull()) {
        sales.in(QStringLiteral("d2"), DataType::Char, 3, QVariant())
            .in(QStringLiteral("d3"), DataType::Char, 3, agency)
            .in(QStringLiteral("d4"), DataType::Char, 2, QVariant())
            .in(QStringLiteral("d5"), DataType::BigInt, QVariant())
            .in(QStringLiteral("d6"), DataType::Char, 3, core::groupCode)
            .in(QStringLiteral("d7"), DataType::Char, 6, QVariant());
        if (!sales.run()) return;
        std::vector<MonitorLotteryRow> rows;
        static const char* const fields[] = {"montpl", "monter", "montpz", "montrz", "mondbl", "monmor"};
        while (sales.next()) {
            MonitorLotteryRow r;
            r.codlot = sales.text(QStringLiteral("codlot")).trimmed();
            r.nomlot = sales.text(QStringLiteral("nomlot")).trimmed();
            for (size_t i = 0; i < 6; ++i) r.amounts[i] = sales.field(QString::fromLatin1(fields[i]));
            rows.push_back(r);
        }
        lotteryTableLines(screen_, rows);
        return;
    }

    const int chosen = selectedOption();
    if (chosen >= 0) lastGame_ = gameCode(chosen);
    const qint64 amount = core::leer_monto(QVariant(tx_mon->text())).toLongLong();
    sales.in(QStringLiteral("d2"), DataType::Char, 3, lotteryCriterion_)
        .in(QStringLiteral("d3"), DataType::Char, 3, agency)
        .in(QStringLiteral("d4"), DataType::Char, 2, lastGame_)
        .in(QStringLiteral("d5"), DataType::BigInt, amount)
        .in(QStringLiteral("d6"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("d7"), DataType::Char, 6, typed == QLatin1String("0") ? QVariant(QStringLiteral("99")) : number);
    if (!sales.run()) return;

    if (number.isNull()) {
        std::vector<MonitorNumberRow> rows;
        if (chosen >= 0)
            while (sales.next()) rows.push_back({sales.text(QStringLiteral("numero")), sales.field(QStringLiteral("monto"))});
        numberGridLines(screen_, chosen, lotteryText, agencyText, state, rows, selectedSymbolCode_, selectedSignType_);
        return;
    }
    std::vector<MonitorTicketRow> rows;
    while (sales.next())
        rows.push_back({sales.text(QStringLiteral("codven")), sales.text(QStringLiteral("nomven")),
                        sales.text(QStringLiteral("numtik")), sales.text(QStringLiteral("hormov")),
                        sales.field(QStringLiteral("monto"))});
    ticketListLines(screen_, lotteryText, state, typed, rows, sales.returnValue());
}

void promnt::zpant()
{
    const QList<QListWidgetItem*> selected = lista->selectedItems();
    const int remembered = selected.isEmpty() ? -1 : lista->row(selected.first());
    lista->clear();
    lista->addItems(screen_.allLines());
    if (remembered >= 0 && remembered <= lista->count() - 1) lista->setCurrentRow(remembered);
}

void promnt::lista_DblClick()
{
    if (!lotteryCriterion_.isNull()) return;
    const QList<QListWidgetItem*> selected = lista->selectedItems();
    if (selected.isEmpty()) return;
    const int line = lista->row(selected.first());
    if (line < 2 || line > lista->count() - 3) return;
    const QString code = selected.first()->text().left(3);
    int found = -1;
    for (int i = 0; i < lt_lote->count() && found < 0; ++i)
        if (lt_lote->itemText(i).left(3) == code) found = i;
    if (found < 0) return;
    monitorReady_ = false;
    lt_lote->setCurrentIndex(found);
    monitorReady_ = true;
    lt_lote_Click();
}

void promnt::b_salir_Click() { closeWindow(); }

void promnt::closeEvent(QCloseEvent* event)
{
    timex->stop();
    core::ListWindow::closeEvent(event);
}

} // namespace operations
