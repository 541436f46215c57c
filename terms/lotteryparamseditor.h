#pragma once
// "Parámetros Loterías - Modificar": the editor of a lottery parameter list. It shows the
// list's current row in fourteen number boxes (and the agency's payment mode), and its
// "Aceptar" writes the enabled boxes into every selected row of the list. It never calls
// the server; the list's save stores the rows.

#include "core/editor.h"

#include <QStringList>
#include <array>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace terms {

class LotteryParamsList;

class LotteryParamsEditor : public core::EditorDialog {
    Q_OBJECT
public:
    // `labels`: the fourteen box captions in box order.
    // Whether the editor has the approximation payment mode box.
    enum class PayModeBox { None, Shown };
    LotteryParamsEditor(LotteryParamsList* list, const QStringList& labels, PayModeBox payMode);

    // Opening: the caption box, the payment modes, which boxes open, the current row.
    void Form_Load();
    void mostrar_loteria();
    void aplicar_seleccion();
    void b_aceptar_Click();

    // The boxes' texts and which of them "Aceptar" writes, in cell order.
    QStringList boxTexts() const;
    std::vector<bool> enabledBoxes() const;

    QLineEdit* tx_loteria;
    QLineEdit *tx_comt, *tx_comr, *tx_comz, *tx_comy;
    QLineEdit *tx_cupt, *tx_cupr, *tx_cupz, *tx_cupy;
    QLineEdit *tx_prtp, *tx_prtx, *tx_prtr, *tx_prrx, *tx_prtz, *tx_prrz;
    QComboBox* tx_pago = nullptr;
    QPushButton *b_aceptar, *b_cancelar;

protected:
    // Which cells the variant lets the user change: commissions, quotas, prizes and mode.
    struct Openness {
        bool commissions, quotas, prizes, payMode;
    };
    virtual Openness openness() const = 0;
    // The box the focus starts in.
    virtual QWidget* firstFocus() const = 0;
    std::array<QLineEdit*, 14> numberBoxes() const;

    LotteryParamsList* list_;
    bool greyWhenLocked_ = false;  // locked boxes also turn grey

private:
    Openness open_{};
};

} // namespace terms
