#pragma once
// Parts the reconciliation's list windows share: their report list, their buttons and the
// position of the selected row.

#include <QBrush>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace reconciliation {

// A flat list named "lista" with one selected row at a time and these column headers.
QTreeWidget* makeRowList(QWidget* parent, const QStringList& headers);
// A 1200 by 380 twips button that Enter does not press unless it is the window's default.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);
// A display-only box of a window's heading (the agency, the day), `twips` wide; Tab passes it by.
QLineEdit* makeShownBox(QWidget* parent, const char* name, int twips);
// A heading row: the "Agencia:" label and its box, then room for what follows.
QHBoxLayout* makeAgencyHeading(QWidget* parent, const char* labelName, QLineEdit* agency);
// 1-based position of the selected row; 0 when none.
int selectedPositionOf(const QTreeWidget* list);
// The row at a position, or the last row when the list is shorter (null for an empty list).
QTreeWidgetItem* rowAtOrLast(const QTreeWidget* list, int position);

// A row whose figure columns (first to last) are right-aligned and whose columns up to
// `lastColoured` share one text colour. The row answers both itself instead of storing
// them cell by cell, since a full load makes thousands of rows; a value set on a cell
// still wins.
class FigureRow : public QTreeWidgetItem {
public:
    FigureRow(int firstFigure, int lastFigure, int lastColoured)
        : firstFigure_(firstFigure), lastFigure_(lastFigure), lastColoured_(lastColoured)
    {
    }
    // The row's colour; a row in a list is repainted.
    void setColour(const QColor& colour);
    QVariant data(int column, int role) const override;

private:
    int firstFigure_, lastFigure_, lastColoured_;
    QBrush colour_;
    bool coloured_ = false;
};

} // namespace reconciliation
