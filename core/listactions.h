#pragma once
// The actions most list windows share, with the standard messages of core/notices.h.
//
//   if (core::noticeIfEmpty(rowCount_, core::notice::noRowsToModify)) return;
//
//   const auto outcome = core::deleteFlow([&] {
//       core::Call del(QStringLiteral("actxyz"));
//       del.ret().in(...);
//       del.run();
//       return del.returnValue();          // Null after a lost connection
//   }, [this] { cargar_lista(); });

#include "core/notices.h"

#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace core {

// Shows `notice` (information icon) when the list has no rows; true when it did, and the
// action must stop.
bool noticeIfEmpty(int rowCount, const QString& notice);

// "Modificar" of a list with an editor: the notice on an empty list, nothing without a
// selected row; otherwise formMode 2 and `edit`, which runs the editor and reloads. Either
// way the list gets the focus back.
void modifySelected(QWidget* list, int rowCount, bool rowSelected, const std::function<void()>& edit);

enum class DeleteOutcome {
    Cancelled,  // the question was answered Cancel: nothing was sent
    Deleted,    // the server answered 0; the list was reloaded
    Refused,    // any other answer: the refusal was shown, the list stays as it was
    Lost,       // the call ended in the connection-lost state (its message was shown)
};

// The delete flow: asks `question` (OK and Cancel); on OK runs `call`, which sends the
// delete and returns its return value; 0 runs `reload`, any other value (Null too) shows
// `refusal` (warning icon), and the connection-lost state shows nothing more.
DeleteOutcome deleteFlow(const std::function<QVariant()>& call, const std::function<void()>& reload,
                         const QString& question = notice::askDelete, const QString& refusal = notice::cannotDelete);

} // namespace core
