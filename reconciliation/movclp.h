#pragma once
// "Cuenta Agencia": an agency's account of one day, lottery by lottery, as fixed-width
// lines with the sums of the amount columns. The agency is the reconciliation list's
// selected row and the day the reconciliation context's.

#include <QDate>
#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace reconciliation {

class movclp final : public QDialog {
    Q_OBJECT
public:
    explicit movclp(QWidget* parent = nullptr);

    void Form_Load();
    void cargar_cuenta();
    void b_salir_Click();

    QLineEdit* tx_fech;
    QListWidget* lista;
    QLineEdit* tx_vend;
    QPushButton* b_salir;

private:
    QString agency_;
    QDate date_;
};

} // namespace reconciliation
