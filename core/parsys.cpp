#include "core/parsys.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/notices.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace core {

namespace {

const MenuRegistrar regParsys(QStringLiteral("par_sys"), [] { showParsys(); });
} // namespace

parsys::parsys(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("parsys"));
    setWindowTitle(QStringLiteral("Parámetros Generales"));
    applyWindowLook(this);

    Frame1 = makeFrame(QStringLiteral("Frame1"), QStringLiteral("Datos"), this);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Nombre Plexa:"), Frame1);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tx_vend = makeBox(QStringLiteral("tx_vend"), Frame1);
    tx_vend->setFixedWidth(px(3000));
    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("Factor Proporción:"), Frame1);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tx_facx = makeBox(QStringLiteral("tx_facx"), Frame1);
    tx_facx->setFixedWidth(px(750));
    tx_facx->setMaxLength(3);  // the box's own texts are at most "d.d"
    for (QLineEdit* box : {tx_vend, tx_facx}) useDataFont(box);

    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(tx_vend, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(tx_facx, 1, 1, Qt::AlignLeft);
    Label1->setFixedWidth(px(1800));
    Label2->setFixedWidth(px(1800));

    const DialogButtons buttons = layoutFrameWithButtons(this, Frame1);
    b_aceptar = buttons.accept;
    b_cancelar = buttons.cancel;

    setTabOrder(tx_vend, tx_facx);
    setTabOrder(tx_facx, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);

    selectAllOnFocus(tx_vend);
    upperAsTyped(tx_vend);
    upperOnLeave(tx_vend);
    limitTyping(tx_vend, 30);
    installFactorBox(tx_facx);

    connect(b_aceptar, &QPushButton::clicked, this, &parsys::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &parsys::b_cancelar_Click);
}

QString parsys::factorShown(const QString& factor)
{
    bool ok = false;
    const int n = factor.trimmed().toInt(&ok);
    if (!ok || n <= 0) return QString();
    const QString digits = QString::number(n);
    if (n <= 10) return digits.left(1) + QStringLiteral(".0");
    return digits.left(1) + u'.' + digits.mid(1, 1);
}

QString parsys::factorStored(const QString& box)
{
    QString text = box.trimmed();
    if (text.isEmpty()) return QStringLiteral("0");
    text.remove(u'.');
    if (text.size() == 1) text += u'0';
    return text;
}

void parsys::Form_Load()
{
    move(px(2400), px(1700));
    tx_vend->setText(groupName);
    tx_facx->setText(factorShown(FACTOR_VEN));
}

void parsys::b_aceptar_Click()
{
    // Only a factor the box could hold is kept, whatever reached the box.
    if (!factorTextValid(tx_facx->text().trimmed())) {
        ui::message(notice::invalidFactor, ui::Icon::Warning);
        tx_facx->setFocus();
        return;
    }
    const QString name = tx_vend->text().trimmed();
    const QString factor = factorStored(tx_facx->text());
    // Both values are one save: the name and the factor are kept together or not at all,
    // and the log-in values change only once the server has both.
    const bool saved = runInTransaction([&] {
        Call c(QStringLiteral("actprv"));
        c.in(QStringLiteral("x1"), db::DataType::Char, 10, QStringLiteral("NOMBRE_VEN"))
            .in(QStringLiteral("x2"), db::DataType::Char, 35, name)
            .in(QStringLiteral("x3"), db::DataType::Char, 3, groupCode);
        if (!c.run()) return false;
        c.set(QStringLiteral("x1"), QStringLiteral("FACTOR_CUP")).set(QStringLiteral("x2"), factor);
        return c.run();
    });
    if (saved) {
        groupName = name;
        FACTOR_VEN = factor;
    }
    accept();
}

void parsys::b_cancelar_Click() { reject(); }

void showParsys() { runChild<parsys>(MainWindow::instance()); }

} // namespace core
