#pragma once
// "Parametros Agencia": the sale limits of the agency selected in the agency tree (the
// least and greatest amount of one play for triple/terminal, zodiacal and symbol plays,
// and of one ticket sale), each picked from a list built from the system's ranges and
// stored together on "Aceptar". "Loterías" opens the agency's lottery parameter list.

#include <QDialog>
#include <QString>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace terms {

class ctaage final : public QDialog {
    Q_OBJECT
public:
    explicit ctaage(QWidget* parent = nullptr);

    void Form_Load();
    void cargar_limites();
    void b_aceptar_Click();
    void b_cancelar_Click();
    void b_param_Click();

    const QString& agencyCode() const { return agencyCode_; }
    // The stored amount each list stands for now: the picked item's, else the one loaded.
    QString valueToSave(int list) const;

    QLineEdit* tx_vend;
    QComboBox *tx_jmin, *tx_jmiz, *tx_jmis, *tx_jmax, *tx_jmaz, *tx_jmas, *tx_tmin, *tx_tmax;
    QGroupBox* Frame1;
    QLabel *Label10, *Label9, *Label2, *Label3;
    QPushButton *b_aceptar, *b_cancelar, *b_param;

private:
    void buildLayout();
    void installRules();
    // The lists in the order of the limits they show.
    std::array<QComboBox*, 8> lists() const;

    QString agencyCode_;
    bool loaded_ = false;      // the limits were read: "Aceptar" may write them back
    bool filling_ = false;     // the load is setting the lists
    std::array<QString, 8> loadedValues_;
    std::array<bool, 8> picked_{};
    // The ranges outlive the window: an answer without a range keeps the last one read.
    static std::array<QString, 4> rangeTexts_;
};

} // namespace terms
