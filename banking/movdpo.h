#pragma once
// "Depósitos": the deposits the group's agencies reported and that wait to be processed.
// The ticked rows are processed into bank movements or deleted, each action as one save.
// Opened from the bank movements list, which reloads when it closes.

#include "core/listwindow.h"

#include <QDate>
#include <QString>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace banking {

// One reported deposit as `dspdpb` sent it.
struct Deposit {
    QDate fecmov;
    QString codven, codbco, numero;  // as sent, the number untrimmed
    qint64 monto = 0;                // stored units
};

class movdpo final : public core::ModalList {
    Q_OBJECT
public:
    explicit movdpo(QWidget* parent = nullptr);

    void Form_Load();
    // Public operations (buttons and the main window's popup `menudpo`).
    void b_procesar_Click();
    void b_eliminar_Click();
    void b_salir_Click();

    QTreeWidget* lista;
    QPushButton *b_procesar, *b_eliminar, *b_salir;

private:
    void buildLayout();
    void cargar_depositos_pendientes();
    // The ticked rows, in list order.
    std::vector<const Deposit*> tickedRows() const;
    // The checks before an action; false when it must stop.
    bool confirmAction(const QString& noRows, const QString& noneTicked, const QString& question);
    void focusList();

    core::CheckColumn* checks_ = nullptr;
    std::vector<Deposit> rows_;
};

} // namespace banking
