// The spin edit as the graph window uses it: range 2 to 100, typed text that
// passes on unclamped, clamping by the arrows and when the focus leaves.

#include "platform/SpinEdit.h"

#include "support/QtTestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

using platform::SpinEdit;

namespace {

// A shown, active window with the spin edit (2..100, text "10") and a push
// button to take the focus away.
struct SpinWindow
{
    // The widget must be declared first: members initialise in declaration order, and both
    // pointers below take it as parent. It also owns those two, so Qt deletes them with the window
    // and the raw pointers must not be deleted.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SpinEdit* spin = new SpinEdit(window.get());
    QPushButton* button = new QPushButton(QStringLiteral("Медианы"), window.get());

    SpinWindow()
    {
        spin->setMinValue(2);
        spin->setMaxValue(100);
        spin->setText(QStringLiteral("10"));
        // The size 65 by 22 is what layout() checks. The box covers rows 8 to 29 and the button
        // starts at row 40, so a click on one cannot land on the other.
        spin->setGeometry(81, 8, 65, 22);
        button->setGeometry(8, 40, 88, 25);
        window->resize(200, 80);
        window->show();
        window->activateWindow();
        spin->setFocus();
    }

    // Activation may come some time after show(), and a widget has the focus only in an active
    // window, so this waits first and asks about the focus second. A timeout gives false, and the
    // callers stop there through QVERIFY instead of sending keys to an unfocused editor.
    bool ready() const
    {
        return QTest::qWaitForWindowActive(window.get()) && spin->lineEdit()->hasFocus();
    }

    // A click on an arrow where the spin box draws it.
    void clickArrow(bool up) const
    {
        // The rectangle is taken in the spin edit's own coordinates, the same ones mouseClick()
        // expects for its target.
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->arrowRect(up).center());
    }

    // Typing over the whole text, as a user does after selecting it.
    void type(const QString& keys) const
    {
        // Delete is a keystroke of its own, so the text is empty for a moment and changed() fires
        // once before the first typed character. Tests that start their spy before calling this
        // must count it: "1234" with room for three characters gives 1 + 3 = 4.
        spin->lineEdit()->selectAll();
        QTest::keyClick(spin->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(spin->lineEdit(), keys);
    }
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. A new SpinWindow is built for each run, so no text or focus
// carries over from one row to the next.
class SpinEditTest : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void typedNumbersPassUnclamped_data();
    void typedNumbersPassUnclamped();
    void leavingClamps_data();
    void leavingClamps();
    void leavingComesBeforeTheButtonsCommand();
    void notANumberReadsAsMinimum_data();
    void notANumberReadsAsMinimum();
    void stepping_data();
    void stepping();
    void wheelAndPageKeys_data();
    void wheelAndPageKeys();
    void arrowsKeepTheFocus();
    void threeCharactersAtMost();
    void changedOnEveryChange();
};

void SpinEditTest::layout()
{
    SpinWindow w;
    QVERIFY(w.ready());
    const QRect up = w.spin->arrowRect(true);
    const QRect down = w.spin->arrowRect(false);
    const QRect edit = w.spin->lineEdit()->geometry();
    QCOMPARE(w.spin->size(), QSize(65, 22));
    QVERIFY(up.bottom() < down.top()); // up above down
    QVERIFY(up.right() >= 60);         // at the right edge, inside the frame
    // The box has rows 0 to 21, so the down arrow may end at most three rows above the bottom
    // edge.
    QVERIFY(down.bottom() >= 18);
    QVERIFY(edit.right() < up.left()); // the text beside them
    QVERIFY(edit.height() >= 16);
}

void SpinEditTest::typedNumbersPassUnclamped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("1, below the minimum") << "1" << 1;
    QTest::newRow("150, above the maximum") << "150" << 150;
    QTest::newRow("999") << "999" << 999;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("-5") << "-5" << -5;
    QTest::newRow("in range") << "57" << 57;
}

void SpinEditTest::typedNumbersPassUnclamped()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    SpinWindow w;
    QVERIFY(w.ready());
    w.type(typed);
    // The value is read before the text on purpose: the text check then also shows that reading a
    // number outside the range, such as 150, does not rewrite it.
    QCOMPARE(w.spin->value(), value);
    QCOMPARE(w.spin->text(), typed);
}

void SpinEditTest::leavingClamps_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changes"); // changed() when the focus leaves
    QTest::newRow("150 becomes 100") << "150"
                                     << "100" << 1;
    QTest::newRow("999 becomes 100") << "999"
                                     << "100" << 1;
    QTest::newRow("1 becomes 2") << "1"
                                 << "2" << 1;
    QTest::newRow("-5 becomes 2") << "-5"
                                  << "2" << 1;
    QTest::newRow("in range stays, no change") << "57"
                                               << "57" << 0;
    QTest::newRow("the maximum stays") << "100"
                                       << "100" << 0;
    QTest::newRow("not a number becomes 2") << "ab"
                                            << "2" << 1;
}

void SpinEditTest::leavingClamps()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(int, changes);
    SpinWindow w;
    QVERIFY(w.ready());
    w.type(typed);
    // The spy starts after the typing, so it counts only what leaving the field causes: one change
    // for 150 to 100, none for 57.
    QSignalSpy changed(w.spin, &SpinEdit::changed);
    // In an active window the focus moves within this call, so the text can be compared at once
    // without running the event loop.
    w.button->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.spin->text(), after);
    QCOMPARE(changed.count(), changes);
}

// The graph window resizes its grids for the clamped count before a clicked
// button's calculation reads them.
void SpinEditTest::leavingComesBeforeTheButtonsCommand()
{
    SpinWindow w;
    QVERIFY(w.ready());
    w.type(QStringLiteral("150"));
    QStringList events;
    QObject::connect(w.spin, &SpinEdit::changed, w.window.get(),
                     [&] { events << QStringLiteral("changed ") + w.spin->text(); });
    QObject::connect(w.button, &QPushButton::clicked, w.window.get(),
                     [&] { events << QStringLiteral("clicked ") + w.spin->text(); });
    // The press moves the focus to the button, which clamps 150 to 100, and only the release emits
    // clicked(). Both handlers are connected after the typing, which keeps the changes made by the
    // keystrokes out of the list.
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(events, (QStringList{QStringLiteral("changed 100"), QStringLiteral("clicked 100")}));
}

void SpinEditTest::notANumberReadsAsMinimum_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("a sign alone") << "+";
    QTest::newRow("a minus alone") << "-";
    QTest::newRow("a number and more") << "12a";
    // Too large for an int, so the conversion fails and the result is the minimum 2, not the
    // maximum 100 that a readable 150 is clamped to.
    QTest::newRow("beyond 32 bits") << "99999999999";
}

// Reading has a side effect here: asking for the value of unreadable text replaces that text with
// the minimum and emits changed(). No keys or focus are involved, so the window need not be
// active.
void SpinEditTest::notANumberReadsAsMinimum()
{
    QFETCH(QString, text);
    SpinWindow w;
    w.spin->setText(text);
    // Created after setText(), so the single change counted below is the repair and not the
    // setting of the bad text.
    QSignalSpy changed(w.spin, &SpinEdit::changed);
    QCOMPARE(w.spin->value(), 2);
    QCOMPARE(w.spin->text(), QStringLiteral("2"));
    QCOMPARE(changed.count(), 1);
    // Now a number: reading again changes nothing.
    QCOMPARE(w.spin->value(), 2);
    QCOMPARE(changed.count(), 1);
}

// The expected texts follow one order: read the text, with the minimum for anything unreadable,
// step by one, then clamp. Down from 150 is 149 and so 100; clamping first would give 99. Up from
// "x" is 2 + 1 = 3, reported as one change with no stop at "2".
void SpinEditTest::stepping_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changes");

    for (const bool byKey : {false, true}) {
        // Adds a row under a tag such as "key: up from 10" and fills its first column. The
        // returned reference lets the caller stream the other four values, which must follow the
        // order of the addColumn() calls.
        const auto row = [byKey](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", byKey ? "key" : "button", name) << byKey;
        };
        row("up from 10") << "10" << true << "11" << 1;
        row("down from 10") << "10" << false << "9" << 1;
        row("up at the maximum") << "100" << true << "100" << 0;
        row("down at the minimum") << "2" << false << "2" << 0;
        row("up from typed 150") << "150" << true << "100" << 1;
        row("down from typed 150") << "150" << false << "100" << 1;
        row("down from typed 0") << "0" << false << "2" << 1;
        row("up from text not a number") << "x" << true << "3" << 1;
        row("down from text not a number") << "x" << false << "2" << 1;
    }
}

void SpinEditTest::stepping()
{
    // QFETCH finds a column by its name, so the order here need not match the table.
    QFETCH(QString, start);
    QFETCH(bool, byKey);
    QFETCH(bool, up);
    QFETCH(QString, after);
    QFETCH(int, changes);
    SpinWindow w;
    QVERIFY(w.ready());
    w.spin->setText(start);
    QSignalSpy changed(w.spin, &SpinEdit::changed);
    if (byKey)
        QTest::keyClick(w.spin->lineEdit(), up ? Qt::Key_Up : Qt::Key_Down);
    else
        w.clickArrow(up);
    QCOMPARE(w.spin->text(), after);
    QCOMPARE(changed.count(), changes);
}

// What a spin box gives besides the arrows: the wheel steps by one, Page Up
// and Page Down by ten, all kept within the range.
void SpinEditTest::wheelAndPageKeys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("after");
    QTest::newRow("wheel up") << "10"
                              << "wheel up"
                              << "11";
    QTest::newRow("wheel down") << "10"
                                << "wheel down"
                                << "9";
    QTest::newRow("wheel down at the minimum") << "2"
                                               << "wheel down"
                                               << "2";
    QTest::newRow("Page Up") << "10"
                             << "Page Up"
                             << "20";
    // 95 + 10 = 105 is cut to 100; likewise 7 - 10 = -3 becomes 2 and 150 + 10 = 160 becomes 100.
    QTest::newRow("Page Up near the maximum") << "95"
                                              << "Page Up"
                                              << "100";
    QTest::newRow("Page Down near the minimum") << "7"
                                                << "Page Down"
                                                << "2";
    QTest::newRow("Page Up from typed 150") << "150"
                                            << "Page Up"
                                            << "100";
}

void SpinEditTest::wheelAndPageKeys()
{
    QFETCH(QString, start);
    QFETCH(QString, how);
    QFETCH(QString, after);
    SpinWindow w;
    QVERIFY(w.ready());
    w.spin->setText(start);
    if (how.startsWith(QLatin1String("wheel"))) {
        const QPoint at = w.spin->rect().center();
        // An angle delta of 120 is one notch of an ordinary wheel in Qt, positive when turned away
        // from the user. The event is sent straight to the widget and handled before sendEvent()
        // returns.
        QWheelEvent wheel(at, w.spin->mapToGlobal(at), QPoint(),
                          QPoint(0, how.endsWith(QLatin1String("up")) ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.spin, &wheel);
    } else {
        QTest::keyClick(w.spin,
                        how == QLatin1String("Page Up") ? Qt::Key_PageUp : Qt::Key_PageDown);
    }
    QCOMPARE(w.spin->text(), after);
}

void SpinEditTest::arrowsKeepTheFocus()
{
    SpinWindow w;
    QVERIFY(w.ready());
    w.clickArrow(true);
    QVERIFY(w.spin->lineEdit()->hasFocus());
    QCOMPARE(w.spin->text(), QStringLiteral("11"));

    // From elsewhere, a click on an arrow brings the focus into the text.
    w.button->setFocus();
    // The 11 from the first click is within the range, so leaving for the button did not alter it
    // and one step down gives 10.
    w.clickArrow(false);
    QVERIFY(w.spin->lineEdit()->hasFocus());
    QCOMPARE(w.spin->text(), QStringLiteral("10"));
}

void SpinEditTest::threeCharactersAtMost()
{
    SpinWindow w;
    QVERIFY(w.ready());
    w.spin->setMaxLength(3);
    QSignalSpy changed(w.spin, &SpinEdit::changed);
    w.type(QStringLiteral("1234"));
    QCOMPARE(w.spin->text(), QStringLiteral("123"));
    // The delete and three accepted keystrokes; the fourth changed nothing.
    QCOMPARE(changed.count(), 4);
    // The length limit is separate from the range: 123 fits three characters and is still passed
    // on above the maximum of 100.
    QCOMPARE(w.spin->value(), 123);
}

void SpinEditTest::changedOnEveryChange()
{
    SpinWindow w;
    QVERIFY(w.ready());
    QSignalSpy changed(w.spin, &SpinEdit::changed);
    // Puts the cursor behind the last character, so that Backspace turns "10" into "1". Moving the
    // cursor is not a change and is not counted.
    QTest::keyClick(w.spin->lineEdit(), Qt::Key_End);
    QTest::keyClick(w.spin->lineEdit(), Qt::Key_Backspace);    // "1"
    QTest::keyClicks(w.spin->lineEdit(), QStringLiteral("5")); // "15"
    QCOMPARE(changed.count(), 2);
    w.spin->setText(QStringLiteral("15")); // the same text: no change
    QCOMPARE(changed.count(), 2);
    w.spin->setText(QStringLiteral("16"));
    QCOMPARE(changed.count(), 3);
    // Unlike setText(), setValue() applies the range at once, and going from "16" to "100" counts
    // as one change.
    w.spin->setValue(500); // clamped
    QCOMPARE(w.spin->text(), QStringLiteral("100"));
    QCOMPARE(changed.count(), 4);

    // An owner reading the value in its change handler, as the graph window
    // does: text that is not a number is put back to "2" at once.
    QList<int> read;
    // The handler runs inside changed(), and its read may replace the text and so emit changed()
    // again. That nested call finds "2", a number, and changes nothing more, which ends the
    // recursion. The Delete in type() already triggers this once, before the minus arrives.
    QObject::connect(w.spin, &SpinEdit::changed, w.window.get(), [&] { read << w.spin->value(); });
    w.type(QStringLiteral("-"));
    QCOMPARE(w.spin->text(), QStringLiteral("2"));
    // all_of() is true for an empty list, so without this check the next line would pass even if
    // the handler had never run.
    QVERIFY(!read.isEmpty());
    QVERIFY(std::all_of(read.begin(), read.end(), [](int n) { return n == 2; }));
}

// The test class is defined in this source file, so moc's output for it has to be included here,
// after the full class definition.
KORVALA_QTEST_MAIN(SpinEditTest)
#include "tst_spin_edit.moc"
