// The shared window shapes the list and editor windows are built on: combo-box matching
// policies, the modal list and its check-box column, the list actions, the editor's save
// outcomes, dates and the date picker, the load guard, the nested wait cursor and the amount
// boxes that swallow caret keys.
#include "core/dates.h"
#include "core/dbcall.h"
#include "core/editor.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/listactions.h"
#include "core/listwindow.h"
#include "core/loadguard.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "support/keys.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kGroup = QString::fromLatin1(server::demo::kGroupCode);

// A modal list as the parameter and movement lists are built: a check column, extended
// selection, "Modificar" as the default button and "Salir" as the cancel button.
class CheckList : public core::ModalList {
public:
    CheckList() : core::ModalList(QStringLiteral("Lista"))
    {
        lista = new QTreeWidget(this);
        lista->setObjectName(QStringLiteral("lista"));
        lista->setRootIsDecorated(false);
        lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
        lista->setHeaderLabels({QStringLiteral(".."), QStringLiteral("Código")});
        b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this,
                                       core::AutoDefault::AsQtSets, core::ButtonSize::Natural);
        b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::AsQtSets,
                                   core::ButtonSize::Natural);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(lista);
        layout->addWidget(b_modificar);
        layout->addWidget(b_salir);
        setDefaultButton(b_modificar);
        setCancelButton(b_salir);
        setActionButtons({b_modificar});
        keepRowSelected(lista);
        checks = new core::CheckColumn(lista, 0);
        checks->setHeaderToggles(true);
        connect(checks, &core::CheckColumn::tickedByUser, this, [this] { ++userTicks; });
        connect(checks, &core::CheckColumn::toggledAll, this, [this] { ++userTicks; });
        connect(b_modificar, &QPushButton::clicked, this, [this] { ++modified; });
        connect(b_salir, &QPushButton::clicked, this, [this] {
            ++left;
            accept();
        });
    }

    void load(const QStringList& codes, const QList<bool>& ticks)
    {
        core::LoadGuard::Scope scope = loading.hold();
        if (core::connectionLost != 0) {
            disableActionsIfLost();
            return;
        }
        lista->clear();
        for (int i = 0; i < codes.size(); ++i) {
            auto* item = new QTreeWidgetItem(lista, {QString(), codes[i]});
            checks->setCheckable(item, ticks.value(i));
            core::setRowIndex(item, i + 1);
            core::setRawValue(item, 1, codes[i]);
        }
        checks->resetToggle();
    }
    void reload(const QStringList& codes) { reloadKeepingRow(lista, [&] { load(codes, {}); }); }
    void pick(int row) { selectRow(lista, row); }

    QTreeWidget* lista;
    QPushButton *b_modificar, *b_salir;
    core::CheckColumn* checks;
    core::LoadGuard loading;
    int modified = 0, left = 0, userTicks = 0;
};

// A date picker and a box to move the focus to.
struct PickerWindow : QWidget {
    PickerWindow() : picker(new core::DatePicker(this)), other(new QLineEdit(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(picker);
        layout->addWidget(other);
    }
    core::DatePicker* picker;
    QLineEdit* other;
};

QStringList ticks(const QTreeWidget* view)
{
    QStringList out;
    for (QTreeWidgetItem* item : core::allItems(view)) out << (core::CheckColumn::isChecked(item) ? "x" : "-");
    return out;
}

// An editor whose save deletes an agency: 0 when it was deleted, 1 when there is none.
class DeleteEditor : public core::EditorDialog {
public:
    explicit DeleteEditor(core::AfterSave rule)
        : core::EditorDialog(QStringLiteral("Prueba"), QStringLiteral("Framex"), QStringLiteral("Datos"))
    {
        tx_codigo = addBox(QStringLiteral("tx_codigo"), QStringLiteral("Label1"), QStringLiteral("Código:"), 0, 0);
        tx_monto = addBox(QStringLiteral("tx_monto"), QStringLiteral("Label2"), QStringLiteral("Monto:"), 0, 1);
        b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
        b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
        setButtons(b_aceptar, b_cancelar);
        setAfterSave(rule);
        setModeCaption(QStringLiteral("Prueba"));
        connect(b_aceptar, &QPushButton::clicked, this, [this] {
            if (!amountValid(tx_monto)) return;
            core::Call c(QStringLiteral("actven"));
            c.ret(QStringLiteral("p0"), db::DataType::TinyInt)
                .in(QStringLiteral("p1"), db::DataType::Char, 1, QStringLiteral("3"))
                .in(QStringLiteral("p2"), db::DataType::Char, 3, tx_codigo->text());
            c.run();
            ++sent;
            saved = finishSave(c);
        });
    }
    QLineEdit *tx_codigo, *tx_monto;
    QPushButton *b_aceptar, *b_cancelar;
    int sent = 0;
    core::SaveResult saved = core::SaveResult::Lost;
};

bool agencyExists(server::Server& s, const QString& code)
{
    bool found = false;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT 1 FROM agencies WHERE grp = ? AND codven = ?"), {kGroup, code});
        found = q.next();
    });
    return found;
}

bool activate(QWidget* w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// A date box typed into as a person does: the window shown on `date` with the focus in the
// other box, every key going where the focus is; the spy holds what the box reported.
struct PickerTyping {
    explicit PickerTyping(const QDate& date) { window.picker->setDateFromCode(date); }
    bool start() { return activate(&window) && testenv::focusBox(window.other); }
    // Tab out of the box: true when the focus left it for the other box.
    bool leave() { return testenv::typeIntoFocus(QStringLiteral("\t")) && QApplication::focusWidget() == window.other; }
    // Into the box from the other one by one of entryWays(): true when the box has the focus.
    bool enter(const QString& way)
    {
        if (way == QLatin1String("Tab")) {
            testenv::typeIntoFocus(QStringLiteral("\t"));
        } else if (way == QLatin1String("Shift+Tab")) {
            testenv::typeIntoFocus(QString(testenv::kBacktab));
        } else if (way == QLatin1String("a click beside the text")) {
            testenv::clickAtCaret(picker, picker->text().size(), 1.0);
        } else if (way == QLatin1String("the calendar closed")) {
            QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));  // the arrow
            QWidget* calendar = picker->calendarWidget();
            if (!calendar->isVisible()) return false;
            QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return !calendar->isVisible(); })) return false;
        } else {
            qFatal("no way into a date box %s", qPrintable(way));
        }
        return QApplication::focusWidget() == picker;
    }
    static QStringList entryWays()
    {
        return {QStringLiteral("Tab"), QStringLiteral("Shift+Tab"), QStringLiteral("a click beside the text"),
                QStringLiteral("the calendar closed")};
    }

    PickerWindow window;
    core::DatePicker* picker = window.picker;
    QSignalSpy spy{picker, &core::DatePicker::changedByUser};
};

} // namespace

class TestShapes : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;

private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        env_->logIn(kGroup, QString::fromLatin1(server::demo::kGroupName));
        ui::test::clearMessages();
    }
    void cleanup() { env_.reset(); }

    // ------------------------------------------------------------------ combo matching

    void matchIndex_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        const int first = int(core::MatchPolicy::ExactOrFirst);
        const int empty = int(core::MatchPolicy::ExactOrEmpty);
        const int three = int(core::MatchPolicy::FirstThreeOrEmpty);
        // Items: "001 - LA FORTUNA", "002 - EL TREBOL", " SECO ", "00"
        QTest::newRow("exact/first: blanks around an item") << first << "  SECO" << 2;
        QTest::newRow("exact/first: no match takes the first") << first << "SEC" << 0;
        QTest::newRow("exact/first: letter case counts") << first << "seco" << 0;
        QTest::newRow("exact/first: empty takes the first") << first << "" << 0;
        QTest::newRow("exact/empty: blanks around an item") << empty << "SECO  " << 2;
        QTest::newRow("exact/empty: no match") << empty << "SEC" << -1;
        QTest::newRow("exact/empty: empty") << empty << "" << -1;
        QTest::newRow("three: code only") << three << "002" << 1;
        QTest::newRow("three: code and more text") << three << "001xyz" << 0;
        QTest::newRow("three: first of two with the code") << three << "00 something" << -1;
        QTest::newRow("three: fewer than three never match") << three << "00" << -1;
        QTest::newRow("three: no item with the code") << three << "003" << -1;
        QTest::newRow("three: letter case counts") << three << " se" << -1;
        QTest::newRow("three: leading blank is a character") << three << " SECO" << 2;
        QTest::newRow("three: empty") << three << "" << -1;
    }
    void matchIndex()
    {
        QFETCH(int, policy);
        QFETCH(QString, typed);
        QFETCH(int, index);
        const QStringList items = {QStringLiteral("001 - LA FORTUNA"), QStringLiteral("002 - EL TREBOL"), QStringLiteral(" SECO "),
                                   QStringLiteral("00")};
        QCOMPARE(core::matchIndex(items, typed, core::MatchPolicy(policy)), index);
    }

    // Leaving a box matches it by its own policy; the save matches again before reading it.
    void boxMatchesOnLeaveAndBeforeSave()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* box = new QComboBox(&window);
        core::makePickList(box);
        box->addItems({QStringLiteral("001 - LA FORTUNA"), QStringLiteral("002 - EL TREBOL")});
        auto* other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        int settled = -2;
        core::matchOnLeave(box, core::MatchPolicy::FirstThreeOrEmpty, [&](int i) { settled = i; });
        QVERIFY(activate(&window));

        box->setFocus();
        box->setEditText(QStringLiteral("002"));
        other->setFocus();
        QCOMPARE(settled, 1);
        QCOMPARE(box->currentText(), QStringLiteral("002 - EL TREBOL"));

        box->setFocus();
        box->setEditText(QStringLiteral("02"));
        other->setFocus();
        QCOMPARE(settled, -1);
        QCOMPARE(box->currentText(), QString());
        QCOMPARE(box->currentIndex(), -1);

        // Typed and never left: the save's own match.
        box->setEditText(QStringLiteral("001 X"));
        QCOMPARE(core::matchedText(box), QStringLiteral("001 - LA FORTUNA"));
        box->setEditText(QStringLiteral("009"));
        QCOMPARE(core::matchedText(box), QString());
        QCOMPARE(box->currentText(), QString());
    }

    // ------------------------------------------------------------------ modal list

    void modalListKeys()
    {
        CheckList list;
        list.load({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}, {});
        bool checked = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* l = static_cast<CheckList*>(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            l->pick(2);
            l->lista->setFocus();
            QTest::keyClick(l->lista, Qt::Key_Return);
            QTest::keyClick(l->lista, Qt::Key_Enter);
            QCOMPARE(l->modified, 2);
            QTest::keyClick(l->lista, Qt::Key_Down);
            QCOMPARE(core::rowOf(l->lista->currentItem()), 3);
            QCOMPARE(core::rawValue(l->lista->currentItem(), 1).toString(), QStringLiteral("003"));
            checked = true;
            QTest::keyClick(l->lista, Qt::Key_Escape);  // clicks "Salir", which leaves
        });
        QCOMPARE(ui::execDialog(&list), int(QDialog::Accepted));
        QVERIFY(checked);
        QCOMPARE(list.left, 1);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    void modalListWithoutCancelButtonRejectsOnEscape()
    {
        core::ModalList list(QStringLiteral("Lista"));
        auto* view = new QTreeWidget(&list);
        (new QVBoxLayout(&list))->addWidget(view);
        ui::test::queueDialogAction([](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTest::keyClick(d->findChild<QTreeWidget*>(), Qt::Key_Escape);
        });
        QCOMPARE(ui::execDialog(&list), int(QDialog::Rejected));
    }

    void modalListLostLoadDisablesActionsAndReloadKeepsRow()
    {
        CheckList list;
        list.load({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}, {});
        list.pick(3);
        list.reload({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003"), QStringLiteral("004")});
        QCOMPARE(core::rowOf(list.lista->currentItem()), 3);
        list.reload({QStringLiteral("001")});  // shorter: the last row
        QCOMPARE(core::rowOf(list.lista->currentItem()), 1);
        core::connectionLost = 1;
        list.load({QStringLiteral("001")}, {});
        QVERIFY(!list.b_modificar->isEnabled());
        QVERIFY(list.b_salir->isEnabled());
    }

    void checkColumnHeaderAndUserTicks()
    {
        CheckList list;
        list.load({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}, {true, false, true});
        QCOMPARE(ticks(list.lista), QStringList({"x", "-", "x"}));
        QCOMPARE(list.userTicks, 0);  // the load's ticks are not the user's
        QVERIFY(activate(&list));

        QHeaderView* h = list.lista->header();
        const QPoint first(h->sectionViewportPosition(0) + 3, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, first);
        QCOMPARE(ticks(list.lista), QStringList({"x", "x", "x"}));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, first);
        QCOMPARE(ticks(list.lista), QStringList({"-", "-", "-"}));
        QCOMPARE(list.userTicks, 2);
        const QPoint second(h->sectionViewportPosition(1) + 5, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, second);  // another header does nothing
        QCOMPARE(ticks(list.lista), QStringList({"-", "-", "-"}));

        // The user's tick on one row, by its check box.
        QTreeWidgetItem* row2 = list.lista->topLevelItem(1);
        row2->setCheckState(0, Qt::Checked);  // as the view does for a click on the box
        QCOMPARE(list.userTicks, 3);
        QCOMPARE(list.checks->checkedItems(), QList<QTreeWidgetItem*>{row2});

        // A new load starts the toggle afresh.
        list.load({QStringLiteral("001"), QStringLiteral("002")}, {true, true});
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, first);
        QCOMPARE(ticks(list.lista), QStringList({"x", "x"}));
        QCOMPARE(list.userTicks, 4);
    }

    // ------------------------------------------------------------------ list actions

    void emptyListNotice()
    {
        QVERIFY(!core::noticeIfEmpty(3, core::notice::noRowsToModify));
        QVERIFY(ui::test::messages().empty());
        QVERIFY(core::noticeIfEmpty(0, core::notice::noRowsToModify));
        EXPECT_ONE_MESSAGE("No hay registros para modificar.          ", ui::Icon::Information);
    }

    void deleteFlow_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("reloads");
        const QString question = QStringLiteral("¿Desea eliminar el registro seleccionado?     ");
        QTest::newRow("cancel sends nothing") << false << "001" << int(core::DeleteOutcome::Cancelled) << true
                                              << QStringList{question} << 0;
        QTest::newRow("deleted and reloaded") << true << "001" << int(core::DeleteOutcome::Deleted) << false
                                              << QStringList{question} << 1;
        QTest::newRow("refused, not reloaded") << true << kGroup << int(core::DeleteOutcome::Refused) << true
                                               << QStringList{question, QStringLiteral("Registro no puede ser eliminado.          ")}
                                               << 0;
    }
    void deleteFlow()
    {
        QFETCH(bool, ok);
        QFETCH(QString, code);
        QFETCH(int, outcome);
        QFETCH(bool, stored);
        QFETCH(QStringList, messages);
        QFETCH(int, reloads);
        ui::test::queueAnswer(ok ? ui::Answer::Ok : ui::Answer::Cancel);
        int calls = 0, reloaded = 0;
        const auto result = core::deleteFlow(
            [&] {
                ++calls;
                core::Call del(QStringLiteral("actven"));
                del.ret(QStringLiteral("p0"), db::DataType::TinyInt)
                    .in(QStringLiteral("p1"), db::DataType::Char, 1, QStringLiteral("3"))
                    .in(QStringLiteral("p2"), db::DataType::Char, 3, code);
                del.run();
                return del.returnValue();
            },
            [&] { ++reloaded; });
        QCOMPARE(int(result), outcome);
        QCOMPARE(calls, ok ? 1 : 0);
        QCOMPARE(reloaded, reloads);
        QCOMPARE(agencyExists(env_->server(), code), stored);
        QCOMPARE(testenv::messageTexts(), messages);
        if (messages.size() == 2) QCOMPARE(int(ui::test::messages().back().icon), int(ui::Icon::Warning));
    }

    void deleteFlowLostConnectionShowsNoRefusal()
    {
        ui::test::queueAnswer(ui::Answer::Ok);
        int reloaded = 0;
        const auto result = core::deleteFlow(
            [] {
                core::connectionLost = 1;  // as a failed call leaves it
                return QVariant();
            },
            [&] { ++reloaded; });
        QCOMPARE(int(result), int(core::DeleteOutcome::Lost));
        QCOMPARE(reloaded, 0);
        QCOMPARE(int(ui::test::messages().size()), 1);  // the question only
    }

    // ------------------------------------------------------------------ editor outcomes

    void editorOutcomes_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("messages");
        const int stay = int(core::AfterSave::StayOnRefusal);
        const int close = int(core::AfterSave::Close);
        const QString incomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");
        const QString invalid = QStringLiteral("Monto no es válido.          ");
        QTest::newRow("stay: refusal keeps it open") << stay << "999" << "10" << 1 << false << QStringList{incomplete};
        QTest::newRow("stay: success closes") << stay << "001" << "10" << 1 << true << QStringList{};
        QTest::newRow("close: refusal closes") << close << "999" << "10" << 1 << true << QStringList{incomplete};
        QTest::newRow("zero amount sends nothing") << close << "001" << "0.00" << 0 << false << QStringList{invalid};
        QTest::newRow("empty amount sends nothing") << stay << "001" << "" << 0 << false << QStringList{invalid};
        QTest::newRow("a lone point sends nothing") << stay << "001" << "." << 0 << false << QStringList{invalid};
        QTest::newRow("a negative amount goes on") << stay << "001" << "-5" << 1 << true << QStringList{};
    }
    void editorOutcomes()
    {
        QFETCH(int, rule);
        QFETCH(QString, code);
        QFETCH(QString, amount);
        QFETCH(int, sent);
        QFETCH(bool, closed);
        QFETCH(QStringList, messages);
        core::formMode = 1;
        DeleteEditor editor{core::AfterSave(rule)};
        QCOMPARE(editor.windowTitle(), QStringLiteral("Prueba - Incluir"));
        bool stillOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = static_cast<DeleteEditor*>(d);
            e->tx_codigo->setText(code);
            e->tx_monto->setText(amount);
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            stillOpen = e->isVisible() && e->result() == 0;
            if (stillOpen) QTest::mouseClick(e->b_cancelar, Qt::LeftButton);
        });
        const int answer = ui::execDialog(&editor);
        QCOMPARE(editor.sent, sent);
        QCOMPARE(!stillOpen, closed);
        QCOMPARE(answer, int(closed ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(testenv::messageTexts(), messages);
        for (const auto& m : ui::test::messages()) QCOMPARE(int(m.icon), int(ui::Icon::Warning));
        QVERIFY(!ui::waitCursor());
    }

    void editorModeWord()
    {
        core::formMode = 2;
        DeleteEditor editor{core::AfterSave::Close};
        QCOMPARE(editor.windowTitle(), QStringLiteral("Prueba - Modificar"));
    }

    void saveResultOfAnOwnTable()
    {
        core::Call c(QStringLiteral("actven"));
        c.ret(QStringLiteral("p0"), db::DataType::TinyInt)
            .in(QStringLiteral("p1"), db::DataType::Char, 1, QStringLiteral("3"))
            .in(QStringLiteral("p2"), db::DataType::Char, 3, QStringLiteral("999"));
        QVERIFY(c.run());
        const core::OutcomeTable own = {{1, QStringLiteral("Otro.     "), ui::Icon::Critical}};
        const core::SaveOutcome* shown = nullptr;
        QCOMPARE(int(core::saveResult(c, own, &shown)), int(core::SaveResult::Refused));
        QVERIFY(shown);
        QCOMPARE(shown->text, QStringLiteral("Otro.     "));
        QCOMPARE(int(core::saveResult(c, {{2, QStringLiteral("x"), ui::Icon::Warning}})), int(core::SaveResult::Saved));
        core::connectionLost = 1;
        QCOMPARE(int(core::saveResult(c, own)), int(core::SaveResult::Lost));
    }

    // ------------------------------------------------------------------ dates

    void dates_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent");
        QTest::addRow("a date") << QVariant(QDate(2026, 3, 5)) << "05-03-2026" << "2026-03-05";
        QTest::addRow("a date and time") << QVariant(QDateTime(QDate(2026, 12, 31), QTime(23, 59))) << "31-12-2026" << "2026-12-31";
        QTest::addRow("sent form") << QVariant(QStringLiteral("2026-03-05")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("sent form with a time") << QVariant(QStringLiteral("2026-03-05 10:20:30")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("ISO with T") << QVariant(QStringLiteral("2026-03-05T10:20:30")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("shown form") << QVariant(QStringLiteral("05-03-2026")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("slashes, day first") << QVariant(QStringLiteral("05/03/2026")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("slashes, year first") << QVariant(QStringLiteral("2026/03/05")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("digits only") << QVariant(QStringLiteral("20260305")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("blanks around") << QVariant(QStringLiteral(" 2026-03-05 ")) << "05-03-2026" << "2026-03-05";
        QTest::addRow("no such day") << QVariant(QStringLiteral("2026-02-30")) << "2026-02-30" << "";
        QTest::addRow("not a date") << QVariant(QStringLiteral("mañana")) << "mañana" << "";
        QTest::addRow("null") << QVariant() << "" << "";
    }
    void dates()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        QCOMPARE(core::showServerDate(value), shown);
        const auto d = core::readDate(value);
        QCOMPARE(d.has_value(), !sent.isEmpty());
        if (!d) return;
        QCOMPARE(core::sendDate(*d), sent);
        // What is shown and what is sent both read back as the same day.
        QCOMPARE(core::readDate(core::showDate(*d)), d);
        QCOMPARE(core::readDate(core::sendDate(*d)), d);
    }

    void pickerReportsATypedDateOnce()
    {
        PickerWindow window;
        core::DatePicker* picker = window.picker;
        QLineEdit* other = window.other;
        QSignalSpy spy(picker, &core::DatePicker::changedByUser);
        picker->setDateFromCode(QDate(2026, 1, 1));
        picker->setDate(QDate(2026, 1, 2));  // the program's own change
        QCOMPARE(picker->text(), QStringLiteral("02-01-2026"));
        QVERIFY(activate(&window));
        picker->setFocus();
        picker->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(picker, QStringLiteral("15032026"));
        QCOMPARE(picker->date(), QDate(2026, 3, 15));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDate(), QDate(2026, 3, 15));
        other->setFocus();  // leaving reports nothing more
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        picker->setDateFromCode(QDate(2026, 4, 1));
        other->setFocus();
        QCOMPARE(spy.count(), 1);
    }

    // A date typed whole is taken and reported once when it exists and the server's date
    // type can hold it; otherwise the box goes back to its last date and reports nothing.
    void pickerTakesOnlyRealDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("taken");
        QTest::addColumn<int>("reports");
        const QDate before(2026, 1, 2);
        QTest::newRow("a real date") << "15032026" << QDate(2026, 3, 15) << 1;
        QTest::newRow("29 February of a leap year") << "29022028" << QDate(2028, 2, 29) << 1;
        QTest::newRow("31 February") << "31022026" << before << 0;
        QTest::newRow("29 February of another year") << "29022026" << before << 0;
        QTest::newRow("31 April") << "31042026" << before << 0;
        QTest::newRow("month 13") << "01132026" << before << 0;
        QTest::newRow("day 00") << "00012026" << before << 0;
        QTest::newRow("year 0000") << "12010000" << before << 0;
        QTest::newRow("first day of the range") << "01011753" << QDate(1753, 1, 1) << 1;
        QTest::newRow("day before the range") << "31121752" << before << 0;
        QTest::newRow("last day of the range") << "31129999" << QDate(9999, 12, 31) << 1;
    }
    void pickerTakesOnlyRealDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, taken);
        QFETCH(int, reports);
        PickerWindow window;
        core::DatePicker* picker = window.picker;
        QLineEdit* other = window.other;
        QCOMPARE(picker->minimumDate(), QDate(1753, 1, 1));
        QCOMPARE(picker->maximumDate(), QDate(9999, 12, 31));
        QSignalSpy spy(picker, &core::DatePicker::changedByUser);
        picker->setDateFromCode(QDate(2026, 1, 2));
        QVERIFY(activate(&window));
        picker->setFocus();
        picker->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(picker, typed);
        QTest::keyClick(picker, Qt::Key_Return);
        other->setFocus();
        QCOMPARE(picker->date(), taken);
        QCOMPARE(picker->text(), core::showDate(taken));
        QCOMPARE(spy.count(), reports);
        if (reports) QCOMPARE(spy.at(0).at(0).toDate(), taken);
    }

    void pickerReportsACalendarChoice()
    {
        core::DatePicker picker;
        QSignalSpy spy(&picker, &core::DatePicker::changedByUser);
        picker.setDateFromCode(QDate(2026, 5, 10));
        QVERIFY(activate(&picker));
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(picker.width() - 6, picker.height() / 2));  // the arrow
        QCalendarWidget* calendar = picker.calendarWidget();
        QVERIFY(calendar->isVisible());
        QWidget* days = calendar->focusWidget() ? calendar->focusWidget() : calendar;
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(picker.date(), QDate(2026, 5, 11));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDate(), QDate(2026, 5, 11));
    }

    // The arrow keys move between the date's parts, each selected whole, and stop at the
    // ends; the part reached takes the digits typed next. Tab leaves the box.
    void pickerArrowKeysWalkTheParts_data()
    {
        QTest::addColumn<QString>("from");  // the part selected first
        QTest::addColumn<QString>("keys");  // "<" Left, ">" Right
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("taken");
        QTest::newRow("day, Right: month") << "day" << ">" << "month" << "04" << QDate(2026, 4, 2);
        QTest::newRow("month, Right: year") << "month" << ">" << "year" << "2027" << QDate(2027, 1, 2);
        QTest::newRow("year, Right: stays") << "year" << ">" << "year" << "2028" << QDate(2028, 1, 2);
        QTest::newRow("year, Left: month") << "year" << "<" << "month" << "11" << QDate(2026, 11, 2);
        QTest::newRow("month, Left: day") << "month" << "<" << "day" << "20" << QDate(2026, 1, 20);
        QTest::newRow("day, Left: stays") << "day" << "<" << "day" << "15" << QDate(2026, 1, 15);
        QTest::newRow("day, Right twice: year") << "day" << ">>" << "year" << "2030" << QDate(2030, 1, 2);
    }
    void pickerArrowKeysWalkTheParts()
    {
        QFETCH(QString, from);
        QFETCH(QString, keys);
        QFETCH(QString, to);
        QFETCH(QString, typed);
        QFETCH(QDate, taken);
        const QHash<QString, QDateTimeEdit::Section> parts{
            {"day", QDateTimeEdit::DaySection}, {"month", QDateTimeEdit::MonthSection}, {"year", QDateTimeEdit::YearSection}};
        PickerWindow window;
        core::DatePicker* picker = window.picker;
        picker->setDateFromCode(QDate(2026, 1, 2));
        QVERIFY(activate(&window));
        picker->setFocus();
        picker->setSelectedSection(parts.value(from));
        for (QChar k : keys) QTest::keyClick(picker, k == u'>' ? Qt::Key_Right : Qt::Key_Left);
        QVERIFY(picker->hasFocus());
        QCOMPARE(picker->currentSection(), parts.value(to));
        QCOMPARE(picker->date(), QDate(2026, 1, 2));
        QTest::keyClicks(picker, typed);
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(picker->date(), taken);
        QTest::keyClick(picker, Qt::Key_Tab);
        QVERIFY(window.other->hasFocus());
    }

    // A date typed key by key into the box, however the box was entered, in the form every
    // box shows or another: a separator moves to the next part unless the part before was
    // typed whole, never out of the box, and does nothing at the year. The date is taken (or
    // refused) as typed digits are; Tab then leaves the box.
    void pickerTypedForms_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // before Tab
        QTest::addColumn<QDate>("taken");
        QTest::addColumn<int>("reports");
        const QDate before(2026, 1, 2);
        const QDate day(2026, 12, 13);
        // Every form from Tab; from the box's other ways in, the whole dates and one refused.
        for (const QString& way : PickerTyping::entryWays()) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", qPrintable(way), name) << way;
            };
            row("as shown") << "13-12-2026" << "13-12-2026" << day << 1;
            row("slashes") << "13/12/2026" << "13-12-2026" << day << 1;
            row("dots") << "13.12.2026" << "13-12-2026" << day << 1;
            row("digits only") << "13122026" << "13-12-2026" << day << 1;
            row("31 February, as shown") << "31-02-2026" << "02-01-2026" << before << 0;
            if (way != QLatin1String("Tab")) continue;
            row("one digit a part") << "3-4-2026" << "03-04-2026" << QDate(2026, 4, 3) << 1;
            row("one digit, then two") << "3/12/2026" << "03-12-2026" << QDate(2026, 12, 3) << 1;
            row("a separator first keeps the day") << "-12-2026" << "02-12-2026" << QDate(2026, 12, 2) << 1;
            row("two separators keep the month") << "13--2027" << "13-01-2027" << QDate(2027, 1, 13) << 1;
            row("a separator within the year") << "13-12-20-26" << "13-12-2026" << day << 1;
            row("a separator within a year cut short") << "13-12-20-2" << "13-12-202" << before << 0;
            row("separators after the year") << "13-12-2026-./" << "13-12-2026" << day << 1;
            // The day is taken on leaving; back by Tab, the separator moves on from the day.
            row("a day typed whole, the box left and back") << "13\t\t-12-2026" << "13-12-2026" << day << 2;
            row("month 13, as shown") << "01-13-2026" << "02-01-2026" << before << 0;
        }
    }
    void pickerTypedForms()
    {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QDate, taken);
        QFETCH(int, reports);
        PickerTyping t(QDate(2026, 1, 2));
        QVERIFY(t.start());
        QVERIFY(t.enter(entry));
        QCOMPARE(t.picker->currentSection(), QDateTimeEdit::DaySection);
        QCOMPARE(t.picker->findChild<QLineEdit*>()->selectedText(), QStringLiteral("02"));
        QVERIFY(testenv::typeIntoFocus(typed));
        QCOMPARE(QApplication::focusWidget(), t.picker);
        QCOMPARE(t.window.other->text(), QString());
        QCOMPARE(t.picker->text(), shown);
        QVERIFY(t.leave());
        QCOMPARE(t.picker->date(), taken);
        QCOMPARE(t.picker->text(), core::showDate(taken));
        QCOMPARE(t.spy.count(), reports);
    }

    // A click on a part of the date selects it whole, whether the box had the focus or not,
    // and the digits typed next replace it; a separator typed next moves to the next part. A
    // click beside the text selects the day.
    void pickerClickSelectsAPart_data()
    {
        QTest::addColumn<QString>("before");  // typed before the click, from the other box
        QTest::addColumn<int>("position");    // where the click leaves the caret
        QTest::addColumn<double>("along");    // which of those points: 0 the first, 1 the last
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("taken");
        QTest::newRow("day") << "" << 1 << 0.5 << "14" << "13" << "13-12-2026" << QDate(2026, 12, 13);
        QTest::newRow("month") << "" << 4 << 0.5 << "12" << "11" << "14-11-2026" << QDate(2026, 11, 14);
        QTest::newRow("year") << "" << 8 << 0.5 << "2026" << "2027" << "14-12-2027" << QDate(2027, 12, 14);
        QTest::newRow("year, before its first digit") << "" << 6 << 0.5 << "2026" << "2025" << "14-12-2025" << QDate(2025, 12, 14);
        QTest::newRow("month, in the box") << "\t" << 4 << 0.5 << "12" << "03" << "14-03-2026" << QDate(2026, 3, 14);
        QTest::newRow("day, in the box") << "\t" << 1 << 0.5 << "14" << "09" << "09-12-2026" << QDate(2026, 12, 9);
        QTest::newRow("day, then a separator") << "" << 1 << 0.5 << "14" << "5-6" << "05-06-2026" << QDate(2026, 6, 5);
        QTest::newRow("month after a day typed whole, then a separator")
            << "\t13" << 4 << 0.5 << "12" << "-2027" << "13-12-2027" << QDate(2027, 12, 13);
        QTest::newRow("year, on its last digit") << "" << 10 << 0.0 << "2026" << "2027" << "14-12-2027" << QDate(2027, 12, 14);
        // Beside the text, a whole date typed replaces the whole date.
        QTest::newRow("beside the text") << "" << 10 << 1.0 << "14" << "13122026" << "13-12-2026" << QDate(2026, 12, 13);
        QTest::newRow("beside the text, in the box at the year")
            << "\t13-12" << 10 << 1.0 << "13" << "01-01-2027" << "01-01-2027" << QDate(2027, 1, 1);
    }
    void pickerClickSelectsAPart()
    {
        QFETCH(QString, before);
        QFETCH(int, position);
        QFETCH(double, along);
        QFETCH(QString, selected);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QDate, taken);
        PickerTyping t(QDate(2026, 12, 14));
        QVERIFY(t.start());
        QVERIFY(testenv::typeIntoFocus(before));
        QVERIFY(testenv::clickAtCaret(t.picker, position, along));
        QCOMPARE(QApplication::focusWidget(), t.picker);
        QCOMPARE(t.picker->findChild<QLineEdit*>()->selectedText(), selected);
        QVERIFY(testenv::typeIntoFocus(typed));
        QCOMPARE(t.picker->text(), shown);
        QVERIFY(t.leave());
        QCOMPARE(t.picker->date(), taken);
        QCOMPARE(t.spy.count(), 1);
    }

    // ------------------------------------------------------------------ load guard, cursor

    void tickSkippedDuringALoad()
    {
        core::LoadGuard loading;
        int ticks = 0;
        const auto tick = loading.skipWhileRunning([&] { ++ticks; });
        tick();
        QCOMPARE(ticks, 1);
        {
            auto scope = loading.hold();
            QVERIFY(loading.running());
            tick();
            {
                auto inner = loading.hold();
                tick();
            }
            QVERIFY(loading);
            tick();
        }
        QCOMPARE(ticks, 1);
        QVERIFY(!loading.running());
        tick();
        QCOMPARE(ticks, 2);
    }

    void nestedWaitCursorOutlivesInnerCalls()
    {
        QVERIFY(!ui::waitCursor());
        {
            core::WaitCursor busy;
            QVERIFY(ui::waitCursor());
            core::Call kind(QStringLiteral("gettpl"));
            kind.out(QStringLiteral("p1"), db::DataType::Integer).in(QStringLiteral("p2"), db::DataType::Char, 3, kGroup);
            QVERIFY(kind.run());
            QVERIFY(ui::waitCursor());  // still on after the inner call
            {
                core::WaitCursor inner;
            }
            QVERIFY(ui::waitCursor());
            QVERIFY(core::runInTransaction([] { return true; }));
            QVERIFY(ui::waitCursor());
        }
        QVERIFY(!ui::waitCursor());
        core::Call alone(QStringLiteral("gettpl"));
        alone.out(QStringLiteral("p1"), db::DataType::Integer).in(QStringLiteral("p2"), db::DataType::Char, 3, kGroup);
        QVERIFY(alone.run());
        QVERIFY(!ui::waitCursor());  // a call on its own turns it off at its end
        QCOMPARE(core::WaitCursor::depth(), 0);
    }

    // ------------------------------------------------------------------ amount boxes

    void amountBoxSwallowsCaretKeys_data()
    {
        QTest::addColumn<bool>("swallow");
        QTest::addColumn<QString>("after");
        // "12" with the caret at the end; Left, Home, Delete, then "5".
        QTest::newRow("swallowing box") << true << "125";
        QTest::newRow("plain box") << false << "25";
    }
    void amountBoxSwallowsCaretKeys()
    {
        QFETCH(bool, swallow);
        QFETCH(QString, after);
        QLineEdit box;
        core::AmountBoxRules rules;
        rules.allowMinus = true;
        rules.swallowCaretKeys = swallow;
        core::installMontoFilter(&box, rules);
        QVERIFY(activate(&box));
        QTest::keyClicks(&box, QStringLiteral("12"));
        box.deselect();
        box.setCursorPosition(2);
        QTest::keyClick(&box, Qt::Key_Left);
        QTest::keyClick(&box, Qt::Key_Home);
        QTest::keyClick(&box, Qt::Key_Delete);
        for (int k : {int(Qt::Key_PageUp), int(Qt::Key_Up), int(Qt::Key_Insert)}) QTest::keyClick(&box, Qt::Key(k));
        QTest::keyClick(&box, Qt::Key_5);
        QCOMPARE(box.text(), after);
    }
};

QTEST_MAIN(TestShapes)
#include "tst_shapes.moc"
