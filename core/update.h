#pragma once
// The launcher update offered by the log-in dialog: "Actualizar" asks, marks the launcher's
// version setting and opens `update`, which downloads the launcher over HTTPS into the user's
// data folder (shell::userDataFolder), puts it in place, writes the desktop shortcut, starts
// it and ends the program.

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QUrl;

namespace core {

// The log-in dialog's "Actualizar" (menu handler "b_actua").
void b_actua_Click();

// The percentage of a download as text: received / expected * 100, rounded half to even,
// kept within 0 to 100; "0" when the length is unknown or zero.
QString downloadPercent(qint64 received, qint64 expected);

// "Actualización": downloads and installs the launcher as soon as it is shown.
class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    QLineEdit* TextBox1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    void DownloadFileProgress(const QString& percent);
    void CreateShortcut();

    static QString launcherName() { return QStringLiteral("TRONVEX.EXE"); }
    static QString downloadName() { return QStringLiteral("TRONVEX.EX_"); }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Activate();
    void DownloadFile(const QUrl& address);
    bool replaceLauncher();
    void failure(const QString& what);

    QString downloadPath_;
    QString launcherPath_;
    bool activated_ = false;
    bool busy_ = false;
};

} // namespace core
