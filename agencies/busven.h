#pragma once
// "Buscar Agencias": lists the code and name of the group's agencies whose name holds the
// typed text. A look-up only: nothing is handed back.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace agencies {

class busven : public QDialog {
    Q_OBJECT
public:
    explicit busven(QWidget* parent = nullptr);

    // Places the window and sets up the empty list; nothing is searched until asked.
    void Form_Load();
    void b_buscar_Click();
    void b_salir_Click();

    QLineEdit* tx_busc;
    QTreeWidget* lista;
    QPushButton *b_buscar, *b_salir;
};

} // namespace agencies
