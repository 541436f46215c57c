#include "core/listactions.h"

#include "core/globals.h"
#include "platform/ui/ui.h"

#include <QWidget>

namespace core {

bool noticeIfEmpty(int rowCount, const QString& notice)
{
    if (rowCount > 0) return false;
    ui::message(notice, ui::Icon::Information);
    return true;
}

void modifySelected(QWidget* list, int rowCount, bool rowSelected, const std::function<void()>& edit)
{
    if (!noticeIfEmpty(rowCount, notice::noRowsToModify) && rowSelected) {
        formMode = 2;
        edit();
    }
    list->setFocus();
}

DeleteOutcome deleteFlow(const std::function<QVariant()>& call, const std::function<void()>& reload, const QString& question,
                         const QString& refusal)
{
    if (ui::message(question, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) return DeleteOutcome::Cancelled;
    const QVariant answer = call();
    if (connectionLost != 0) return DeleteOutcome::Lost;
    if (!answer.isNull() && answer.toInt() == 0) {
        if (reload) reload();
        return DeleteOutcome::Deleted;
    }
    ui::message(refusal, ui::Icon::Warning);
    return DeleteOutcome::Refused;
}

} // namespace core
