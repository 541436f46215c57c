#include "users/doubleclick.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace users {

namespace {
class DoubleClick final : public QObject {
public:
    DoubleClick(QWidget* viewport, std::function<void()> handler) : QObject(viewport), handler_(std::move(handler))
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        handler_();
        return true;
    }

private:
    std::function<void()> handler_;
};
} // namespace

void onListDoubleClick(QAbstractItemView* view, std::function<void()> handler)
{
    new DoubleClick(view->viewport(), std::move(handler));
}

} // namespace users
