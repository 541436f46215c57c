#pragma once
// The printer settings dialog: the printer reports print on and the print mode, for this
// user on this computer (in memory and in the per-user settings store).

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace core {

class parprn : public QDialog {
    Q_OBJECT
public:
    explicit parprn(QWidget* parent = nullptr);

    // False when no printer is installed: the notice was shown and the dialog must not open.
    bool Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();

    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* tx_impr = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* tx_modp = nullptr;
    QPushButton* b_aceptar = nullptr;
    QPushButton* b_cancelar = nullptr;

private:
    QStringList printers_;
};

// Opens the dialog modally (the menu item "Impresoras").
void showParprn();

} // namespace core
