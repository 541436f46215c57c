// The shared list shapes serving a plain list window: a QTreeWidget list with columns,
// loaded from the stand-in, with a type-ahead search of its own box length and message, and
// a name column that narrows when the list holds more rows than fit.
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/typeahead.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A list of the group's agencies in name order, as later subsystems' list windows are built.
class PlainList : public core::ListWindow {
public:
    PlainList(const core::TypeAheadOptions& options) : core::ListWindow(QStringLiteral("Lista"))
    {
        lista = new QTreeWidget(this);
        lista->setObjectName(QStringLiteral("lista"));
        lista->setRootIsDecorated(false);
        lista->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nombre")});
        tx_busc = core::makeBox(QStringLiteral("tx_busc"), this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(lista);
        layout->addWidget(tx_busc);
        typeAhead = new core::TypeAhead(lista, tx_busc, core::TypeAhead::listRows(lista, 0), options);
        connect(lista, &QTreeWidget::itemClicked, this, [this] { typeAhead->clearBox(); });
    }

    void load()
    {
        core::Call c(QStringLiteral("busvev"));
        c.in(QStringLiteral("d1"), db::DataType::Char, 3, core::groupCode).in(QStringLiteral("d2"), db::DataType::Char, 30, QString());
        if (!c.run()) return;
        lista->clear();
        QList<QTreeWidgetItem*> items;
        while (c.next()) {
            // The displayed code is decorated; the search goes by the raw code beside it.
            auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("[") + c.text(QStringLiteral("codven")) + QStringLiteral("]"),
                                                         c.text(QStringLiteral("nomven"))});
            core::setRawValue(item, 0, c.field(QStringLiteral("codven")));
            core::setRowIndex(item, int(items.size()) + 1);
            items << item;
        }
        lista->addTopLevelItems(items);
        core::fitNameColumn(lista, {.column = 1}, int(items.size()));
    }

    QString currentCode() const
    {
        return lista->currentItem() ? core::rawValue(lista->currentItem(), 0).toString() : QString();
    }

    QTreeWidget* lista;
    QLineEdit* tx_busc;
    core::TypeAhead* typeAhead;
};

void addAgencies(server::Server& s, int count)
{
    s.run([count](server::Call& c) {
        for (int i = 0; i < count; ++i)
            c.exec(QStringLiteral("INSERT INTO agencies (grp, codven, nomven) VALUES ('B01', ?, ?)"),
                   {QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("ZZ EXTRA %1").arg(i)});
    });
}

} // namespace

class TestListShapes : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;

private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        env_->connect();
        env_->bindSession(QStringLiteral("B01"));
    }
    void cleanup() { env_.reset(); }

    void typeAheadOnAPlainList_data()
    {
        QTest::addColumn<int>("boxLength");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("keys");   // one key each; "\b" is Backspace
        QTest::addColumn<QStringList>("boxes");  // the search box after each key
        QTest::addColumn<QStringList>("codes");  // the selected code after each key
        QTest::addColumn<int>("notFound");
        const QString codigo = QStringLiteral("Código no existe.          ");
        const QString usuario = QStringLiteral("Usuario no existe.          ");
        // Rows in name order: A01, 022, 005, 029, 012, 002, ... so "0" finds 022 first and
        // "00" finds 005.
        QTest::newRow("three, a fourth key starts afresh")
            << 3 << codigo << QStringList{"0", "0", "1", "2"} << QStringList{"0", "00", "001", "2"}
            << QStringList{"022", "005", "001", "001"} << 1;
        QTest::newRow("six, a fourth key goes on")
            << 6 << usuario << QStringList{"0", "0", "1", "2"} << QStringList{"0", "00", "001", "0012"}
            << QStringList{"022", "005", "001", "001"} << 1;
        QTest::newRow("six full, the seventh starts afresh")
            << 6 << usuario << QStringList{"a", "0", "1", "x", "y", "z", "0", "\b"}
            << QStringList{"A", "A0", "A01", "A01X", "A01XY", "A01XYZ", "0", ""}
            << QStringList{"A01", "A01", "A01", "A01", "A01", "A01", "022", "022"} << 3;
    }
    void typeAheadOnAPlainList()
    {
        QFETCH(int, boxLength);
        QFETCH(QString, message);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, codes);
        QFETCH(int, notFound);
        PlainList w({boxLength, message});
        w.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.lista->topLevelItemCount(), int(testenv::agencyCodes(env_->server()).size()));
        QCOMPARE(w.tx_busc->maxLength(), boxLength);
        ui::test::clearMessages();
        for (int i = 0; i < keys.size(); ++i) {
            if (keys[i] == "\b")
                QTest::keyClick(w.lista, Qt::Key_Backspace);
            else
                QTest::keyClick(w.lista, keys[i].at(0).toLatin1());
            QCOMPARE(w.tx_busc->text(), boxes[i]);
            QCOMPARE(w.currentCode(), codes[i]);
        }
        QCOMPARE(int(ui::test::messages().size()), notFound);
        for (const auto& m : ui::test::messages()) {
            QCOMPARE(m.text, message);
            QCOMPARE(m.icon, ui::Icon::Warning);
        }
    }

    void nameColumnNarrowsAboveFifteenRows_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("width");
        QTest::newRow("15 rows") << 15 << 3600 / 15;
        QTest::newRow("16 rows") << 16 << 3340 / 15;
    }
    void nameColumnNarrowsAboveFifteenRows()
    {
        QFETCH(int, listed);
        QFETCH(int, width);
        testenv::exec(env_->server(), QStringLiteral("DELETE FROM agencies WHERE grp = 'B01' AND codven <> 'B01'"));
        addAgencies(env_->server(), listed);
        PlainList w({});
        w.load();
        QCOMPARE(w.lista->topLevelItemCount(), listed);
        QCOMPARE(w.lista->columnWidth(1), width);
    }
};

QTEST_MAIN(TestListShapes)
#include "tst_listshapes.moc"
