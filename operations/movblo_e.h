#pragma once
// "Bloqueos - Incluir": checks lotteries of one kind (or "TODAS"), takes a number, a sign
// where the lotteries take one, an amount and a factor, and inserts one block per checked
// lottery as one save; the list window reloads after each "Aceptar" and the dialog stays
// open for the next number.

#include "core/editor.h"
#include "operations/blockrows.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace operations {

class movblo_e final : public core::EditorDialog {
    Q_OBJECT
public:
    explicit movblo_e(QWidget* parent = nullptr);

    void Form_Load();
    void lista_ItemCheck(QListWidgetItem* item);
    void b_aceptar_Click();
    void b_cancelar_Click();

    int numberLength() const { return numberLength_; }

    // One entry of the lottery check list; entry 0 is "TODAS".
    struct LotteryChoice {
        QString code, name;
        int stazod = 0, stasim = 0, stamor = 0, stadbl = 0, codsim = 0;
        int kind() const { return lotteryKind(stasim, stamor, stadbl); }
    };
    const std::vector<LotteryChoice>& lotteryChoices() const { return choices_; }

    QListWidget* lista = nullptr;
    QComboBox* tx_numero = nullptr;
    QComboBox* tx_signo = nullptr;
    QLineEdit* tx_monto = nullptr;
    QLineEdit* tx_factor = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* b_aceptar = nullptr;
    QPushButton* b_cancelar = nullptr;

private:
    void setBoxEnabled(QWidget* box, QLabel* label, bool on);

    std::vector<LotteryChoice> choices_;
    int numberLength_ = 3;
    bool checking_ = false;
};

} // namespace operations
