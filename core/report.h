#pragma once
// Report line buffers, printing and preview. A report is fixed-width text written into a
// buffer of three parts (header, body, footer) with one index shared by the three while
// the report is written: clear a part, then for each line store it at the index and
// append. The reports share one buffer (reportHeader, reportBody, reportFooter,
// reportLine); any other user of the buffers (the sales monitor) owns a ReportBuffer of
// its own, so a timer firing during a report cannot overwrite it.
//
// Printing: two empty lines and the header top every page; the title line carries the
// working date, the time and the page number; in "NORMAL" mode a page holds 57 lines
// after the two empty ones, a body line "EJECT_PAGE" starts a new page; in any other mode
// ("CONTINUO") the header prints once and the marker becomes four empty lines.

#include "platform/printing.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QWidget>
#include <functional>

class QListWidget;
class QPushButton;

namespace core {

class ReportBuffer {
public:
    QStringList header;  // element 0 is the report's title
    QStringList body;
    QStringList footer;
    int line = 0;        // the shared index while writing; the line counter of printing

    ReportBuffer();

    // Clear a part to one empty element and put the index back to 0.
    void limpiar_cab();
    void limpiar_det();
    void limpiar_tot();
    // Advance the index and extend the part to it; the new last element is empty.
    void linea_cab();
    void linea_det();
    void linea_tot();
    // Store a line at the current index of a part.
    void cab(const QString& text);
    void det(const QString& text);
    void tot(const QString& text);

    // A whole part at once: cleared, then each line stored and the next one opened after
    // every line but the last.
    void setHeader(const QStringList& lines);
    void setBody(const QStringList& lines);
    void setFooter(const QStringList& lines);

    // Header, body and footer in order, as the preview shows them.
    QStringList allLines() const;
};

// The buffer the reports share.
extern ReportBuffer sharedReport;
extern QStringList& reportHeader;
extern QStringList& reportBody;
extern QStringList& reportFooter;
extern int& reportLine;
extern int pageLine;  // lines on the current printed page

void limpiar_cab();
void limpiar_det();
void limpiar_tot();
void linea_cab();
void linea_det();
void linea_tot();

// Fitting a field into its report column: a text is cut to its column and filled with
// blanks on the right; an amount is formatted and filled with blanks on the left, and
// written whole when it is wider than its column; a Null field is blanks of its column
// (and counts 0 in the sums: amountOrZero).
enum class AmountStyle { Fixed, Display };  // formato_monto, mostrar_monto
QString fitText(const QVariant& value, int width);
QString fitAmount(const QVariant& stored, int width, AmountStyle style);
qint64 amountOrZero(const QVariant& stored);

// The font size and page orientation a report prints at: Courier New 10 pt while its
// widest line fits a portrait page (90 columns at 10 pt); a wider report takes the largest
// size, in half points, at which it fits, and turns the page only where that size would
// fall below 7 pt. Nothing is clipped.
struct PrintFit {
    double pointSize = 10;
    printing::Orientation orientation = printing::Orientation::Portrait;
};
PrintFit printFit(int widestLine);

// Prints the buffer on the printer chosen by printerIndex in printMode. With no printer
// chosen it says so and prints nothing; a printer failure cancels the job and says so.
void imprimir_reporte(ReportBuffer& report = sharedReport);
// Shows the buffer in the preview window inside the main window. The window the user was in
// (the report's own) is active again, with the focus, once the preview closes.
void ver_reporte(ReportBuffer& report = sharedReport);

// The page header's title line: title, date, time and page number on 90 columns (a title
// wider than 47 or a page number above 999 is written whole and the line grows).
QString titleLine(const QString& title, const QDate& date, const QTime& time, int page);

// The time of day the page header shows (tests fix it).
void setReportClock(std::function<QTime()> clock);

// The preview window: the report's lines in a fixed-pitch font.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);

    void Form_Load();
    void b_salir_Click();
    void showLines(const QStringList& lines);
    // The window that showed the report: it is made active again when the preview closes.
    void setOpener(QWidget* window) { opener_ = window; }

    QListWidget* lista = nullptr;
    QPushButton* b_salir = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> opener_;
};

} // namespace core
