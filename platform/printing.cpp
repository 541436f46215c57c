#include "platform/printing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace printing {

namespace {
bool g_override = false;
std::optional<QStringList> g_names;
QList<test::Job> g_jobs;
int g_failAfter = -1;
bool g_failOnStart = false;
QString g_pdfPath;

// A document recorded as text, for tests.
class RecordedDocument : public Document {
public:
    explicit RecordedDocument(int job) : job_(job) { g_jobs[job_].pages.append(QStringList()); }
    bool printLine(const QString& line) override
    {
        if (g_failAfter >= 0 && printed_ >= g_failAfter) return false;
        ++printed_;
        g_jobs[job_].pages.last().append(line);
        return true;
    }
    bool newPage() override
    {
        g_jobs[job_].pages.append(QStringList());
        return true;
    }
    int pageNumber() const override { return int(g_jobs[job_].pages.size()); }
    bool end() override
    {
        g_jobs[job_].ended = true;
        return true;
    }
    void abort() override { g_jobs[job_].aborted = true; }

private:
    int job_;
    int printed_ = 0;
};

// A document painted on a printer: lines go down the page in the fixed font; a line that
// would pass the bottom of the paper continues on the next sheet, as a line printer does.
class PaintedDocument : public Document {
public:
    bool start(const QString& printerName, const QString& pdfPath, const QString& family, double pointSize,
               Orientation orientation, QString* error)
    {
        if (pdfPath.isEmpty()) {
            printer_ = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(printerName), QPrinter::HighResolution);
        } else {
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer_->setOutputFormat(QPrinter::PdfFormat);
            printer_->setOutputFileName(pdfPath);
        }
        printer_->setDocName(QStringLiteral("Plexa"));
        printer_->setCopyCount(1);
        printer_->setPageOrientation(orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (!painter_.begin(printer_.get())) {
            if (error) *error = QStringLiteral("the printer %1 cannot start a job").arg(printerName);
            return false;
        }
        QFont font(family);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        font.setPointSizeF(pointSize);
        painter_.setFont(font);
        const QFontMetricsF metrics(font, printer_.get());
        lineHeight_ = metrics.lineSpacing();
        ascent_ = metrics.ascent();
        pageHeight_ = printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
        return ok();
    }
    bool printLine(const QString& line) override
    {
        if (y_ + lineHeight_ > pageHeight_ && y_ > 0 && !newPage()) return false;
        painter_.drawText(QPointF(0, y_ + ascent_), line);
        y_ += lineHeight_;
        return ok();
    }
    bool newPage() override
    {
        if (!printer_->newPage()) return false;
        ++page_;
        y_ = 0;
        return ok();
    }
    int pageNumber() const override { return page_; }
    bool end() override { return painter_.end() && printer_->printerState() != QPrinter::Error; }
    void abort() override
    {
        printer_->abort();
        if (painter_.isActive()) painter_.end();
    }

private:
    bool ok() const { return printer_->printerState() != QPrinter::Error; }

    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    qreal lineHeight_ = 0, ascent_ = 0, pageHeight_ = 0, y_ = 0;
    int page_ = 1;
};
} // namespace

std::optional<QStringList> printerNames()
{
    if (g_override) return g_names;
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.sort(Qt::CaseInsensitive);
    return names;
}

std::unique_ptr<Document> startDocument(int index, const QString& fontFamily, double pointSize, QString* error,
                                        Orientation orientation)
{
    const std::optional<QStringList> names = printerNames();
    if (!names || index < 0 || index >= names->size()) {
        if (error) *error = QStringLiteral("no installed printer at position %1").arg(index);
        return nullptr;
    }
    const QString name = names->at(index);
    if (g_override && g_pdfPath.isEmpty()) {
        if (g_failOnStart) {
            if (error) *error = QStringLiteral("the printer %1 cannot start a job").arg(name);
            return nullptr;
        }
        g_jobs.append(test::Job{name, fontFamily, pointSize, {}, false, false, orientation});
        return std::make_unique<RecordedDocument>(int(g_jobs.size() - 1));
    }
    auto doc = std::make_unique<PaintedDocument>();
    if (!doc->start(name, g_pdfPath, fontFamily, pointSize, orientation, error)) return nullptr;
    return doc;
}

namespace test {
void setPrinters(std::optional<QStringList> names)
{
    g_override = true;
    g_names = std::move(names);
}
void useSystemPrinters()
{
    g_override = false;
    g_names.reset();
}
const QList<Job>& jobs() { return g_jobs; }
void clearJobs() { g_jobs.clear(); }
void failAfterLines(int lines) { g_failAfter = lines; }
void failOnStart(bool fail) { g_failOnStart = fail; }
void printToPdf(const QString& path) { g_pdfPath = path; }
void reset()
{
    useSystemPrinters();
    clearJobs();
    g_failAfter = -1;
    g_failOnStart = false;
    g_pdfPath.clear();
}
} // namespace test

} // namespace printing
