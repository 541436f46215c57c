#pragma once
// The sales monitor opened from its menu item against the stand-in, with the server clock
// fixed on the work date.
#include "core/dates.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/windows.h"
#include "operations/promnt.h"
#include "salesfixture.h"
#include "support/keys.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTimer>

namespace salestest {

inline const QDate kWorkDate(2026, 3, 14);

struct MonitorFixture : testenv::MainFixture {
    void start(bool demoDays = false)
    {
        server::sales::setDemoDays(demoDays);
        startMain(1400, 900);
        if (demoDays) env->useDemoDays(kWorkDate);
        env->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        core::workDate = kWorkDate;
        env->server().setClock(QDateTime(kWorkDate, QTime(10, 0, 0)));
    }
    void stop()
    {
        MainFixture::stop();
        server::sales::setDemoDays(true);
    }

    operations::promnt* open() { return openFromMenu<operations::promnt>(QStringLiteral("pro_mnt")); }
};

inline QStringList listLines(operations::promnt* w)
{
    QStringList out;
    for (int i = 0; i < w->lista->count(); ++i) out << w->lista->item(i)->text();
    return out;
}

// Chooses an item of a pick list as the user does (the arrow keys or the mouse).
inline void choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}
inline int itemStarting(QComboBox* box, const QString& code)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(code)) return i;
    return -1;
}
inline void chooseLottery(operations::promnt* w, const QString& code) { choose(w->lt_lote, itemStarting(w->lt_lote, code)); }

} // namespace salestest
