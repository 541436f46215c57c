// The UI services in test mode: messages are recorded and answered, dialogs are acted in.
#include "support/testenv.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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

private:
    std::unique_ptr<testenv::Env> env_;
};

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
