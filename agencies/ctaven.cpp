#include "agencies/ctaven.h"

#include "agencies/busven.h"
#include "agencies/copven.h"
#include "agencies/ctaven_e.h"

#include "core/amounts.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listactions.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/report.h"
#include "core/typeahead.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>

namespace agencies {

namespace {

using db::DataType;

const QString kThreeBlanks = QStringLiteral("   ");
using core::px;

// The plain text of a single-precision number (a commission), as it was stored: the
// shortest text that reads back as the same single.
QString singleText(const QVariant& v)
{
    if (v.isNull()) return QString();
    const float f = v.toFloat();
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    const QLatin1StringView text(buf, res.ptr - buf);
    if (res.ec != std::errc() || text.contains(QLatin1Char('e'))) return core::decimalText(QString::number(double(f), 'g', 7).toDouble());
    return QString(text);
}

QString integerText(const QVariant& v) { return v.isNull() ? QString() : QString::number(v.toLongLong()); }

// A quota's text: the stored units divided by the amount scale, as plain number text.
QString quotaText(const QVariant& v)
{
    if (v.isNull() || core::SYSTEM_MOD == 0) return QString();
    const qint64 units = v.toLongLong();
    const qint64 scale = qint64(core::SYSTEM_MOD);
    if (double(scale) == core::SYSTEM_MOD && scale > 0 && units % scale == 0) return QString::number(units / scale);
    return core::decimalText(v.toDouble() / core::SYSTEM_MOD);
}

const core::MenuRegistrar openItem(QStringLiteral("act_ven"), [] { core::openWorkWindow<ctaven>(); });
const core::PopupItems<ctaven> popupItems{
    {"ven_incluir", &ctaven::b_incluir_Click},
    {"ven_modificar", &ctaven::b_modificar_Click},
    {"ven_eliminar", &ctaven::b_eliminar_Click},
    {"ven_plexa", &ctaven::b_plexa_Click},
    {"ven_agencia", &ctaven::b_agencia_Click},
    {"ven_imprimir", &ctaven::imprimir_ven},
    {"ven_buscar", &ctaven::buscar_ven},
    {"ven_copiar", &ctaven::copiar_ven}
};

void setPopupItemEnabled(const QString& name, bool on)
{
    if (QAction* a = core::mainPopupItem(name)) a->setEnabled(on);
}

} // namespace

QString statusText(const QVariant& staven)
{
    if (staven.isNull()) return QString();
    switch (staven.toInt()) {
    case 1: return QStringLiteral("ACTIVO");
    case 0: return QStringLiteral("INACTIVO");
    case 2: return QStringLiteral("SUSPENDIDO");
    default: return QString();
    }
}

const QStringList& payModeTexts()
{
    static const QStringList modes = {QStringLiteral("ARRIBA Y ABAJO"), QStringLiteral("PUNTA Y COLA"), QStringLiteral("SECO"),
                                      QStringLiteral("PRIMERO DOBLE"),  QStringLiteral("PUNTA PERMUTA"), QStringLiteral("LINEAL"),
                                      QStringLiteral("COLA PERMUTA")};
    return modes;
}

QString payModeText(const QVariant& pagven)
{
    const QStringList& modes = payModeTexts();
    const QString code = pagven.isNull() ? QString() : pagven.toString().trimmed();
    for (int i = 0; i < modes.size(); ++i)
        if (code == QString::number(i + 1)) return modes[i];
    return modes[0];
}

bool statusColour(const QString& status, QColor* colour)
{
    if (status == QLatin1String("ACTIVO"))
        *colour = QColor(0, 0, 0);
    else if (status == QLatin1String("INACTIVO"))
        *colour = QColor(128, 128, 128);
    else if (status == QLatin1String("SUSPENDIDO"))
        *colour = QColor(192, 64, 0);
    else
        return false;
    return true;
}

const QStringList& AgencyRow::fieldNames()
{
    static const QStringList names = {"codven", "nomven", "dirven", "telven", "staven", "comtpl", "comter", "comzod",
                                      "comtrz", "cuptpl", "cupter", "cupzod", "cuptrz", "pretpl", "pretpx", "preter",
                                      "preapx", "prezod", "pretrz", "bcoven", "bctven", "pagven", "limcre"};
    return names;
}

QString AgencyRow::text(int which) const
{
    switch (which) {
    case Code: case Name: case Address: case Phone: case Bank: case Account:
        return field[size_t(which)].isNull() ? QString() : field[size_t(which)].toString();
    case Status: return statusText(field[fStaven]);
    case ComTpl: case ComTer: case ComZod: case ComTrz: return singleText(field[size_t(which)]);
    case CupTpl: case CupTer: case CupZod: case CupTrz: return quotaText(field[size_t(which)]);
    case PreTpl: case PreTpx: case PreTer: case PreApx: case PreZod: case PreTrz: return integerText(field[size_t(which)]);
    case PayMode: return payModeText(field[fPagven]);
    case GroupText: return groupText;
    case Credit: return integerText(field[fLimcre]);
    default: return QString();
    }
}

// ---------------------------------------------------------------- ctaven

ctaven::ctaven(QWidget* parent) : core::ListWindow(QStringLiteral("Agencias"), parent)
{
    setObjectName(QStringLiteral("ctaven"));
    rows_.resize(1);
    nodes_.resize(1, nullptr);
    buildLayout();
}

ctaven::~ctaven() = default;

void ctaven::Form_Load()
{
    move(px(300), px(500));
    cargar_ven();
    rightsAtLoad_ = core::groupAccountKind == 1;
    if (!rightsAtLoad_) {
        b_incluir->setEnabled(false);
        b_eliminar->setEnabled(false);
    }
    setPopupItemEnabled(QStringLiteral("ven_incluir"), rightsAtLoad_);
    setPopupItemEnabled(QStringLiteral("ven_eliminar"), rightsAtLoad_);
}

void ctaven::buildLayout()
{
    tlista = new QTreeWidget(this);
    tlista->setObjectName(QStringLiteral("tlista"));
    tlista->setHeaderHidden(true);
    tlista->setColumnCount(1);
    tlista->setUniformRowHeights(true);
    tlista->setExpandsOnDoubleClick(false);
    tlista->setSelectionMode(QAbstractItemView::SingleSelection);
    tlista->setFont(core::scalableFont(QStringLiteral("MS Sans Serif"), 8.25));
    tlista->setFixedSize(px(4800), px(6100));

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setMinimumSize(px(6200), px(6190));  // wider where a font needs it: no caption is cut
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(px(200));
    grid->setVerticalSpacing(0);
    // (label name, caption, box name, grid row, first column, columns spanned)
    struct Cell {
        const char* label;
        const char* caption;
        QLineEdit** box;
        const char* boxName;
        int row, col, span;
    };
    const Cell cells[] = {
        {"Label1", "Dirección:", &tx_dire, "tx_dire", 0, 0, 4},
        {"Label27", "Teléfono:", &tx_tele, "tx_tele", 1, 0, 2},
        {"Label3", "Status:", &tx_stat, "tx_stat", 1, 2, 2},
        {"Label12", "Plexa:", &tx_plxx, "tx_plxx", 2, 0, 2},
        {"Label15", "Forma de Pago Aproximación:", &tx_pago, "tx_pago", 2, 2, 2},
        {"Label5", "Com. Triple:", &tx_comt, "tx_comt", 3, 0, 1},
        {"Label6", "Com. Terminal:", &tx_comr, "tx_comr", 3, 1, 1},
        {"Label20", "Com. Tpl Zod:", &tx_comz, "tx_comz", 3, 2, 1},
        {"Label23", "Com. Ter Zod:", &tx_comy, "tx_comy", 3, 3, 1},
        {"Label7", "Cupo Triple:", &tx_cupt, "tx_cupt", 4, 0, 1},
        {"Label21", "Cupo Terminal:", &tx_cupr, "tx_cupr", 4, 1, 1},
        {"Label8", "Cupo Tpl Zod:", &tx_cupz, "tx_cupz", 4, 2, 1},
        {"Label22", "Cupo Ter Zod:", &tx_cupy, "tx_cupy", 4, 3, 1},
        {"Label9", "Premio Triple:", &tx_pret, "tx_pret", 5, 0, 1},
        {"Label16", "2do. Triple:", &tx_prtx, "tx_prtx", 5, 1, 1},
        {"Label18", "Premio Terminal:", &tx_prer, "tx_prer", 5, 2, 1},
        {"Label17", "2do. Terminal:", &tx_prrx, "tx_prrx", 5, 3, 1},
        {"Label11", "Premio Tpl Zod:", &tx_prtz, "tx_prtz", 6, 0, 1},
        {"Label26", "Premio Ter Zod:", &tx_prrz, "tx_prrz", 6, 1, 1},
        {"Label2", "Modo de Venta:", &tx_tcre, "tx_tcre", 7, 0, 2},
        {"Label10", "Límite de Crédito:", &tx_lcre, "tx_lcre", 7, 2, 2},
        {"Label13", "Banco:", &tx_bcox, "tx_bcox", 8, 0, 2},
        {"Label14", "Cuenta:", &tx_ctax, "tx_ctax", 8, 2, 2},
    };
    for (const Cell& c : cells) {
        QLabel* label = core::makeLabel(QString::fromUtf8(c.label), QString::fromUtf8(c.caption), frame);
        QLineEdit* box = core::makeBox(QString::fromUtf8(c.boxName), frame, true);
        box->setFocusPolicy(Qt::NoFocus);
        *c.box = box;
        grid->addWidget(label, c.row * 2, c.col, 1, c.span);
        grid->addWidget(box, c.row * 2 + 1, c.col, 1, c.span);
    }
    for (int col = 0; col < 4; ++col) grid->setColumnMinimumWidth(col, px(1300));

    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this);
    b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this);
    b_plexa = core::makeButton(QStringLiteral("b_plexa"), QStringLiteral("Plexa"), this);
    b_agencia = core::makeButton(QStringLiteral("b_agencia"), QStringLiteral("Agencia"), this);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this);
    QLabel* buscar = core::makeLabel(QStringLiteral("Label4"), QStringLiteral("Buscar:"), this);
    tx_busc = core::makeBox(QStringLiteral("tx_busc"), this);
    tx_busc->setFixedWidth(px(1000));

    auto* top = new QHBoxLayout;
    top->addWidget(tlista);
    top->addWidget(frame);
    auto* bottom = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{b_incluir, b_modificar, b_eliminar, b_plexa, b_agencia}) bottom->addWidget(w);
    bottom->addStretch();
    bottom->addWidget(buscar);
    bottom->addWidget(tx_busc);
    bottom->addSpacing(px(500));
    bottom->addWidget(b_salir);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(bottom);

    setTabOrder(tlista, b_incluir);
    setTabOrder(b_incluir, b_modificar);
    setTabOrder(b_modificar, b_eliminar);
    setTabOrder(b_eliminar, b_plexa);
    setTabOrder(b_plexa, b_agencia);
    setTabOrder(b_agencia, tx_busc);
    setTabOrder(tx_busc, b_salir);

    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_modificar, b_eliminar});
    setPopupMenu(tlista, QStringLiteral("menuven"));
    keepRowSelected(tlista);
    growWithWindow(tlista);

    connect(b_incluir, &QPushButton::clicked, this, &ctaven::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &ctaven::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &ctaven::b_eliminar_Click);
    connect(b_plexa, &QPushButton::clicked, this, &ctaven::b_plexa_Click);
    connect(b_agencia, &QPushButton::clicked, this, &ctaven::b_agencia_Click);
    connect(b_salir, &QPushButton::clicked, this, &ctaven::b_salir_Click);

    connect(tlista, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { nodeEvent(item); });
    connect(tlista, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { nodeEvent(item); });
    connect(tlista, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { nodeEvent(item); });
    // Keyboard moves select a node as a click does, so the boxes always show the selected node.
    connect(tlista, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!selectingFromCode()) nodeEvent(item);
    });
    connect(tlista, &QTreeWidget::itemDoubleClicked, this, [this] { b_modificar_Click(); });

    typeAhead_ = new core::TypeAhead(
        tlista, tx_busc,
        {[this] { return rowCount_; }, [this](int i) { return rows_[size_t(i)].text(AgencyRow::Code); },
         [this] { return selectedRow_; },
         [this](int i) {
             selectedRow_ = i;
             selectNode(i);
             mostrar_ven();
         }});
}

bool ctaven::rightsGranted() const { return rightsAtLoad_ && core::groupAccountKind == 1; }

void ctaven::focusTree() { tlista->setFocus(); }

void ctaven::selectNode(int row)
{
    selectItem(tlista, row >= 1 && row < int(nodes_.size()) ? nodes_[size_t(row)] : nullptr);
}

const AgencyRow* ctaven::selectedAgency() const
{
    if (selectedRow_ < 1 || selectedRow_ > rowCount_) return nullptr;
    return &rows_[size_t(selectedRow_)];
}

QString ctaven::selectedNodeText() const
{
    QTreeWidgetItem* item = tlista->currentItem();
    return item ? item->text(0) : QString();
}

AgencyRow ctaven::makeRow(core::Call& c, const std::array<int, AgencyRow::FieldCount>& columns) const
{
    AgencyRow r;
    const db::Recordset& rs = c.rows();
    for (size_t i = 0; i < columns.size(); ++i) r.field[i] = rs.field(columns[i]);
    r.groupText = core::groupCode + QStringLiteral(" - ") + core::groupName;
    return r;
}

std::array<int, AgencyRow::FieldCount> ctaven::columnsOf(core::Call& c)
{
    std::array<int, AgencyRow::FieldCount> columns{};
    for (int i = 0; i < AgencyRow::FieldCount; ++i) columns[size_t(i)] = c.rows().columnIndex(AgencyRow::fieldNames()[i]);
    return columns;
}

void ctaven::cargar_ven()
{
    core::WaitCursor busy;  // from the first call to the last node
    {
        core::Call kind(QStringLiteral("gettpl"));
        kind.out(QStringLiteral("p1"), DataType::Integer).in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode);
        if (!kind.run()) {
            core::groupAccountKind = 0;
        } else {
            const QVariant v = kind.output(QStringLiteral("p1"));
            if (!v.isNull()) core::groupAccountKind = qint16(v.toInt());
        }
    }
    if (disableActionsIfLost()) return;
    core::Call list(QStringLiteral("dspvev"));
    list.in(QStringLiteral("p1"), DataType::Char, 3, kThreeBlanks).in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(list)) return;

    auto loadingScope = loading_.hold();
    rowCount_ = 0;
    selectedRow_ = 0;
    rows_.assign(1, AgencyRow());
    nodes_.assign(1, nullptr);
    tlista->setUpdatesEnabled(false);
    selectItem(tlista, nullptr);
    tlista->clear();

    const QString groupKey = core::groupCode.left(3);
    const QString groupText = core::groupCode + QStringLiteral(" - ") + core::groupName;
    const auto columns = columnsOf(list);
    rows_.reserve(list.rows().rowCount() + 1);
    nodes_.reserve(list.rows().rowCount() + 1);
    QTreeWidgetItem* root = nullptr;
    QList<QTreeWidgetItem*> children;
    QList<QTreeWidgetItem*> orphans;
    const db::Recordset& rs = list.rows();
    while (list.next()) {
        AgencyRow& row = rows_.emplace_back();
        for (size_t f = 0; f < columns.size(); ++f) row.field[f] = rs.field(columns[f]);
        row.groupText = groupText;
        const int i = int(rows_.size()) - 1;
        const QString code = row.text(AgencyRow::Code);
        auto* node = new QTreeWidgetItem;
        node->setText(0, code + QStringLiteral(" - ") + row.text(AgencyRow::Name).trimmed());
        core::setRowIndex(node, i);
        QColor colour;
        if (statusColour(statusText(row.field[AgencyRow::fStaven]), &colour)) node->setForeground(0, colour);
        if (code.left(3) == groupKey && !root)
            root = node;
        else if (root)
            children << node;
        else
            orphans << node;  // the server sent an agency before the group's record
        nodes_.push_back(node);
    }
    rowCount_ = int(rows_.size()) - 1;
    if (!orphans.isEmpty()) tlista->addTopLevelItems(orphans);
    if (root) {
        tlista->insertTopLevelItem(0, root);
        root->addChildren(children);
        root->setExpanded(true);
    } else if (!children.isEmpty()) {
        tlista->addTopLevelItems(children);
    }
    tlista->setUpdatesEnabled(true);

    selectedRow_ = rowCount_ > 0 ? 1 : 0;
    selectNode(selectedRow_);
    mostrar_ven();
}

void ctaven::refrescar_ven()
{
    core::WaitCursor busy;
    core::Call one(QStringLiteral("dspvev"));
    one.in(QStringLiteral("p1"), DataType::Char, 3, selectedNodeText().left(3))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(one)) return;
    if (one.next() && selectedRow_ >= 1 && selectedRow_ <= rowCount_) rows_[size_t(selectedRow_)] = makeRow(one, columnsOf(one));
    mostrar_ven();
}

void ctaven::mostrar_ven()
{
    if (selectedRow_ < 1 || selectedRow_ > rowCount_) return;
    const AgencyRow& row = rows_[size_t(selectedRow_)];
    QTreeWidgetItem* node = nodes_[size_t(selectedRow_)];
    const QString code = row.text(AgencyRow::Code);
    node->setText(0, code + QStringLiteral(" - ") + row.text(AgencyRow::Name).trimmed());

    const std::pair<QLineEdit*, AgencyRow::Text> boxes[] = {
        {tx_dire, AgencyRow::Address}, {tx_tele, AgencyRow::Phone},   {tx_stat, AgencyRow::Status},
        {tx_comt, AgencyRow::ComTpl},  {tx_comr, AgencyRow::ComTer},  {tx_comz, AgencyRow::ComZod},
        {tx_comy, AgencyRow::ComTrz},  {tx_cupt, AgencyRow::CupTpl},  {tx_cupr, AgencyRow::CupTer},
        {tx_cupz, AgencyRow::CupZod},  {tx_cupy, AgencyRow::CupTrz},  {tx_pret, AgencyRow::PreTpl},
        {tx_prtx, AgencyRow::PreTpx},  {tx_prer, AgencyRow::PreTer},  {tx_prrx, AgencyRow::PreApx},
        {tx_prtz, AgencyRow::PreZod},  {tx_prrz, AgencyRow::PreTrz},  {tx_bcox, AgencyRow::Bank},
        {tx_ctax, AgencyRow::Account}, {tx_pago, AgencyRow::PayMode}, {tx_plxx, AgencyRow::GroupText},
    };
    for (const auto& [box, which] : boxes) box->setText(row.text(which));

    bool ok = false;
    const qint64 credit = row.text(AgencyRow::Credit).toLongLong(&ok);
    if (!ok) {
        // No credit limit came back: the sale mode is unknown.
        tx_tcre->clear();
        tx_lcre->clear();
    } else if (credit >= 0) {
        tx_tcre->setText(QStringLiteral("POSTPAGO"));
        // Grouped mode writes a fraction after "," (its "." groups thousands).
        QString limit;
        if (core::SYSTEM_MOD != 0)
            limit = core::groupedMode() ? core::mostrar_monto_miles(credit) : core::decimalText(double(credit) / core::SYSTEM_MOD);
        tx_lcre->setText(limit);
        core::setBoxColour(tx_lcre, core::kOpenColour);
    } else {
        tx_tcre->setText(QStringLiteral("PREPAGO"));
        tx_lcre->clear();
        core::setBoxColour(tx_lcre, core::kLockedColour);
    }

    QColor colour;
    if (statusColour(tx_stat->text(), &colour)) {
        node->setForeground(0, colour);
        core::setTextColour(tx_stat, colour);
    }

    b_plexa->setEnabled(false);
    setPopupItemEnabled(QStringLiteral("ven_plexa"), false);
    if (code == core::groupCode) {
        b_plexa->setEnabled(true);
        setPopupItemEnabled(QStringLiteral("ven_plexa"), true);
        tx_plxx->setText(node->text(0));
    }
}

void ctaven::nodeEvent(QTreeWidgetItem* item)
{
    if (loading_ || !item) return;
    if (tlista->currentItem() != item) selectItem(tlista, item);
    selectedRow_ = core::rowOf(item);
    mostrar_ven();
    typeAhead_->clearBox();
}

// ---------------------------------------------------------------- operations

void ctaven::b_incluir_Click()
{
    if (!rightsGranted()) return;
    core::formMode = 1;
    core::runChild<ctaven_e>(this);
    cargar_ven();
    focusTree();
}

void ctaven::b_modificar_Click()
{
    if (core::noticeIfEmpty(rowCount_, core::notice::noRowsToModify)) {
        focusTree();
        return;
    }
    if (!selectedAgency()) return;
    core::formMode = 2;
    core::runChild<ctaven_e>(this);
    refrescar_ven();
    focusTree();
}

void ctaven::b_eliminar_Click()
{
    if (!rightsGranted()) return;
    if (core::noticeIfEmpty(rowCount_, core::notice::noRowsToDelete)) {
        focusTree();
        return;
    }
    const AgencyRow* row = selectedAgency();
    if (!row) return;
    const QString code = row->text(AgencyRow::Code);
    const auto outcome = core::deleteFlow(
        [&code] {
            core::Call del(QStringLiteral("actven"));
            del.ret(QStringLiteral("p0"))
                .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
                .in(QStringLiteral("p2"), DataType::Char, 3, code);
            del.run();
            return del.returnValue();
        },
        [this] { cargar_ven(); });
    if (outcome != core::DeleteOutcome::Lost) focusTree();
}

void ctaven::b_plexa_Click()
{
    if (!core::noticeIfEmpty(rowCount_, core::notice::noRowsToUpdate)) core::invokeMenuHandler(QStringLiteral("ctaplx"));
    focusTree();
}

void ctaven::b_agencia_Click()
{
    if (!core::noticeIfEmpty(rowCount_, core::notice::noRowsToUpdate) && selectedAgency())
        core::invokeMenuHandler(QStringLiteral("ctaage"));
    focusTree();
}

void ctaven::copiar_ven()
{
    if (core::noticeIfEmpty(rowCount_, core::notice::noRowsToCopy)) {
        focusTree();
        return;
    }
    if (!selectedAgency()) return;
    bool copied = false;
    core::runChildThenRead<copven>(this, [&copied](const copven& copy) { copied = copy.copyDone; });
    if (copied) cargar_ven();
    focusTree();
}

void ctaven::buscar_ven()
{
    core::runChild<busven>(this);
    focusTree();
}

void ctaven::imprimir_ven()
{
    core::WaitCursor busy;
    const QString dashes(90, QLatin1Char('-'));
    core::limpiar_cab();
    core::reportHeader[core::reportLine] = QStringLiteral("REPORTE AGENCIAS");
    core::linea_cab();
    core::reportHeader[core::reportLine] = dashes;
    core::linea_cab();
    core::reportHeader[core::reportLine] = QStringLiteral("COD  NOMBRE                          TELEFONO");
    core::linea_cab();
    core::reportHeader[core::reportLine] = dashes;

    // Every loaded row is listed, the group's own row first. Each column is filled (and a
    // name cut) to its width here, whatever padding the server sent.
    core::limpiar_det();
    for (int i = 1; i <= rowCount_; ++i) {
        const AgencyRow& row = rows_[size_t(i)];
        core::reportBody[core::reportLine] = row.text(AgencyRow::Code).left(3).leftJustified(3) + QStringLiteral("  ")
            + row.text(AgencyRow::Name).left(30).leftJustified(30) + QStringLiteral("  ")
            + row.text(AgencyRow::Phone).left(53);
        core::linea_det();
    }
    core::limpiar_tot();

    if (rowCount_ > 0) {
        core::imprimir_reporte();
    } else {
        ui::setWaitCursor(false);
        ui::message(core::notice::noData, ui::Icon::Information);
    }
    focusTree();
}

void ctaven::b_salir_Click() { closeWindow(); }

} // namespace agencies
