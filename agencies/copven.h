#pragma once
// "Copiar Agencia": copies the settings of the agency selected in the agency tree (the
// source) to the agencies ticked in the list, one `copven` call each.

#include "core/listwindow.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace core {
class CheckColumn;
class TypeAhead;
}

namespace agencies {

class copven : public core::ModalList {
    Q_OBJECT
public:
    explicit copven(QWidget* parent = nullptr);

    // Reads the source from the tree's selected node and lists the group's other agencies.
    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();
    // A click on a column's header: the first column's ticks or unticks every row.
    void lista_ColumnClick(int column);

    // True once a copy call went through; the tree reloads when it is.
    bool copyDone = false;

    QTreeWidget* lista;
    QLineEdit* tx_busc;
    QPushButton *b_aceptar, *b_cancelar;

    const QString& sourceCode() const { return sourceCode_; }

private:
    void copySelected();

    QString sourceCode_;
    QString sourceName_;
    core::CheckColumn* checks_ = nullptr;
    core::TypeAhead* typeAhead_ = nullptr;
};

} // namespace agencies
