#include "terms/accountlayout.h"

#include "core/look.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace terms {

AccountButtons layoutAccountWindow(QDialog* dialog, QLabel* label, QLineEdit* box, QWidget* frame)
{
    const auto button = [dialog](const char* name, const QString& caption) {
        return core::makeButton(QString::fromLatin1(name), caption, dialog, core::AutoDefault::Off);
    };
    const AccountButtons b = {button("b_aceptar", QStringLiteral("Aceptar")), button("b_cancelar", QStringLiteral("Cancelar")),
                              button("b_param", QStringLiteral("Loterías"))};
    b.accept->setDefault(true);

    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedWidth(core::px(4000));
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(box);
    top->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(frame);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(b.accept);
    buttons->addWidget(b.cancel);
    buttons->addWidget(b.param);
    buttons->addStretch();
    auto* outer = new QHBoxLayout(dialog);
    outer->addLayout(left);
    outer->addLayout(buttons);
    return b;
}

} // namespace terms
