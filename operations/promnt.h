#pragma once
// The sales monitor "Ventas en Línea": the day's sales by lottery, agency, game type and
// number, rebuilt every 10 seconds and after every choice. Its text is one of three
// displays (all lotteries, the number grid of one game, the tickets of one number), built
// by the pure functions of monitorlines.h into the window's own report buffer.

#include "core/listwindow.h"
#include "core/loadguard.h"
#include "core/report.h"
#include "operations/monitorlines.h"

#include <QVariant>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace core {
class DatePicker;
}

namespace operations {

class promnt final : public core::ListWindow {
    Q_OBJECT
public:
    explicit promnt(QWidget* parent = nullptr);
    ~promnt() override;

    // Handlers.
    void Form_Load();
    void lt_lote_Click();
    void op_modo_Click(int index);
    void timex_Timer();
    void tx_fech_Change();
    void lt_vend_Click();
    void b_aceptar_Click();
    void lista_DblClick();
    void b_salir_Click();

    void refrescar_monitor();
    void zpant();

    // What tests and the refresh read.
    bool monitorReady() const { return monitorReady_; }
    const QVariant& lotteryCriterion() const { return lotteryCriterion_; }
    int selectedOption() const;
    int selectedSymbolCode() const { return selectedSymbolCode_; }
    int selectedSignType() const { return selectedSignType_; }

    QGroupBox* framex = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* lt_lote = nullptr;
    QComboBox* lt_vend = nullptr;
    core::DatePicker* tx_fech = nullptr;
    QLineEdit* tx_num = nullptr;
    QLineEdit* tx_mon = nullptr;
    QButtonGroup* op_modo = nullptr;
    QListWidget* lista = nullptr;
    QTimer* timex = nullptr;
    QPushButton* b_aceptar = nullptr;
    QPushButton* b_salir = nullptr;

    QRadioButton* option(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void installRules();
    void armar_monitor();
    void monitor_sin_cox();
    void clearOptions();
    void chooseOption(int index);

    std::vector<LotteryRecord> lotteries_;
    int selectedSymbolCode_ = 0;
    int selectedSignType_ = 0;
    bool monitorReady_ = false;
    QVariant lotteryCriterion_;
    QVariant lastGame_;  // the game sent last: kept while no option is chosen
    core::ReportBuffer screen_;
    core::LoadGuard loading_;
};

} // namespace operations
