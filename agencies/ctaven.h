#pragma once
// "Agencias": the group's agency register as a tree (the group's own record as the root,
// its agencies below it) beside the details of the selected row. Other windows read it:
// the agency editor copies the selected row, the copy window and the windows of the
// agency's limits take the selected node's text (code, " - ", name).

#include "core/listwindow.h"
#include "core/loadguard.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {
class Call;
class TypeAhead;
}

namespace agencies {

// One row of the tree: the raw fields of its `dspvev` row (Null where the server sent
// Null) and the 24 texts the window shows and other windows read, made from them.
struct AgencyRow {
    // The fields, in the order of the texts made from them (the 23rd is `limcre`).
    enum Field {
        fCodven, fNomven, fDirven, fTelven, fStaven, fComtpl, fComter, fComzod, fComtrz, fCuptpl, fCupter, fCupzod,
        fCuptrz, fPretpl, fPretpx, fPreter, fPreapx, fPrezod, fPretrz, fBcoven, fBctven, fPagven, fLimcre, FieldCount
    };
    enum Text {
        Code, Name, Address, Phone, Status, ComTpl, ComTer, ComZod, ComTrz, CupTpl, CupTer, CupZod, CupTrz,
        PreTpl, PreTpx, PreTer, PreApx, PreZod, PreTrz, Bank, Account, PayMode, GroupText, Credit, TextCount
    };
    static const QStringList& fieldNames();

    std::array<QVariant, FieldCount> field;
    QString groupText;  // the group's code, " - " and name, as the row was loaded

    // Text 0 to 23: plain number texts with "." as decimal point; quotas divided by the
    // amount scale; the status, payment mode and group texts of the window.
    QString text(int which) const;
};

// The payment modes' texts, for the codes "1" to "7" in order.
const QStringList& payModeTexts();
// Texts of the status codes and the payment modes, and the status colours.
QString statusText(const QVariant& staven);
QString payModeText(const QVariant& pagven);
// False for an empty status text (no colour is set).
bool statusColour(const QString& statusText, QColor* colour);

class ctaven : public core::ListWindow {
    Q_OBJECT
public:
    explicit ctaven(QWidget* parent = nullptr);
    ~ctaven() override;

    // The window's load: the tree of the group's agencies, and the rights of the group's
    // account at this moment (inserting and deleting need them).
    void Form_Load();

    // Public operations (buttons and the main window's popup `menuven`).
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();
    void b_plexa_Click();
    void b_agencia_Click();
    void copiar_ven();
    void buscar_ven();
    void imprimir_ven();
    void b_salir_Click();

    // Loading.
    void cargar_ven();
    void refrescar_ven();
    void mostrar_ven();

    // What other windows read.
    int rowCount() const { return rowCount_; }
    int selectedRow() const { return selectedRow_; }
    const std::vector<AgencyRow>& agencyRows() const { return rows_; }
    // The selected row, or null when none is selected.
    const AgencyRow* selectedAgency() const;
    // The text of the tree's selected node ("" when none).
    QString selectedNodeText() const;

    // Controls, named as the window names them.
    QTreeWidget* tlista;
    QLineEdit *tx_dire, *tx_tele, *tx_stat, *tx_plxx, *tx_pago;
    QLineEdit *tx_comt, *tx_comr, *tx_comz, *tx_comy;
    QLineEdit *tx_cupt, *tx_cupr, *tx_cupz, *tx_cupy;
    QLineEdit *tx_pret, *tx_prtx, *tx_prer, *tx_prrx, *tx_prtz, *tx_prrz;
    QLineEdit *tx_tcre, *tx_lcre, *tx_bcox, *tx_ctax;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_plexa, *b_agencia, *b_salir;
    QLineEdit* tx_busc;

private:
    void buildLayout();
    void nodeEvent(QTreeWidgetItem* item);
    void selectNode(int row);
    bool rightsGranted() const;
    AgencyRow makeRow(core::Call& c, const std::array<int, AgencyRow::FieldCount>& columns) const;
    static std::array<int, AgencyRow::FieldCount> columnsOf(core::Call& c);
    void focusTree();

    std::vector<AgencyRow> rows_;            // row 0 is blank
    std::vector<QTreeWidgetItem*> nodes_;    // node i shows row i
    int rowCount_ = 0;
    int selectedRow_ = 0;
    bool rightsAtLoad_ = false;
    core::LoadGuard loading_;  // node events are skipped while the tree is filled
    core::TypeAhead* typeAhead_ = nullptr;
};

} // namespace agencies
