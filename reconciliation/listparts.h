#pragma once
// What the reconciliation's list windows share: their heading boxes, the position of the
// selected row, what they do after a child closes, and their rows of figures.

#include <QBrush>
#include <QVariant>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <array>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace core {
class Call;
}

namespace reconciliation {

// What a list does once a child window it opened has closed: nothing, refresh its selected
// row, or reload every row.
enum class AfterChild { Nothing, Refresh, Reload };

// A display-only box of a window's heading (the agency, the day), `twips` wide; Tab passes it by.
QLineEdit* makeShownBox(QWidget* parent, const char* name, int twips);
// A heading row: the "Agencia:" label and its box, then room for what follows.
QHBoxLayout* makeAgencyHeading(QWidget* parent, const char* labelName, QLineEdit* agency);
// 1-based position of the selected row; 0 when none.
int selectedPositionOf(const QTreeWidget* list);
// The row at a position, or the last row when the list is shorter (null for an empty list).
QTreeWidgetItem* rowAtOrLast(const QTreeWidget* list, int position);

// The columns of a row of figures: the figures (first to last) are right-aligned, and the
// columns up to `lastColoured` share the row's colour (none below 0).
struct FigureColumns {
    int first;
    int last;
    int lastColoured = -1;
};

// A row of figures. It answers its alignment and colour itself instead of storing them
// cell by cell, since a full load makes thousands of rows; a value set on a cell still wins.
class FigureRow : public QTreeWidgetItem {
public:
    explicit FigureRow(const FigureColumns& columns) : columns_(columns) {}
    // The row's colour; a row in a list is repainted.
    void setColour(const QColor& colour);
    QVariant data(int column, int role) const override;

private:
    FigureColumns columns_;
    QBrush colour_;
    bool coloured_ = false;
};

// The five figures of an agency's day (debt, account, movements, deposits, total) as a
// call's row gives them, and their cell texts. The reconciliation list and the history
// name the fields differently.
enum class FigureSource { DayList, History };
struct Figures {
    std::array<QVariant, 5> values;
    std::array<QString, 5> texts;
};
Figures readFigures(const core::Call& call, FigureSource source);

// Fills the five figure cells from `firstColumn` on: each figure's text, its raw value
// beside it. With NullFigure::KeepsCell a Null figure leaves its cell as it was.
enum class NullFigure { Shown, KeepsCell };
void fillFigureCells(QTreeWidgetItem* item, int firstColumn, const Figures& figures, NullFigure nulls = NullFigure::Shown);

} // namespace reconciliation
