// "Agencias" on a scaled screen (ctest runs this at 125, 150 and 200 %, through
// QT_SCALE_FACTOR): the texts of its agency tree are drawn as much larger as its labels', each
// letter at the scaled size, not at the unscaled size spread over the scaled width, even where
// the system has the tree's face only as bitmaps.
#include "treefixture.h"

#include "core/look.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <optional>

using agencies::ctaven;
using namespace agencytest;

namespace {

// The box of the pixels of an image that stand apart from its background (its commonest
// colour) by more than a third of the grey scale: the ink of the text drawn on it.
QRect ink(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 85) box |= QRect(x, y, 1, 1);
    return box;
}

// The ink of a text drawn in a font at the unscaled size: what each text is measured against.
QRect unscaledInk(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 4 + metrics.ascent(), text);
    painter.end();
    return ink(image);
}

// How much larger than at the unscaled size a text is drawn in `area` of a widget, its
// width and height each, in the device pixels of the widget's grab; nothing when it shows no ink.
std::optional<QSizeF> drawnScale(QWidget* widget, const QRect& area, const QString& text)
{
    const QRect device = ink(widget->grab(area).toImage());
    const QRect plain = unscaledInk(widget->font(), text);
    if (device.isEmpty() || plain.isEmpty()) return std::nullopt;
    return QSizeF(double(device.width()) / plain.width(), double(device.height()) / plain.height());
}

// The middle of some scales, width and height each: a text some ten pixels high lands on
// whole pixels, a pixel's rounding apart from its exact scale; the middle of many does not.
QSizeF middle(QList<QSizeF> scales)
{
    QList<double> widths, heights;
    for (const QSizeF& s : scales) {
        widths << s.width();
        heights << s.height();
    }
    std::sort(widths.begin(), widths.end());
    std::sort(heights.begin(), heights.end());
    return {widths.at(widths.size() / 2), heights.at(heights.size() / 2)};
}

} // namespace

class TestScaledTree : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    // MS Sans Serif as fonts-wine has it, bitmaps of three sizes, installed as a system may
    // have it: the tree is drawn in an outline face all the same.
    void initTestCase()
    {
        QString file;
        for (const QString& folder : core::fontFolders()) {
            file = QDir(folder).filePath(QStringLiteral("ms_sans_serif.ttf"));
            if (QFileInfo::exists(file)) break;
            file.clear();
        }
        QVERIFY2(!file.isEmpty(), "fonts-wine's ms_sans_serif.ttf is not installed");
        QVERIFY(QFontDatabase::addApplicationFont(file) >= 0);
        QVERIFY(!QFontDatabase::isScalable(QStringLiteral("MS Sans Serif")));
    }
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void treeTextsScaleAsTheLabels()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        const double scale = w->devicePixelRatioF();
        QVERIFY2(scale > 1, "not a scaled screen: run with QT_SCALE_FACTOR above 1");
        QVERIFY(click(w, QStringLiteral("001")));
        testenv::grabTo(w, QStringLiteral("scaled-ctaven-%1").arg(qRound(scale * 100)));

        QList<QSizeF> nodes, labels;
        QStringList blank;
        // The agencies' nodes but the one chosen (its highlight and focus frame are no text).
        for (QTreeWidgetItem* item : core::allItems(w->tlista)) {
            if (item == w->tlista->currentItem() || item->isSelected()) continue;
            const QRect cell = w->tlista->visualItemRect(item);
            if (!w->tlista->viewport()->rect().contains(cell)) continue;
            if (const auto s = drawnScale(w->tlista->viewport(), cell, item->text(0)))
                nodes << *s;
            else
                blank << item->text(0);
        }
        for (QLabel* label : w->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            if (const auto s = drawnScale(label, label->contentsRect(), label->text()))
                labels << *s;
            else
                blank << label->text();
        }
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("no ink: ") + blank.join(QStringLiteral(", "))));
        QVERIFY2(nodes.size() >= 10 && labels.size() >= 10, "fewer than ten nodes or labels to measure");

        // Each drawn as much larger as the screen is scaled, width and height alike.
        const QSizeF tree = middle(nodes), captions = middle(labels);
        const auto near = [scale](double measured) { return qAbs(measured / scale - 1) <= 0.1; };
        const QString told = QStringLiteral("at %1: the tree %2 wide, %3 high; the labels %4 wide, %5 high")
                                 .arg(scale)
                                 .arg(tree.width(), 0, 'f', 2)
                                 .arg(tree.height(), 0, 'f', 2)
                                 .arg(captions.width(), 0, 'f', 2)
                                 .arg(captions.height(), 0, 'f', 2);
        QVERIFY2(near(tree.width()) && near(tree.height()), qPrintable(told));
        QVERIFY2(near(captions.width()) && near(captions.height()), qPrintable(told));
    }
};

QTEST_MAIN(TestScaledTree)
#include "tst_scaledtree.moc"
