#pragma once
// The shape of the reconciliation's editable drill-down lists (deposits, movements): the
// reconciliation list's agency and day on top, that agency's rows of that day, and the
// buttons that add, change and delete a row through the list's own editor. Modal; the
// opener refreshes its own row when it closes.

#include "core/listwindow.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {
class Call;
}

namespace reconciliation {

class AgencyDayList : public core::ModalList {
    Q_OBJECT
public:
    enum class EditedRow { New, Selected };

    void Form_Load();
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();
    void b_salir_Click();

    int rowCount() const;
    int selectedPosition() const;

    QLineEdit *tx_vend, *tx_fech;
    QTreeWidget* lista;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_salir;

protected:
    // Makes the boxes (the agency's `agencyTwips` wide), the list with these column headers
    // and the buttons; the window then sizes the list's columns and calls layOut.
    AgencyDayList(const QString& caption, const QString& name, int agencyTwips, const QStringList& headers,
                  QWidget* parent);
    void layOut();

    // Runs `procedure` on the window's day and agency and shows one row per answer row,
    // filled by `fill`; `nameColumn` narrows as core::fitNameColumn says. A lost connection
    // keeps the rows shown and disables the actions for the rest of the window's life; any
    // other failed call leaves the list empty.
    void loadRows(const QString& procedure, const std::function<void(const core::Call&, QTreeWidgetItem*)>& fill,
                  const core::NameColumnFit& nameColumn);

    const QString& agency() const { return agency_; }
    const QDate& date() const { return date_; }

private:
    virtual void reload() = 0;
    // Shows the editor on a new row or on the selected one.
    virtual void edit(EditedRow row) = 0;
    // The delete call for the selected row; false unless its answer may be used.
    virtual bool deleteSelected() = 0;

    QString agency_;
    QDate date_;
};

} // namespace reconciliation
