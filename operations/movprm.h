#pragma once
// "Números Premiados": the winning number of every lottery of the group on a date, with
// the state of its processing on the server; reloaded every 30 seconds. Read-only.

#include "core/listwindow.h"
#include "core/loadguard.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace core {
class DatePicker;
}

namespace operations {

class movprm final : public core::ListWindow {
    Q_OBJECT
public:
    explicit movprm(QWidget* parent = nullptr);
    ~movprm() override;

    void Form_Load();
    void listar_premiados();
    void tx_fech_Change();
    void timex_Timer();
    void b_salir_Click();

    QLabel* Label1 = nullptr;
    core::DatePicker* tx_fech = nullptr;
    QPushButton* b_salir = nullptr;
    QTreeWidget* lista = nullptr;
    QTimer* timex = nullptr;

private:
    void buildLayout();
    core::LoadGuard loading_;
};

} // namespace operations
