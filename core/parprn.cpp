#include "core/parprn.h"

#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/windows.h"
#include "platform/printing.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace core {

namespace {

const QString kApp = QStringLiteral("vbplx");
const QString kSection = QStringLiteral("parsys");

const MenuRegistrar regParprn(QStringLiteral("par_prn"), [] { showParprn(); });

QComboBox* makeCombo(const QString& name, int widthTwips, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    makePickList(box);
    noTypedCharacters(box);
    box->setFixedWidth(px(widthTwips));
    return box;
}
} // namespace

parprn::parprn(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("parprn"));
    setWindowTitle(QStringLiteral("Parámetros Impresoras"));
    applyWindowLook(this);

    Frame1 = makeFrame(QStringLiteral("Frame1"), QStringLiteral("Datos"), this);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Impresora:"), Frame1);
    Label7 = makeLabel(QStringLiteral("Label7"), QStringLiteral("Modo Impresión:"), Frame1);
    for (QLabel* l : {Label1, Label7}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFixedWidth(px(1500));
    }
    tx_impr = makeCombo(QStringLiteral("tx_impr"), 3000, Frame1);
    tx_modp = makeCombo(QStringLiteral("tx_modp"), 1500, Frame1);
    // Leaving a box: the first item equal to its trimmed text is chosen, else it is emptied.
    for (QComboBox* box : {tx_impr, tx_modp}) {
        useDataFont(box);
        matchOnLeave(box, MatchPolicy::ExactOrEmpty);
    }
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(tx_impr, 0, 1, Qt::AlignLeft);
    grid->addWidget(Label7, 1, 0);
    grid->addWidget(tx_modp, 1, 1, Qt::AlignLeft);

    const DialogButtons buttons = layoutFrameWithButtons(this, Frame1);
    b_aceptar = buttons.accept;
    b_cancelar = buttons.cancel;

    setTabOrder(tx_impr, tx_modp);
    setTabOrder(tx_modp, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);

    connect(b_aceptar, &QPushButton::clicked, this, &parprn::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &parprn::b_cancelar_Click);
}

bool parprn::Form_Load()
{
    move(px(2400), px(2000));
    printers_ = printing::printerNames().value_or(QStringList());
    tx_impr->addItems(printers_);
    if (printers_.isEmpty()) {
        printerIndex = -1;
        ui::message(QStringLiteral("No hay impresoras disponibles.          "), ui::Icon::Warning);
        return false;
    }
    if (printerIndex < 0 || printerIndex >= printers_.size()) printerIndex = 0;  // in memory only
    tx_impr->setCurrentIndex(printerIndex);
    tx_modp->addItems({QStringLiteral("NORMAL"), QStringLiteral("CONTINUO")});
    const int mode = tx_modp->findText(printMode, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (mode >= 0) tx_modp->setCurrentIndex(mode);
    tx_modp->setEditText(printMode);
    return true;
}

void parprn::b_aceptar_Click()
{
    // The printers installed now; device names can repeat: the first one with the box's
    // name is the one chosen.
    const QStringList installed = printing::printerNames().value_or(QStringList());
    const int found = int(installed.indexOf(matchedText(tx_impr).trimmed()));
    if (found >= 0) printerIndex = found;
    printMode = matchedText(tx_modp).trimmed();
    settings::set(kApp, kSection, QStringLiteral("rep_nprn"), QString::number(printerIndex));
    settings::set(kApp, kSection, QStringLiteral("rep_modp"), printMode);
    accept();
}

void parprn::b_cancelar_Click() { reject(); }

void showParprn() { runChild<parprn>(MainWindow::instance()); }

} // namespace core
