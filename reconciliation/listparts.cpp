#include "reconciliation/listparts.h"

#include "reconciliation/rows.h"

#include "core/dbcall.h"
#include "core/listwindow.h"
#include "core/look.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace reconciliation {

QLineEdit* makeShownBox(QWidget* parent, const char* name, int twips)
{
    QLineEdit* box = core::makeBox(QString::fromLatin1(name), parent, true);
    box->setFixedWidth(core::px(twips));
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QHBoxLayout* makeAgencyHeading(QWidget* parent, const char* labelName, QLineEdit* agency)
{
    auto* heading = new QHBoxLayout;
    heading->addWidget(core::makeLabel(QString::fromLatin1(labelName), QStringLiteral("Agencia:"), parent));
    heading->addWidget(agency);
    heading->addStretch();
    return heading;
}

int selectedPositionOf(const QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) + 1 : 0;
}

QTreeWidgetItem* rowAtOrLast(const QTreeWidget* list, int position)
{
    const int n = list->topLevelItemCount();
    if (n == 0) return nullptr;
    return list->topLevelItem(std::clamp(position, 1, n) - 1);
}

void FigureRow::setColour(const QColor& colour)
{
    colour_ = QBrush(colour);
    coloured_ = true;
    emitDataChanged();
}

QVariant FigureRow::data(int column, int role) const
{
    const QVariant own = QTreeWidgetItem::data(column, role);
    if (own.isValid()) return own;
    if (role == Qt::TextAlignmentRole && column >= columns_.first && column <= columns_.last)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && coloured_ && column >= 0 && column <= columns_.lastColoured) return colour_;
    return own;
}

namespace {
// The field of each figure in the reconciliation list's call and in the history's. The
// names live as long as the program: a call looks a name up once and then knows it by its
// buffer.
struct FigureField {
    QString dayList;
    QString history;
};
const std::array<FigureField, 5> kFigureFields = {{
    {QStringLiteral("deuda"), QStringLiteral("deuda")},
    {QStringLiteral("cuenta"), QStringLiteral("cuent")},
    {QStringLiteral("movimiento"), QStringLiteral("movim")},
    {QStringLiteral("deposito"), QStringLiteral("depot")},
    {QStringLiteral("total"), QStringLiteral("total")},
}};
} // namespace

Figures readFigures(const core::Call& call, FigureSource source)
{
    Figures f;
    for (size_t i = 0; i < kFigureFields.size(); ++i) {
        const FigureField& field = kFigureFields[i];
        f.values[i] = call.field(source == FigureSource::DayList ? field.dayList : field.history);
        f.texts[i] = figureText(f.values[i]);
    }
    return f;
}

void fillFigureCells(QTreeWidgetItem* item, int firstColumn, const Figures& figures, NullFigure nulls)
{
    for (size_t i = 0; i < figures.values.size(); ++i) {
        if (nulls == NullFigure::KeepsCell && figures.values[i].isNull()) continue;
        const int column = firstColumn + int(i);
        item->setText(column, figures.texts[i]);
        core::setRawValue(item, column, figures.values[i]);
    }
}

} // namespace reconciliation
