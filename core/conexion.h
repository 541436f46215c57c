#pragma once
// The log-in dialog: user, password and data code; "Conectar" runs the whole log-in,
// "Salir" closes it, "Actualizar" downloads a new launcher. While nobody is logged in,
// closing it ends the program.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace core {

class conexion : public QDialog {
    Q_OBJECT
public:
    explicit conexion(QWidget* parent = nullptr);

    QLineEdit* tx_user = nullptr;
    QLineEdit* tx_clav = nullptr;
    QComboBox* tx_dtbs = nullptr;
    QPushButton* b_conectar = nullptr;
    QPushButton* b_cancelar = nullptr;
    QPushButton* b_actua = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;

    void Form_Load();
    void Form_Activate();
    void b_conectar_Click();
    void b_cancelar_Click();
    void b_actua_Click();

    // Closes the dialog with its unload steps (Form_Unload), as a successful log-in does.
    void unload(bool loggedIn);

    // Closing by Escape or the close box is "Salir".
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Form_Unload();
    bool unloaded_ = false;
};

// Shows the log-in dialog modally over `parent` (loaded afresh each time); returns when it
// has closed.
void showLoginDialog(QWidget* parent);

} // namespace core
