#include "core/editor.h"

#include "core/amounts.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/notices.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace core {

const OutcomeTable& standardOutcomes()
{
    static const OutcomeTable table = {
        {1, notice::incompleteData, ui::Icon::Warning},
        {2, notice::recordExists, ui::Icon::Warning},
        {3, notice::alreadyProcessed, ui::Icon::Warning},
    };
    return table;
}

SaveResult saveResult(const Call& call, const OutcomeTable& table, const SaveOutcome** shown)
{
    if (shown) *shown = nullptr;
    if (connectionLost != 0 || !call.usable()) return SaveResult::Lost;
    const QVariant answer = call.returnValue();
    if (answer.isNull()) return SaveResult::Saved;
    const int code = answer.toInt();
    for (const SaveOutcome& o : table)
        if (o.code == code) {
            if (shown) *shown = &o;
            return SaveResult::Refused;
        }
    return SaveResult::Saved;
}

double leadingNumber(const QString& text)
{
    QString s;
    for (QChar c : text)
        if (c != u' ' && c != u'\t') s += c;
    int i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
    const int digitsStart = i;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) ++i;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) ++i;
    }
    const QString number = s.left(i);
    if (i == digitsStart || number == QLatin1String(".") || number.endsWith(QLatin1String("-."))
        || number.endsWith(QLatin1String("+.")))
        return 0;
    bool ok = false;
    const double v = number.toDouble(&ok);  // QString::toDouble always reads "." as the point
    return ok ? v : 0;
}

EditorDialog::EditorDialog(const QString& caption, const QString& frameName, const QString& frameCaption, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    applyWindowLook(this);
    frame_ = makeFrame(frameName, frameCaption, this);
    grid_ = new QGridLayout(frame_);
    grid_->setHorizontalSpacing(px(200));
    grid_->setVerticalSpacing(0);
    for (int c = 0; c < 4; ++c) grid_->setColumnMinimumWidth(c, px(1300));
    buttonRow_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame_);
    outer->addWidget(buttonRow_);
}

QLabel* EditorDialog::place(QWidget* control, const QString& labelName, const QString& caption, int row, int column, int span)
{
    QLabel* label = makeLabel(labelName, caption, frame_);
    control->setParent(frame_);
    useDataFont(control);  // never the frame caption's bold
    // Each row of labels stands clear of the boxes above it.
    grid_->setRowMinimumHeight(row * 3, px(90));
    grid_->addWidget(label, row * 3 + 1, column, 1, span);
    grid_->addWidget(control, row * 3 + 2, column, 1, span);
    return label;
}

void EditorDialog::placeUnlabelled(QWidget* control, int row, int column, int span)
{
    control->setParent(frame_);
    useDataFont(control);
    grid_->addWidget(control, row * 3 + 1, column, 2, span);
}

QLineEdit* EditorDialog::addBox(const QString& name, const QString& labelName, const QString& caption, int row, int column,
                                int span)
{
    QLineEdit* box = makeBox(name, frame_);
    place(box, labelName, caption, row, column, span);
    return box;
}

QComboBox* EditorDialog::addCombo(const QString& name, const QString& labelName, const QString& caption, int row, int column,
                                  int span)
{
    auto* box = new QComboBox(frame_);
    box->setObjectName(name);
    makePickList(box);
    place(box, labelName, caption, row, column, span);
    return box;
}

QPushButton* EditorDialog::addButton(const QString& name, const QString& caption)
{
    QPushButton* b = makeButton(name, caption, buttonRow_);
    buttonRow_->layout()->addWidget(b);
    return b;
}

void EditorDialog::setButtons(QPushButton* accept, QPushButton* cancel)
{
    accept->setDefault(true);
    // Escape rejects the dialog, which is what the closing button does.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void EditorDialog::setComboText(QComboBox* box, const QString& text)
{
    const int i = box->findText(text, Qt::MatchExactly);
    if (i >= 0) box->setCurrentIndex(i);
    box->setEditText(text);
}

void EditorDialog::fillBox(QLineEdit* box, const QString& text, const QVariant& raw)
{
    box->setText(text);
    filled_.insert(box, {text, raw});
}

QVariant EditorDialog::untouchedRaw(const QLineEdit* box) const
{
    auto it = filled_.constFind(box);
    if (it == filled_.constEnd() || box->text() != it->first) return QVariant();
    return it->second;
}

} // namespace core

namespace core {

QString EditorDialog::modeWord() { return formMode == 1 ? QStringLiteral("Incluir") : QStringLiteral("Modificar"); }

void EditorDialog::setModeCaption(const QString& base) { setWindowTitle(base + QStringLiteral(" - ") + modeWord()); }

SaveResult EditorDialog::finishSave(const Call& call)
{
    const SaveOutcome* shown = nullptr;
    const SaveResult result = saveResult(call, outcomes_, &shown);
    if (shown) {
        ui::setWaitCursor(false);
        ui::message(shown->text, shown->icon);
    }
    if (result != SaveResult::Refused || afterSave_ == AfterSave::Close) accept();
    return result;
}

bool EditorDialog::amountValid(QLineEdit* box)
{
    bool ok = false;
    const QString units = typedAmountUnits(box->text(), &ok);
    bool isNumber = false;
    const double value = units.toDouble(&isNumber);
    if (ok && isNumber && value != 0) return true;
    ui::setWaitCursor(false);
    ui::message(notice::invalidAmount, ui::Icon::Warning);
    box->setFocus();
    return false;
}

} // namespace core
