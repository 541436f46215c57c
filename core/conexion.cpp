#include "core/conexion.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/login.h"
#include "core/login_menus.h"
#include "core/startup.h"
#include "core/mainwindow.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/windows.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace core {

namespace {
const QString kInvalidData = QStringLiteral("Datos de conexión no son válidos.          ");
} // namespace

conexion::conexion(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("conexion"));
    setWindowTitle(QStringLiteral("Plexa - Conexión"));
    applyWindowLook(this);

    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("Usuario:"), this);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Clave:"), this);
    Label4 = makeLabel(QStringLiteral("Label4"), QStringLiteral("Datos:"), this);

    tx_user = makeBox(QStringLiteral("tx_user"), this);
    tx_clav = makeBox(QStringLiteral("tx_clav"), this);
    tx_clav->setEchoMode(QLineEdit::Password);
    tx_clav->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    tx_dtbs = new QComboBox(this);
    tx_dtbs->setObjectName(QStringLiteral("tx_dtbs"));
    makePickList(tx_dtbs);
    tx_dtbs->lineEdit()->setObjectName(QStringLiteral("tx_dtbs_edit"));
    for (QWidget* w : {static_cast<QWidget*>(tx_user), static_cast<QWidget*>(tx_clav), static_cast<QWidget*>(tx_dtbs)})
        w->setMinimumWidth(167);

    b_conectar = makeButton(QStringLiteral("b_conectar"), QStringLiteral("Conectar"), this, AutoDefault::AsQtSets,
                            ButtonSize::AtLeastWindow);
    b_cancelar = makeButton(QStringLiteral("b_cancelar"), QStringLiteral("Salir"), this, AutoDefault::AsQtSets,
                            ButtonSize::AtLeastWindow);
    b_actua = makeButton(QStringLiteral("b_actua"), QStringLiteral("Actualizar"), this, AutoDefault::AsQtSets,
                         ButtonSize::AtLeastWindow);
    b_conectar->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(13, 20, 13, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(14);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(tx_user, 0, 1);
    grid->addWidget(b_conectar, 0, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(tx_clav, 1, 1);
    grid->addWidget(b_cancelar, 1, 2);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(tx_dtbs, 2, 1);
    grid->addWidget(b_actua, 2, 2);
    grid->setColumnMinimumWidth(2, 90);

    setTabOrder(tx_user, tx_clav);
    setTabOrder(tx_clav, tx_dtbs);
    setTabOrder(tx_dtbs, b_conectar);
    setTabOrder(b_conectar, b_cancelar);
    setTabOrder(b_cancelar, b_actua);

    // Every box is turned to capitals and loses its blanks when left; the data code box
    // refuses the typed characters below "0" but "$".
    for (QLineEdit* box : {tx_user, tx_clav}) limitTyping(box, 10);
    for (QWidget* box : {static_cast<QWidget*>(tx_user), static_cast<QWidget*>(tx_clav), static_cast<QWidget*>(tx_dtbs)}) {
        selectAllOnFocus(box);
        upperAsTyped(box);
        upperOnLeave(box);
        dropBlanksOnLeave(box);
    }
    refuseTyped(tx_dtbs, [](QChar c) { return c.unicode() >= 32 && c.unicode() < 48 && c != u'$'; });

    connect(b_conectar, &QPushButton::clicked, this, [this] { b_conectar_Click(); });
    connect(b_cancelar, &QPushButton::clicked, this, [this] { b_cancelar_Click(); });
    // While the log-in waits for the server, its close and "Salir" end the program at once.
    ui::endsProgram(this);
    ui::endsProgram(b_cancelar);
    connect(b_actua, &QPushButton::clicked, this, [this] { b_actua_Click(); });

    Form_Load();
}

void conexion::Form_Load()
{
    move(px(3300), px(2200));
    setWindowTitle(QStringLiteral("Plexa v") + versionNumber + versionBuild + QStringLiteral(" - Conexión"));
    tx_user->setText(loginUser.trimmed());
    tx_clav->clear();
    tx_dtbs->clear();
    for (const QString& code : {cox_dtb1, cox_dtb2, cox_dtb3})
        if (!code.trimmed().isEmpty()) tx_dtbs->addItem(code.trimmed());
    tx_dtbs->setEditText(cox_dtbs.trimmed());
}

void conexion::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Form_Activate();
}

void conexion::Form_Activate()
{
    if (!tx_user->text().isEmpty()) tx_clav->setFocus(Qt::OtherFocusReason);
}

void conexion::b_cancelar_Click() { unload(false); }

void conexion::reject() { unload(false); }

void conexion::b_actua_Click()
{
    invokeMenuHandler(QStringLiteral("b_actua"));
    Form_Activate();  // the dialog is active again after the update window
}

void conexion::unload(bool loggedIn)
{
    if (unloaded_) return;
    unloaded_ = true;
    Form_Unload();
    if (loggedIn)
        QDialog::accept();
    else
        QDialog::reject();
}

void conexion::Form_Unload()
{
    ui::setWaitCursor(false);
    if (groupCode == QLatin1String("***")) ui::endProgram(0);
}

void conexion::b_conectar_Click()
{
    // Inside the wait of a request under way the log-in would close the connection from under
    // it: it does not begin, and the user stays logged in as before.
    if (connectionHeld()) return;
    // Start: nobody is logged in from here on, and no work window stays open.
    groupCode = QStringLiteral("***");
    forgetUser();
    MainWindow::closeWorkWindows(this);

    // Field check: the focus ends in the last empty box.
    const QString user = tx_user->text().trimmed();
    const QString password = tx_clav->text().trimmed();
    const QString code = tx_dtbs->currentText().trimmed();
    if (user.isEmpty() || password.isEmpty() || code.isEmpty()) {
        ui::message(kInvalidData, ui::Icon::Warning);
        if (user.isEmpty()) tx_user->setFocus(Qt::OtherFocusReason);
        if (password.isEmpty()) tx_clav->setFocus(Qt::OtherFocusReason);
        if (code.isEmpty()) tx_dtbs->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A data code longer than the installation check takes would be cut by the server.
    if (code.size() > 15) {
        ui::message(kInvalidData, ui::Icon::Warning);
        tx_dtbs->setFocus(Qt::OtherFocusReason);
        return;
    }

    // Bootstrap values.
    ui::setWaitCursor(true);
    dbUser = QStringLiteral("xuser");
    dbPassword = settings::deployment(deploy::bootstrapPassword);
    dataCode = code;
    workstationId = nuevo_id();
    cerrar_cox();  // no request is under way: looked at first
    lastError.clear();

    if (!openLoginConnection()) {
        connectionFailureEnd();
        return;
    }

    // Installation check: only an explicit 0 lets the log-in go on.
    const InstallationAnswer installation = checkInstallation();
    if (!installation.executed) {
        connectionFailureEnd();
        return;
    }
    bool known = false;
    const int installCode = installation.code.isNull() ? -1 : installation.code.toInt(&known);
    if (!known || installCode != 0) {
        cerrar_cox();
        lastError.clear();
        hide();
        ui::setWaitCursor(false);
        if (known && installCode == 1) {
            ui::message(kInvalidData, ui::Icon::Warning);
            ui::restartProgram();
            return;
        }
        QString text;
        if (known && installCode == 2)
            text = banner({QStringLiteral("*** PROGRAMA NO ES VALIDO ***"), QStringLiteral("***  ACTUALIZAR PROGRAMA  ***")}, 12);
        else if (known && installCode == 3)
            text = banner({QStringLiteral("*** CONEXION NO ES VALIDA ***")}, 12);
        else
            text = banner({QStringLiteral("*** SERVICIO NO ESTA DISPONIBLE ***")}, 8);
        ui::message(text, ui::Icon::Warning);
        ui::endProgram(0);
        return;
    }

    // Version check: a newer version expected by the server makes the launcher update.
    const QString expected = installation.appNumver.toString();
    if (!installation.appNumver.isNull() && !expected.isEmpty() && versionNewer(expected, applicationName))
        writeLauncherVersion(QStringLiteral("0.0.0.0"));

    switchToInstallation(installation);
    prepareCommands();

    // User check.
    const UserAnswer answer = checkUser(user, password);
    if (!answer.executed) {
        connectionFailureEnd();
        return;
    }
    bool knownUser = false;
    const qlonglong userCode = answer.code.isNull() ? -1 : answer.code.toLongLong(&knownUser);

    if (knownUser && userCode >= 0 && userCode <= 2) {
        saveLoginSettings(tx_user->text());
        if (!loadSymbols()) {
            connectionFailureEnd();
            return;
        }
    }

    if (knownUser && userCode == 0) {
        menus_plx();
        menus_ven();
        applyLoginValues(answer.names, answer.values);
        ui::setWaitCursor(false);
        // An accepted user must come with the group's code; without one nobody can work.
        if (groupCode.trimmed().isEmpty() || groupCode == QLatin1String("***")) {
            groupCode = QStringLiteral("***");
            hide();
            ui::message(banner({QStringLiteral("*** SERVICIO NO ESTA DISPONIBLE ***")}, 5), ui::Icon::Warning);
            ui::endProgram(0);
            return;
        }
        // Held for the reconnections, which prove the user to the server again.
        rememberUser(user, password);
        unload(true);
        connectionLost = 0;
        ui::setWaitCursor(false);
        rebuildCaption();
        return;
    }

    if (knownUser && userCode >= 1 && userCode <= 4) {
        static const char* const refusals[] = {"Plexa suspendido.", "Plexa inactivo.", "Clave incorrecta.",
                                               "Usuario no es válido."};
        ui::setWaitCursor(false);
        groupCode = QStringLiteral("***");
        ui::message(QString::fromUtf8(refusals[userCode - 1]) + QString(10, QLatin1Char(' ')), ui::Icon::Warning);
        tx_user->setFocus(Qt::OtherFocusReason);
        tx_clav->setFocus(Qt::OtherFocusReason);
        connectionLost = 0;
        ui::setWaitCursor(false);
        rebuildCaption();
        return;
    }

    hide();
    ui::setWaitCursor(false);
    QString text;
    if (knownUser && userCode == 7)
        text = banner({QStringLiteral("*** CONEXION NO ES VALIDA ***")}, 12);
    else if (knownUser && userCode == 8)
        text = banner({QStringLiteral("*** SERVICIO SUSPENDIDO ***")}, 12);
    else if (knownUser && userCode == 9)
        text = banner({QStringLiteral("*** PROGRAMA NO ES VALIDO ***"), QStringLiteral("***  ACTUALIZAR PROGRAMA  ***")}, 12);
    else
        text = banner({QStringLiteral("*** SERVICIO NO ESTA DISPONIBLE ***")}, 5);
    ui::message(text, ui::Icon::Warning);
    ui::endProgram(0);
}

void showLoginDialog(QWidget* parent)
{
    conexion dialog(parent);
    ui::execDialog(&dialog);
}

} // namespace core
