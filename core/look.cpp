#include "core/look.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace core {

QStringList fontFolders()
{
    QStringList folders;
    const QString own = qEnvironmentVariable("PLEXA_FONT_DIR");
    if (!own.isEmpty()) folders << own;
    folders << QStringLiteral("/usr/share/wine/fonts") << QStringLiteral("/usr/share/fonts/truetype/wine");
    return folders;
}

void registerFonts()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
        for (const QString& folder : fontFolders()) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(file));
            if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) break;
        }
    }
}

void applyWindowLook(QWidget* window)
{
    QPalette p = window->palette();
    p.setColor(QPalette::Window, kWindowColour);
    window->setPalette(p);
    window->setAutoFillBackground(true);
}

namespace {
constexpr char kFixedFrame[] = "plexaFixedFrame";
}

void fixFrame(QWidget* window)
{
    if (QLayout* layout = window->layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
    window->setProperty(kFixedFrame, true);
}

bool hasFixedFrame(const QWidget* window) { return window->property(kFixedFrame).toBool(); }

QFont labelFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

QFont dataFont()
{
    QFont f = labelFont();
    f.setBold(false);
    return f;
}

void useDataFont(QWidget* box)
{
    box->setFont(dataFont());
    // A combo box's own text box keeps the font it was made with.
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit()) combo->lineEdit()->setFont(dataFont());
}

QFont scalableFont(const QString& family, double points)
{
    QFont::insertSubstitution(family, labelFont().family());
    QFont f(family);
    f.setPointSizeF(points);
    f.setStyleStrategy(QFont::ForceOutline);
    return f;
}

QLabel* makeLabel(const QString& objectName, const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(objectName);
    l->setFont(labelFont());
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* makeBox(const QString& objectName, QWidget* parent, bool displayOnly)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(objectName);
    if (displayOnly) b->setReadOnly(true);
    return b;
}

QPushButton* makeButton(const QString& objectName, const QString& caption, QWidget* parent, AutoDefault autoDefault,
                        ButtonSize size)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    if (size == ButtonSize::Window)
        b->setFixedSize(px(1200), px(380));
    else if (size == ButtonSize::AtLeastWindow) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = caption;
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, b);
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, b);
        const int room = b->fontMetrics().horizontalAdvance(caption) + 2 * (margin + frame);
        b->setMinimumSize(std::max(px(1200), room), px(380));
    }
    if (autoDefault == AutoDefault::Off) b->setAutoDefault(false);
    return b;
}

namespace {
QWidget* editorOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit()) return combo->lineEdit();
    return box;
}
const QWidget* editorOf(const QWidget* box) { return editorOf(const_cast<QWidget*>(box)); }
} // namespace

namespace {
int wholeTitleWidth(const QWidget* window)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // Centred, the caption needs the room of the icon and the three buttons on both sides.
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 2 * 3 * bar;
}

// Widens its window again whenever the window's caption changes.
class TitleKeeper : public QObject {
public:
    explicit TitleKeeper(QWidget* window) : QObject(window), window_(window) { fit(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::WindowTitleChange) fit();
        return false;
    }

private:
    void fit()
    {
        // The layout's own minimum still holds when the caption is the narrower.
        const int layoutMinimum = window_->layout() ? window_->layout()->totalMinimumSize().width() : 0;
        window_->setMinimumWidth(std::max(wholeTitleWidth(window_), layoutMinimum));
    }

    QWidget* window_;
};
} // namespace

void keepTitleWhole(QWidget* window) { window->installEventFilter(new TitleKeeper(window)); }

QGroupBox* makeFrame(const QString& objectName, const QString& caption, QWidget* parent)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(objectName);
    frame->setFont(labelFont());
    // The caption is drawn over the top border, on the window's grey.
    frame->setStyleSheet(QStringLiteral("QGroupBox#%1 { border: 1px solid #808080; margin-top: 0.6em; padding-top: 0.5em; }"
                                        "QGroupBox#%1::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                        " left: 6px; padding: 0 2px; background-color: %2; }")
                             .arg(objectName, kWindowColour.name()));
    return frame;
}

void setBoxColour(QWidget* box, const QColor& colour)
{
    for (QWidget* w : {box, editorOf(box)}) {
        QPalette p = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(group, QPalette::Base, colour);
        w->setPalette(p);
    }
}

QColor boxColour(const QWidget* box) { return editorOf(box)->palette().color(QPalette::Active, QPalette::Base); }

void setLocked(QWidget* box, bool locked)
{
    box->setEnabled(!locked);
    setBoxColour(box, locked ? kLockedColour : kOpenColour);
}

void setTextColour(QWidget* box, const QColor& colour)
{
    for (QWidget* w : {box, editorOf(box)}) {
        QPalette p = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(group, QPalette::Text, colour);
        w->setPalette(p);
    }
}

QColor textColour(const QWidget* box) { return editorOf(box)->palette().color(QPalette::Active, QPalette::Text); }

DialogButtons layoutFrameWithButtons(QDialog* dialog, QWidget* frame)
{
    auto* accept = makeButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"), dialog);
    accept->setDefault(true);
    auto* cancel = makeButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"), dialog, AutoDefault::Off);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(dialog);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    return {accept, cancel};
}

void keepDisabledCaptionReadable(QWidget* caption)
{
    QPalette pal = caption->palette();
    const QColor grey(128, 128, 128);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) pal.setColor(QPalette::Disabled, role, grey);
    caption->setPalette(pal);
}

} // namespace core
