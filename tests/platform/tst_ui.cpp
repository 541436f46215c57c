// The UI services in test mode: messages are recorded and answered, dialogs are acted in.
#include "platform/ui/handoff.h"
#include "support/testenv.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
// Work that is never over, and that fails when it is given a way to wake its waiter.
class FailingWork final : public ui::Handoff {
public:
    bool done() const override { return false; }
    void whenDone(std::function<void()> wake) override
    {
        if (wake) throw std::runtime_error("no way to wake");
    }
    void cancel() override {}
};
// Work over before it is waited for.
class DoneWork final : public ui::Handoff {
public:
    bool done() const override { return true; }
    void whenDone(std::function<void()> wake) override
    {
        if (wake) wake();
    }
    void cancel() override {}
};
// Work that only a turn of the window thread's loop ends (a timer of Qt's own kind, which no
// wait holds, started once a waiter gives a way to wake it). It counts those ways: one when
// the wait ran the loop at once, two when it first blocked the thread as for a quick call.
class LoopEndedWork final : public QObject, public ui::Handoff {
public:
    bool done() const override { return done_; }
    void whenDone(std::function<void()> wake) override
    {
        wake_ = std::move(wake);
        if (!wake_) return;
        if (++wakesGiven == 1) startTimer(0);
        if (done_) wake_();
    }
    void cancel() override {}
    int wakesGiven = 0;

protected:
    void timerEvent(QTimerEvent* e) override
    {
        killTimer(e->timerId());
        done_ = true;
        if (wake_) wake_();
    }

private:
    bool done_ = false;
    std::function<void()> wake_;
};
} // namespace

class TestUi : public QObject {
    Q_OBJECT
private slots:
    void init() { env_ = std::make_unique<testenv::Env>(); }
    void cleanup() { env_.reset(); }

    void messagesAreRecordedAndAnswered()
    {
        ui::test::queueAnswer(ui::Answer::Cancel);
        QCOMPARE(ui::message(QStringLiteral("¿Desea eliminar el registro seleccionado?     "), ui::Icon::Question,
                             ui::Buttons::OkCancel),
                 ui::Answer::Cancel);
        // An OK-only box always answers OK, whatever is queued.
        ui::test::queueAnswer(ui::Answer::Cancel);
        QCOMPARE(ui::message(QStringLiteral("Listo."), ui::Icon::Information), ui::Answer::Ok);
        QCOMPARE(testenv::messageTexts(),
                 (QStringList{QStringLiteral("¿Desea eliminar el registro seleccionado?     "), QStringLiteral("Listo.")}));
        QCOMPARE(ui::test::messages()[0].title, QStringLiteral("Plexa"));
        QCOMPARE(int(ui::test::messages()[0].buttons), int(ui::Buttons::OkCancel));
    }

    void dialogsRunTheirQueuedAction()
    {
        QDialog dlg;
        auto* box = new QLineEdit(&dlg);
        box->setObjectName(QStringLiteral("tx_user"));
        auto* ok = new QPushButton(QStringLiteral("Aceptar"), &dlg);
        ok->setObjectName(QStringLiteral("b_aceptar"));
        auto* lay = new QVBoxLayout(&dlg);
        lay->addWidget(box);
        lay->addWidget(ok);
        QString typed;
        connect(ok, &QPushButton::clicked, &dlg, [&] {
            typed = box->text();
            dlg.accept();
        });
        ui::test::queueDialogAction([](QDialog* d) {
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("tx_user")), QStringLiteral("ana"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_aceptar")), Qt::LeftButton);
        });
        QCOMPARE(ui::execDialog(&dlg), int(QDialog::Accepted));
        QCOMPARE(typed, QStringLiteral("ana"));
        // A dialog nobody answers is rejected at once and counted, never left hanging.
        QCOMPARE(ui::execDialog(&dlg), int(QDialog::Rejected));
        QCOMPARE(ui::test::unansweredDialogs(), 1);
    }

    // A dialog run keeps the size it opens with, its own or its layout's, until its contents
    // need more room: then it grows to hold them, and keeps that size.
    void dialogsKeepTheirSizeUntilTheirContentsGrow_data()
    {
        QTest::addColumn<QSize>("ownSize");  // the size the dialog gives itself; none: its layout's
        QTest::newRow("its layout's size") << QSize();
        QTest::newRow("its own size") << QSize(300, 200);
    }
    void dialogsKeepTheirSizeUntilTheirContentsGrow()
    {
        QFETCH(QSize, ownSize);
        QDialog dlg;
        auto* text = new QLabel(QStringLiteral("Esperando..."), &dlg);
        (new QVBoxLayout(&dlg))->addWidget(text);
        if (ownSize.isValid()) dlg.resize(ownSize);
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            const QSize opened = d->size();
            if (ownSize.isValid()) QCOMPARE(opened, ownSize);
            QCOMPARE(d->minimumSize(), opened);
            QCOMPARE(d->maximumSize(), opened);
            text->setText(QStringLiteral("Esperando la respuesta del servidor principal de la plexa..."));
            QVERIFY(text->sizeHint().width() > opened.width());
            QTRY_VERIFY(d->width() >= text->sizeHint().width());
            QCOMPARE(d->height(), opened.height());
            QCOMPARE(d->minimumSize(), d->size());
            QCOMPARE(d->maximumSize(), d->size());
        }));
        ui::execDialog(&dlg);
    }

    void cursorAndProgramEnd()
    {
        ui::setWaitCursor(true);
        ui::setWaitCursor(true);
        QVERIFY(ui::waitCursor());
        ui::setWaitCursor(false);
        QVERIFY(!ui::waitCursor());
        QVERIFY(!QGuiApplication::overrideCursor());
        ui::endProgram(3);
        ui::restartProgram();
        QCOMPARE(ui::test::endCount(), 1);
        QCOMPARE(ui::test::lastEndCode(), 3);
        QCOMPARE(ui::test::restartCount(), 1);
    }

    // A box restores the wait cursor it found, however it is answered: from the test's queue,
    // as here, the step that showed it goes on under the wait cursor it asked for before.
    void aBoxPutsBackTheWaitCursorItFound()
    {
        ui::setWaitCursor(true);
        ui::message(QStringLiteral("Listo."), ui::Icon::Information);
        QVERIFY(ui::waitCursor());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ui::setWaitCursor(false);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The wait cursor's end takes out its own override cursor alone: one another owner set
    // before it, and one set over it meanwhile, stay as their owners left them.
    void theWaitCursorsEndLeavesOtherOverrideCursors()
    {
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        ui::setWaitCursor(true);
        QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
        ui::setWaitCursor(false);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A wait that fails part way (a throw) holds nothing after it: the program's timers tick
    // and its posted work runs again, and the next wait is a wait like any other.
    void aWaitThatFailsHoldsNothingAfter()
    {
        DoneWork first;
        ui::waitFor(first);  // the window thread's loop is watched from here on
        // Past a quick call's allowance: the wait runs the window thread's loop.
        QThread::msleep(20);
        FailingWork failing;
        bool thrown = false;
        try {
            ui::waitFor(failing);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(!ui::handingOff());
        QTimer timer;
        timer.setSingleShot(true);
        int ticks = 0;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(0);
        int laterRuns = 0;
        ui::later(this, [&] { ++laterRuns; });
        QTRY_COMPARE(ticks, 1);
        QTRY_COMPARE(laterRuns, 1);
        QVERIFY(!ui::waitCursor());
        DoneWork next;
        ui::waitFor(next);
        QVERIFY(!ui::handingOff());
    }

    // The look for input before a request is no turn of the window thread's loop, nor is
    // what it runs: posted work it delivers that makes a request of its own (a look inside
    // the look) and then runs the loop. A request made past a quick call's allowance after
    // them runs the loop at once rather than first blocking the thread. (Tried a few times: a
    // machine busy enough to pause the thread past the allowance at the wrong moment would
    // hide a look counted as a turn.)
    void aLookAndWhatItRunsAreNoTurnOfTheLoop()
    {
        DoneWork first;
        ui::waitFor(first);  // the window thread's loop is watched from here on
        for (int tries = 0; tries < 5; ++tries) {
            QThread::msleep(20);  // past a quick call's allowance
            bool ran = false;
            QMetaObject::invokeMethod(
                this,
                [&ran] {
                    ui::beforeHandoff();
                    QCoreApplication::processEvents();
                    ran = true;
                },
                Qt::QueuedConnection);
            ui::beforeHandoff();
            QVERIFY2(ran, "the look did not run the posted work");
            LoopEndedWork work;
            ui::waitFor(work);
            QVERIFY(work.done());
            QVERIFY2(work.wakesGiven == 1, qPrintable(QStringLiteral("try %1: the request blocked the thread as if the loop had just turned").arg(tries + 1)));
        }
    }

private:
    std::unique_ptr<testenv::Env> env_;
};

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
