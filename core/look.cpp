#include "core/look.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace core {

void applyWindowLook(QWidget* window)
{
    QPalette p = window->palette();
    p.setColor(QPalette::Window, kWindowColour);
    window->setPalette(p);
    window->setAutoFillBackground(true);
}

QFont labelFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

QFont dataFont()
{
    QFont f = labelFont();
    f.setBold(false);
    return f;
}

void useDataFont(QWidget* box) { box->setFont(dataFont()); }

QLabel* makeLabel(const QString& objectName, const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(objectName);
    l->setFont(labelFont());
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* makeBox(const QString& objectName, QWidget* parent, bool displayOnly)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(objectName);
    if (displayOnly) b->setReadOnly(true);
    return b;
}

namespace {
QWidget* editorOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit()) return combo->lineEdit();
    return box;
}
const QWidget* editorOf(const QWidget* box) { return editorOf(const_cast<QWidget*>(box)); }
} // namespace

void setBoxColour(QWidget* box, const QColor& colour)
{
    for (QWidget* w : {box, editorOf(box)}) {
        QPalette p = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(group, QPalette::Base, colour);
        w->setPalette(p);
    }
}

QColor boxColour(const QWidget* box) { return editorOf(box)->palette().color(QPalette::Active, QPalette::Base); }

void setLocked(QWidget* box, bool locked)
{
    box->setEnabled(!locked);
    setBoxColour(box, locked ? kLockedColour : kOpenColour);
}

void setTextColour(QWidget* box, const QColor& colour)
{
    for (QWidget* w : {box, editorOf(box)}) {
        QPalette p = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(group, QPalette::Text, colour);
        w->setPalette(p);
    }
}

QColor textColour(const QWidget* box) { return editorOf(box)->palette().color(QPalette::Active, QPalette::Text); }

DialogButtons layoutFrameWithButtons(QDialog* dialog, QWidget* frame)
{
    auto* accept = new QPushButton(QStringLiteral("Aceptar"), dialog);
    accept->setObjectName(QStringLiteral("b_aceptar"));
    accept->setDefault(true);
    accept->setAutoDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("b_cancelar"));
    cancel->setAutoDefault(false);
    for (QPushButton* b : {accept, cancel}) b->setFixedSize(px(1200), px(380));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(dialog);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    return {accept, cancel};
}

void keepDisabledCaptionReadable(QWidget* caption)
{
    QPalette pal = caption->palette();
    const QColor grey(128, 128, 128);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) pal.setColor(QPalette::Disabled, role, grey);
    caption->setPalette(pal);
}

} // namespace core
