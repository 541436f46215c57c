#pragma once
// The shape of the report windows: a frame "Criterios" holding the criteria, one row a
// label and its box, and beside it "Emitir" (build and preview; Enter), "Imprimir" (build
// and print) and "Salir" (close; Escape). Each window gives its criteria and its build,
// armar_reporte, which fills the shared report buffers and says how it ended.
//
//     class repxyz final : public ReportForm {
//         void loadCriteria() override;     // the window's own boxes, at load
//         Build armar_reporte() override;   // the call and the lines
//     };
//
// The range pick lists (a first and a last agency or bank account) take typed text in
// capitals and, when left, the first item whose first three characters equal the typed
// ones, or nothing.

#include "core/listwindow.h"

#include <QDate>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QPushButton;

namespace core {
class DatePicker;
}

namespace reports {

// How a build ended, as the buttons read it.
enum class Build {
    Built,           // the buffers hold the report
    Empty,           // nothing to report: "No hay información."
    ConnectionLost,  // the call failed; its message was shown and the buffers are untouched
    Refused,         // the window refused its criteria with its own message
};

class ReportForm : public core::ListWindow {
    Q_OBJECT
public:
    ReportForm(const QString& objectName, const QString& caption);

    // The opening steps: position, both dates at the working date, the window's criteria.
    void Form_Load();

    void bt_emitir_Click();
    void bt_imprimir_Click();
    void b_salir_Click();

    QGroupBox* frame = nullptr;
    QPushButton* bt_emitir = nullptr;
    QPushButton* bt_imprimir = nullptr;
    QPushButton* b_salir = nullptr;

    // A range pick list's code: the first three characters of its text.
    static QString codeOf(const QComboBox* box);

    // The size the criteria ask for before the load fills them: the items the lists load
    // never widen the window.
    QSize sizeHint() const override;

protected:
    virtual void loadCriteria() = 0;
    virtual Build armar_reporte() = 0;

    // A criteria row: its label and one box, or two boxes side by side (a range).
    void addCriterion(const QString& label, QWidget* box, QWidget* second = nullptr);
    // Builds the frame, the buttons and the tab order once every criterion is in.
    void finishLayout();

    // The two date boxes every report window has, set to the working date at load.
    core::DatePicker* makeDatePicker(const QString& objectName);
    // A range pick list: editable, capitals as typed, matched on leaving; `settled` runs
    // after each match.
    QComboBox* makeRangeList(const QString& objectName, std::function<void(int)> settled = {});
    // An agency range list, wide enough for an agency's code and name.
    QComboBox* makeAgencyList(const QString& objectName);
    // A combo box that takes typed text as it is (the mode and status boxes).
    QComboBox* makeTypedCombo(const QString& objectName);
    // The lottery-name box of the results windows: typed text in capitals, never matched.
    QComboBox* makeLotteryBox();
    // Refills a box: its first item chosen, or none with an empty text.
    static void fillItems(QComboBox* box, const QStringList& items, bool chooseFirst);

    // Loads the group's agencies from dsxvev into the boxes as "code  name" items (the
    // parameter's name differs between windows); false when the connection was lost.
    static bool loadAgencyRanges(const QString& parameterName, const QList<QComboBox*>& boxes);
    // Loads the lottery names of dspsrx into the box (called with the group code as `x1`, or
    // with no parameter when `withGroup` is false); false when the connection was lost.
    static bool loadLotteryNames(QComboBox* box, bool withGroup);
    // The index of a box's trimmed text among `items`, compared exactly; -1 for none.
    static int exactItem(const QStringList& items, const QComboBox* box);
    // A text box's trimmed text, Null when it is empty (criteria that mean "all").
    static QVariant textOrNull(const QString& text);

    QList<core::DatePicker*> datePickers_;

private:
    void run(bool print);

    QGridLayout* grid_ = nullptr;
    QList<QWidget*> tabOrder_;
    QSize emptySize_;
};

} // namespace reports
