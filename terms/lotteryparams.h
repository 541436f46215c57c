#pragma once
// The per-lottery parameter lists of the group and of an agency: one row per lottery with
// the four commissions, four quotas and six prizes of its parameter set, the agency's
// approximation payment mode, and a tick for a lottery that is on. The rows hold every
// change until the list is left; its save then rewrites all stored rows at once.
//
// The cells are texts (the editor moves texts, the save converts them). Beside each
// value cell the row keeps the value the server delivered and the text it was loaded
// with: a cell whose text is still the loaded one saves the delivered value, so leaving
// an untouched row rewrites exactly what was stored.

#include "core/listwindow.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {
class Call;
class CheckColumn;
}

namespace terms {

// Whose parameters a list shows: the group's (16 columns) or an agency's (17, with the
// payment mode).
enum class ParamsOwner { Group, Agency };

inline constexpr int kSetSize = 14;          // commissions 0-3, quotas 4-7, prizes 8-13
inline constexpr int kModeCell = kSetSize;   // the agency's payment mode, after the set
inline constexpr int kFirstValueColumn = 2;  // list column of the first value cell

bool isCommission(int cell);
bool isQuota(int cell);
bool isPrize(int cell);

// Cell texts. Commissions with "." as decimal point; quotas divided by the amount scale,
// with "." too; prizes as delivered; a Null value is an empty cell.
QString commissionText(const QVariant& value);
QString quotaText(const QVariant& value);
QString prizeText(const QVariant& value);
QString payModeCell(const QVariant& pagven);  // Null: empty; unknown codes: the first mode

struct ParamRow {
    QString code;       // as delivered
    QString name;
    QStringList cells;  // 14 value cells, then the payment mode for an agency
    QVariantList raw;   // the value each cell was loaded from
    QStringList loaded; // the text each cell was loaded with
    bool ticked = false;
};

// A row from the current answer row of `dsppve` / `dspppl`.
ParamRow paramRowFromAnswer(core::Call& c, ParamsOwner owner);

// Writes the editor's boxes (trimmed) into the value cells of every selected row, or of the
// current row when none is selected; boxes not enabled write nothing.
void applySelection(std::vector<ParamRow>& rows, const std::vector<bool>& selected, int current,
                    const QStringList& boxes, const std::vector<bool>& enabled);

// What a row call of the save sends.
struct ParamRowCall {
    QString code;
    std::array<double, 4> commissions{};
    std::array<qint64, 4> quotas{};
    std::array<qint64, 6> prizes{};
    QString payMode;  // agency rows
    int status = 0;   // 0 on, 1 off
    bool operator==(const ParamRowCall&) const = default;
};
// A row is sent when it is off or holds any non-empty value or mode cell.
bool rowToBeSent(const ParamRow& row);
ParamRowCall paramRowCall(const ParamRow& row);
// The payment mode code of a mode text ("1" for any text that is not exactly a mode).
QString payModeCode(const QString& text);

class LotteryParamsEditor;

// The list window both variants share.
class LotteryParamsList : public core::ModalList {
    Q_OBJECT
public:
    LotteryParamsList(ParamsOwner owner, QWidget* parent);

    // Loads the window for the owner shown as `ownerText` with the code `code`.
    void load(const QString& ownerText, const QString& code);
    void cargar_loterias();
    void b_modificar_Click();
    void b_salir_Click();
    void lista_DblClick();
    void lista_ItemCheck();
    // Rewrites the stored rows from the list, all or nothing; false when it failed.
    bool grabar_loterias();

    // The rows as the list holds them, which rows are selected, and the current row (-1: none).
    std::vector<ParamRow> rows() const;
    std::vector<bool> selection() const;
    int currentRow() const;
    void setRows(const std::vector<ParamRow>& rows);

    ParamsOwner owner() const { return owner_; }
    const QString& code() const { return code_; }

    bool paramsEdited = false;
    bool checksChanged = false;

    QLabel* Label1;
    QLineEdit* tx_vend;
    QTreeWidget* lista;
    QPushButton *b_modificar, *b_salir;

protected:
    // Runs the variant's editor over this list.
    virtual void runEditor() = 0;

private:
    void buildLayout();
    void addColumns();
    void writeRow(QTreeWidgetItem* item, const ParamRow& row);

    ParamsOwner owner_;
    QString code_;
    core::CheckColumn* checks_ = nullptr;
};

} // namespace terms
