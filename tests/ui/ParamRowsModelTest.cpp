// The parameter rows' model: what a view and a screen reader get of each
// row, what a view may edit, and the settings kept or dropped by a change.
#include "ui/ParamRowsModel.h"

#include "core/Errors.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

namespace {

using TEditStyle = TParamRowsModel::TEditStyle;
constexpr int kKey = TParamRowsModel::kKeyColumn;
constexpr int kValue = TParamRowsModel::kValueColumn;

} // namespace

// Qt Test runs the private slots one by one, and each test builds its own model, so no rows or
// settings pass from one to the next.
class TParamRowsModelTest final : public QObject {
    Q_OBJECT

private slots:
    // Feeds cellsByRole, which Qt Test pairs with it by the _data suffix and runs once per row.
    // The names and types here must match the QFETCH lines there, hence the int casts on the enum
    // values.
    void cellsByRole_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("key shown") << kKey << int(Qt::DisplayRole) << QVariant("PtrSize");
        QTest::newRow("value shown") << kValue << int(Qt::DisplayRole) << QVariant("$4");
        QTest::newRow("value edited") << kValue << int(Qt::EditRole) << QVariant("$4");
        QTest::newRow("value read out") << kValue << int(Qt::AccessibleTextRole) << QVariant("$4");
        // The two descriptions cross over: the value cell is described by its key and the key cell
        // by its value, so either cell alone yields the whole pair.
        QTest::newRow("value described by its key")
            << kValue << int(Qt::AccessibleDescriptionRole) << QVariant("PtrSize");
        QTest::newRow("key read out") << kKey << int(Qt::AccessibleTextRole) << QVariant("PtrSize");
        QTest::newRow("key described by its value")
            << kKey << int(Qt::AccessibleDescriptionRole) << QVariant("$4");
        // A default QVariant is invalid, meaning the key column has no answer for this role.
        QTest::newRow("no style on a key") << kKey << TParamRowsModel::kEditStyleRole << QVariant();
        QTest::newRow("style of a value")
            << kValue << TParamRowsModel::kEditStyleRole << QVariant(int(TEditStyle::PickList));
        QTest::newRow("pick list")
            << kValue << TParamRowsModel::kPickListRole << QVariant(QStringList{"A", "B"});
    }
    void cellsByRole() {
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        TParamRowsModel model;
        // The row under test is the second, so an answer taken from the wrong row would show File
        // or x instead of PtrSize or $4. The settings come after Assign, which drops them.
        model.Assign({"File=x", "PtrSize=$4"});
        model.SetEditStyle(1, TEditStyle::PickList);
        model.SetPickList(1, {"A", "B"});
        QCOMPARE(model.data(model.index(1, column), role), expected);
    }

    // Keys are fixed; a value typed through the view reaches the row as
    // UTF-8 and keeps the row's key as it was written.
    void onlyValuesAreEdited() {
        TParamRowsModel model;
        // Attached while the model is still empty, so it watches the Assign below too and reports
        // a broken model contract as a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Assign({"Motorola=False", "noequals"});
        QVERIFY(!(model.flags(model.index(0, kKey)) & Qt::ItemIsSelectable));
        QVERIFY(!(model.flags(model.index(0, kKey)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, kValue)) & Qt::ItemIsEditable);
        QVERIFY(!model.setData(model.index(0, kKey), "Other"));
        // Created after the refused key edit, so it records only what the accepted edit emits. The
        // count check must precede front(), which needs a non-empty list.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // One UTF-16 unit goes in and the row holds two bytes, C3 A9.
        QVERIFY(model.setData(model.index(0, kValue), QStringLiteral("\u00e9")));
        QCOMPARE(model.Rows().Line(0), std::string("Motorola=\xC3\xA9"));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(changed.front()[0].toModelIndex(), model.index(0, kValue));
        // A line without an equals sign has an empty key, so setting its value replaces the whole
        // text: noequals becomes =v.
        QVERIFY(model.setData(model.index(1, kValue), "v"));
        QCOMPARE(model.Rows().Line(1), std::string("=v"));
        QVERIFY(!model.setData(model.index(0, kValue), 7, TParamRowsModel::kEditStyleRole));
        QCOMPARE(model.headerData(kKey, Qt::Horizontal).toString(), QStringLiteral("Key"));
        QCOMPARE(model.headerData(kValue, Qt::Horizontal).toString(), QStringLiteral("Value"));
    }

    // A change keeps the settings of the rows that stay, gives new rows the
    // plain style, and is published as far as it got when it throws; new
    // rows drop every setting.
    void settingsFollowTheRows() {
        TParamRowsModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Assign({"a=1", "b=2", "c=3"});
        model.SetEditStyle(0, TEditStyle::Ellipsis);
        model.SetEditStyle(2, TEditStyle::PickList);
        // The unknown key d is appended as row 3, leaving the indexes of the first three rows
        // unchanged.
        model.Modify([](TParamRows& rows) { rows.SetValue("d", "4"); });
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(model.EditStyle(0) == TEditStyle::Ellipsis);
        QVERIFY(model.EditStyle(3) == TEditStyle::Simple);
        // The callback cuts four rows to one before throwing. The exception reaches the caller,
        // yet the model already shows the single row with value 9, and row 0 keeps its Ellipsis
        // style.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, model.Modify([](TParamRows& rows) {
            rows.Assign({"a=9"});
            throw std::runtime_error("half done");
        }));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, kValue)).toString(), QStringLiteral("9"));
        QVERIFY(model.EditStyle(0) == TEditStyle::Ellipsis);
        // With one row left, index 1 is out of range and throws rather than giving a default
        // style.
        QVERIFY_THROWS_EXCEPTION(EListError, model.EditStyle(1));
        model.Modify([](TParamRows& rows) { rows.SetValue("b", "2"); });
        QVERIFY(model.EditStyle(1) == TEditStyle::Simple);
        // Unlike rows.Assign inside Modify, the model's own Assign resets row 0 to Simple, even
        // though key a is still there.
        model.Assign({"a=1", "b=2"});
        QVERIFY(model.EditStyle(0) == TEditStyle::Simple);
        QVERIFY(model.PickList(1).isEmpty());
    }
};

// Supplies main. The moc include has to follow because the Q_OBJECT class is defined in this
// source file, not in a header.
QTEST_MAIN(TParamRowsModelTest)
#include "ParamRowsModelTest.moc"
