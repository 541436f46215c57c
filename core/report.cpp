#include "core/report.h"

#include "core/amounts.h"
#include "core/globals.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/windows.h"
#include "platform/printing.h"
#include "platform/ui/ui.h"

#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace core {

ReportBuffer sharedReport;
QStringList& reportHeader = sharedReport.header;
QStringList& reportBody = sharedReport.body;
QStringList& reportFooter = sharedReport.footer;
int& reportLine = sharedReport.line;
int pageLine = 0;

namespace {
std::function<QTime()> g_clock;

const QString kEject = QStringLiteral("EJECT_PAGE");
constexpr int kPageLines = 57;  // lines of a "NORMAL" page after its two empty lines

void extendTo(QStringList& part, int index)
{
    while (part.size() <= index) part.append(QString());
}

void clearPart(QStringList& part, int& line)
{
    line = 0;
    part = QStringList{QString()};
}

void appendLine(QStringList& part, int& line)
{
    ++line;
    extendTo(part, line);
}

void store(QStringList& part, int line, const QString& text)
{
    extendTo(part, line);
    part[line] = text;
}

void fillPart(QStringList& part, int& line, const QStringList& lines)
{
    clearPart(part, line);
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) appendLine(part, line);
        store(part, line, lines[i]);
    }
}

// One print run: the page rules over a document; false at the first printer failure.
class PrintRun {
public:
    PrintRun(ReportBuffer& report, printing::Document& doc)
        : report_(report), doc_(doc), normal_(printMode == QLatin1String("NORMAL")),
          time_(g_clock ? g_clock() : QTime::currentTime())
    {
    }

    bool run()
    {
        if (!pageTop()) return false;
        for (report_.line = 0; report_.line < report_.body.size(); ++report_.line) {
            const QString& text = report_.body.at(report_.line);
            if (text.trimmed() == kEject) {
                if (normal_) {
                    pageLine = kPageLines;
                } else {
                    for (int i = 0; i < 4; ++i)
                        if (!doc_.printLine(QString())) return false;
                }
            } else {
                if (!doc_.printLine(text)) return false;
                ++pageLine;
            }
            if (!pageBreak()) return false;
        }
        for (report_.line = 0; report_.line < report_.footer.size(); ++report_.line) {
            if (!doc_.printLine(report_.footer.at(report_.line))) return false;
            ++pageLine;
            if (!pageBreak()) return false;
        }
        return true;
    }

private:
    // Two empty lines and the header, the title line with the page's number.
    bool pageTop()
    {
        if (!doc_.printLine(QString()) || !doc_.printLine(QString())) return false;
        for (int i = 0; i < report_.header.size(); ++i) {
            const QString text = i == 0 ? titleLine(report_.header.at(0), workDate, time_, doc_.pageNumber())
                                        : report_.header.at(i);
            if (!doc_.printLine(text)) return false;
        }
        pageLine = int(report_.header.size());
        return true;
    }

    bool pageBreak()
    {
        if (!normal_ || pageLine <= kPageLines - 1) return true;
        return doc_.newPage() && pageTop();
    }

    ReportBuffer& report_;
    printing::Document& doc_;
    const bool normal_;
    const QTime time_;
};
} // namespace

ReportBuffer::ReportBuffer()
{
    header = body = footer = QStringList{QString()};
}

void ReportBuffer::limpiar_cab() { clearPart(header, line); }
void ReportBuffer::limpiar_det() { clearPart(body, line); }
void ReportBuffer::limpiar_tot() { clearPart(footer, line); }
void ReportBuffer::linea_cab() { appendLine(header, line); }
void ReportBuffer::linea_det() { appendLine(body, line); }
void ReportBuffer::linea_tot() { appendLine(footer, line); }
void ReportBuffer::cab(const QString& text) { store(header, line, text); }
void ReportBuffer::det(const QString& text) { store(body, line, text); }
void ReportBuffer::tot(const QString& text) { store(footer, line, text); }

void ReportBuffer::setHeader(const QStringList& lines) { fillPart(header, line, lines); }
void ReportBuffer::setBody(const QStringList& lines) { fillPart(body, line, lines); }
void ReportBuffer::setFooter(const QStringList& lines) { fillPart(footer, line, lines); }

QStringList ReportBuffer::allLines() const { return header + body + footer; }

void limpiar_cab() { sharedReport.limpiar_cab(); }
void limpiar_det() { sharedReport.limpiar_det(); }
void limpiar_tot() { sharedReport.limpiar_tot(); }
void linea_cab() { sharedReport.linea_cab(); }
void linea_det() { sharedReport.linea_det(); }
void linea_tot() { sharedReport.linea_tot(); }

void setReportClock(std::function<QTime()> clock) { g_clock = std::move(clock); }

QString titleLine(const QString& title, const QDate& date, const QTime& time, int page)
{
    QString line = title;
    if (line.size() < 47) line += QString(47 - line.size(), u' ');
    const QString dateText = date.isValid() ? date.toString(QStringLiteral("dd-MM-yyyy")) : QString(10, u' ');
    line += QStringLiteral("Fecha: ") + dateText + QStringLiteral("  ");
    line += QStringLiteral("Hora: ") + time.toString(QStringLiteral("HH:mm")) + QStringLiteral("  ");
    line += QStringLiteral("Página: ") + rellenar_izq(QVariant(page), 3, QStringLiteral(" "));
    return line;
}

QString fitText(const QVariant& value, int width)
{
    if (value.isNull()) return QString(width, u' ');
    QString text = value.toString().trimmed().left(width);
    return text + QString(width - text.size(), u' ');
}

QString fitAmount(const QVariant& stored, int width, AmountStyle style)
{
    if (stored.isNull()) return QString(width, u' ');
    return rellenar_izq(style == AmountStyle::Fixed ? formato_monto(stored) : mostrar_monto(stored), width);
}

qint64 amountOrZero(const QVariant& stored)
{
    bool ok = false;
    const qint64 v = stored.toLongLong(&ok);
    return ok ? v : 0;
}

PrintFit printFit(int widestLine)
{
    constexpr double kPortraitColumns = 90, kLandscapeColumns = 120, kBase = 10, kSmallest = 7;
    const auto fitting = [&](double columns) {
        if (widestLine <= columns) return kBase;
        return std::floor(columns * kBase / widestLine * 2) / 2;  // half points
    };
    PrintFit fit;
    fit.pointSize = fitting(kPortraitColumns);
    if (fit.pointSize < kSmallest) {
        fit.orientation = printing::Orientation::Landscape;
        fit.pointSize = fitting(kLandscapeColumns);
    }
    return fit;
}

void imprimir_reporte(ReportBuffer& report)
{
    if (printerIndex < 0) {
        ui::message(QStringLiteral("No hay impresoras disponibles.          "), ui::Icon::Warning);
        return;
    }
    ui::setWaitCursor(true);
    int widest = int(titleLine(report.header.value(0), workDate, QTime(0, 0), 1).size());
    for (const QStringList* part : {&report.header, &report.body, &report.footer})
        for (int i = part == &report.header ? 1 : 0; i < part->size(); ++i) widest = qMax(widest, int(part->at(i).size()));
    const PrintFit fit = printFit(widest);
    std::unique_ptr<printing::Document> doc =
        printing::startDocument(printerIndex, QStringLiteral("Courier New"), fit.pointSize, nullptr, fit.orientation);
    bool done = false;
    if (doc) {
        done = PrintRun(report, *doc).run() && doc->end();
        if (!done) doc->abort();
    }
    ui::setWaitCursor(false);
    if (!done) ui::message(QStringLiteral("Error de impresión.          "), ui::Icon::Critical);
}

void ver_reporte(ReportBuffer& report)
{
    QWidget* opener = activeWorkWindow();
    const bool fresh = existing<ReportPreview>() == nullptr;
    ReportPreview* preview = instance<ReportPreview>();
    if (opener != preview) preview->setOpener(opener);
    // In the normal state, whatever the state of the window in front.
    if (MainWindow* main = MainWindow::instance())
        main->showChild(preview, MainWindow::Opening::Normal);
    else
        preview->showNormal();
    if (fresh) preview->Form_Load();
    preview->showLines(report.allLines());
    report.line = int(report.footer.size());
}

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reporte"));
    setWindowTitle(QStringLiteral("Reporte"));

    lista = new QListWidget(this);
    lista->setObjectName(QStringLiteral("lista"));
    core::noKeyboardSearch(lista);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(9.75);
    lista->setFont(font);
    // Every line has the one fixed-pitch height: the view need not measure each of them.
    lista->setUniformItemSizes(true);
    QPalette pal = lista->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    lista->setPalette(pal);

    // The closing button is out of sight; Escape presses it.
    b_salir = makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, AutoDefault::AsQtSets, ButtonSize::Natural);
    b_salir->hide();
    connect(b_salir, &QPushButton::clicked, this, &ReportPreview::b_salir_Click);
    connect(core::windowKey(this, Qt::Key_Escape), &QShortcut::activated, b_salir, &QPushButton::click);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lista);
}

void ReportPreview::Form_Load()
{
    // Top left of the work area, as wide as the main window less 300 twips and as high as it
    // less 950. The frame is in the normal state here, so a later restore brings it back to
    // this place and size.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    if (MainWindow* main = MainWindow::instance()) {
        frame->move(0, 0);
        frame->resize(qMax(200, main->width() - px(300)), qMax(150, main->height() - px(950)));
    }
    lista->clear();
}

void ReportPreview::b_salir_Click()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The main window's work area makes another of its windows active once this one has
    // gone; the opener is made active after that, from the event loop.
    if (opener_) ui::later(opener_.data(), [opener = opener_] { reactivateWorkWindow(opener.data()); });
}

void ReportPreview::showLines(const QStringList& lines)
{
    lista->clear();
    lista->addItems(lines);
}

} // namespace core
