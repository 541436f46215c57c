#pragma once
// The layout the group account and agency limits windows share: the owner's label and box
// along the top, the frame of values below them, and "Aceptar" (the default button),
// "Cancelar" and "Loterías" stacked at the right.

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace terms {

struct AccountButtons {
    QPushButton* accept;
    QPushButton* cancel;
    QPushButton* param;
};
AccountButtons layoutAccountWindow(QDialog* dialog, QLabel* label, QLineEdit* box, QWidget* frame);

} // namespace terms
