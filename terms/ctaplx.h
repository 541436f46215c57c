#pragma once
// "Parámetros Plexa": the group's own account with its upstream operator (commissions,
// quotas and prizes per game type, account kind, sale mode and credit limit). Only the
// quotas of an individual account can be changed; "Loterías" opens the group's lottery
// parameter list, which reads this window's group and account kind texts.

#include <QDialog>
#include <QVariant>
#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace terms {

// The shown texts of the sixteen account values, as the window fills its boxes.
struct AccountTexts {
    std::array<QString, 14> set;  // commissions, quotas, prizes
    QString kind;                 // "CUENTA GLOBAL" / "CUENTA INDIVIDUAL"
    QString saleMode;             // "PREPAGO" / "POSTPAGO"
    QString credit;
};
AccountTexts accountTexts(const std::array<QVariant, 16>& values);

class ctaplx final : public QDialog {
    Q_OBJECT
public:
    explicit ctaplx(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();
    void b_param_Click();

    // The value "Aceptar" sends for account value `i` (0-15): the loaded one unless the
    // user changed its box.
    QVariant valueToSave(int i) const;

    QLineEdit* tx_vend;
    QLineEdit *tx_comt, *tx_comr, *tx_comz, *tx_comy;
    QLineEdit *tx_cupt, *tx_cupr, *tx_cupz, *tx_cupy;
    QLineEdit *tx_prtp, *tx_prtx, *tx_prtr, *tx_prrx, *tx_prtz, *tx_prrz;
    QComboBox *tx_tipg, *tx_tcre;
    QLineEdit* tx_lcre;
    QGroupBox* Framex;
    QPushButton *b_aceptar, *b_cancelar, *b_param;

private:
    void buildLayout();
    std::array<QLineEdit*, 14> setBoxes() const;

    QString savingCode_;
    bool loaded_ = false;
    std::array<QVariant, 16> values_;
    std::array<QString, 14> shown_;  // the texts the set boxes were filled with
};

} // namespace terms
