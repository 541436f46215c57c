#include "core/update.h"

#include "core/globals.h"
#include "core/icon.h"
#include "core/look.h"
#include "core/windows.h"
#include "platform/download.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/ui/ui.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace core {

namespace {

const QString kErrorTitle = QStringLiteral("Actualización Orvanta");

const MenuRegistrar regActua(QStringLiteral("b_actua"), [] { b_actua_Click(); });
} // namespace

void b_actua_Click()
{
    const ui::Answer a = ui::message(QStringLiteral("¿Desea actualizar el programa?") + QString(15, QLatin1Char(' ')),
                                     ui::Icon::Question, ui::Buttons::OkCancel, productName);
    if (a != ui::Answer::Ok) return;
    // Tells the launcher to bring the program up to date, whatever the download's outcome.
    settings::set(QStringLiteral("tronvex"), productName, QStringLiteral("version"), QStringLiteral("0.0.0.0"));
    QPointer<UpdateWindow> w = instance<UpdateWindow>();
    ui::execDialog(w.data());
    if (w) delete w.data();
}

QString downloadPercent(qint64 received, qint64 expected)
{
    if (expected <= 0 || received <= 0) return QStringLiteral("0");
    const double p = std::nearbyint(double(received) * 100.0 / double(expected));  // half to even
    return QString::number(std::clamp(qint64(p), qint64(0), qint64(100)));
}

UpdateWindow::UpdateWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("update"));
    setWindowTitle(QStringLiteral("Actualización"));
    applyWindowLook(this);
    setFixedSize(px(4755), px(1005));
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());

    TextBox1 = new QLineEdit(this);
    TextBox1->setObjectName(QStringLiteral("TextBox1"));
    TextBox1->setReadOnly(true);
    TextBox1->setFixedHeight(px(600));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(px(255));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(50), px(50), px(50), px(50));
    layout->setSpacing(px(680 - 50 - 600));
    layout->addWidget(TextBox1);
    layout->addWidget(ProgressBar1);
}

void UpdateWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (activated_) return;
    activated_ = true;
    // Once shown and painted, the download runs at once.
    ui::later(this, [this] { Form_Activate(); });
}

void UpdateWindow::closeEvent(QCloseEvent* e)
{
    if (busy_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void UpdateWindow::reject()
{
    if (!busy_) QDialog::reject();
}

void UpdateWindow::DownloadFileProgress(const QString& percent)
{
    TextBox1->setText(QStringLiteral(" Descargando: ") + QStringLiteral("TRONVEX") + QStringLiteral(" (") + percent
                      + QStringLiteral("%)"));
    TextBox1->repaint();
    ProgressBar1->setValue(std::clamp(percent.toInt(), 0, 100));
    ProgressBar1->repaint();
}

void UpdateWindow::DownloadFile(const QUrl& address)
{
    // A failure leaves no file behind; the caller looks at the download path.
    download::fetchToFile(address, downloadPath_, [this](qint64 received, qint64 expected) {
        DownloadFileProgress(downloadPercent(received, expected));
    });
}

bool UpdateWindow::replaceLauncher()
{
    QFile::setPermissions(downloadPath_, QFile::permissions(downloadPath_) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    // One rename over the old launcher: it is either the old file or the new one, never gone.
    return std::rename(QFile::encodeName(downloadPath_).constData(), QFile::encodeName(launcherPath_).constData()) == 0;
}

void UpdateWindow::failure(const QString& what)
{
    ProgressBar1->setValue(0);
    ui::message(QString(5, QLatin1Char(' ')) + what + QString(10, QLatin1Char(' ')), ui::Icon::Warning, ui::Buttons::Ok,
                kErrorTitle);
}

void UpdateWindow::Form_Activate()
{
    busy_ = true;
    // The user's own folder: an installed program's folder is not theirs to write.
    const QDir folder(shell::userDataFolder());
    downloadPath_ = folder.filePath(downloadName());
    launcherPath_ = folder.filePath(launcherName());
    QDir().mkpath(folder.path());  // a failure shows as the download's

    DownloadFileProgress(QStringLiteral("0"));
    shell::deleteFile(downloadPath_);

    const QString path = QLatin1Char('/') + downloadName();
    QUrl address = http::httpsUrl(settings::deployment(QStringLiteral("download_host1")), path);
    DownloadFile(address);
    if (!QFile::exists(downloadPath_)) {
        address = http::httpsUrl(settings::deployment(QStringLiteral("download_host2")), path);
        DownloadFile(address);
    }
    // Asked once more from the address last used; a good answer replaces the first file.
    DownloadFile(address);

    bool ended = false;
    if (QFile::exists(downloadPath_)) {
        if (replaceLauncher()) {
            CreateShortcut();
            if (shell::startProgram(launcherPath_)) {
                ui::endProgram();
                ended = true;
            } else {
                failure(QStringLiteral("Error en la actualizacion."));
            }
        } else {
            failure(QStringLiteral("Error en la actualizacion."));
        }
    } else {
        failure(QStringLiteral("Error en la descarga."));
    }
    busy_ = false;
    done(ended ? QDialog::Accepted : QDialog::Rejected);
}

void UpdateWindow::CreateShortcut()
{
    // A failing step is ignored: the launcher is started all the same.
    const QDir folder(shell::userDataFolder());
    // The shortcut's icon lives beside the launcher, in an "icons" folder.
    const QString icon = folder.filePath(QStringLiteral("icons/plexa.svg"));
    const bool iconWritten = folder.mkpath(QStringLiteral("icons")) && writeProgramIcon(icon);
    shell::createShortcut(shell::desktopFolder(), productName, folder.filePath(launcherName()), iconWritten ? icon : QString());
}

} // namespace core
