#pragma once
// The general settings dialog: the group's name and proportion factor, kept on the server
// with `actprv` and in the log-in values for the rest of the run.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace core {

class parsys : public QDialog {
    Q_OBJECT
public:
    explicit parsys(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();

    // The factor box's text as shown for the factor text the server holds ("15" is "1.5").
    static QString factorShown(const QString& factor);
    // The factor text to keep for the box's text ("1.5" is "15", "5" is "50", "" is "0").
    static QString factorStored(const QString& box);

    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* tx_vend = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* tx_facx = nullptr;
    QPushButton* b_aceptar = nullptr;
    QPushButton* b_cancelar = nullptr;
};

// Opens the dialog modally (the menu item "Generales").
void showParsys();

} // namespace core
