// Every key Qt knows, alone and with modifiers, pressed in each editable grid
// of the graph window, with the cell editor closed and open: the program lives
// on and the cell holds what the keys made of it. What an open editor makes
// of a key it keeps is what a plain QLineEdit makes of the same key; the keys
// the grid takes from it (Enter, Escape, Up, Down, Page Up, Page Down, Tab)
// close the editor, keeping the text or, for Escape, putting the old one back.

#include "graphs/TForm1.h"
#include "platform/StringGrid.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMetaEnum>
#include <QTimer>
#include <QtTest>

#include <memory>

using platform::StringGrid;

namespace {

struct Press
{
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// The text a keyboard gives with a key: letters by Shift, Ctrl letters as
// control characters, the keys that type a control character, nothing else.
QString keyText(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7f");
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        if (ctrl)
            return QString(QChar(key - Qt::Key_A + 1));
        return shift ? QString(QChar(key)) : QString(QChar(key)).toLower();
    }
    if ((key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) ||
        (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis) || (key >= 0x400 && key < 0x500))
        return shift ? QString(QChar(key)) : QString(QChar(key)).toLower();
    return {};
}

QList<Press> everyPress()
{
    const Qt::KeyboardModifiers combinations[] = {
        Qt::NoModifier,
        Qt::ShiftModifier,
        Qt::ControlModifier,
        Qt::AltModifier,
        Qt::MetaModifier,
        Qt::KeypadModifier,
        Qt::GroupSwitchModifier, // the second keyboard layout
        Qt::ControlModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier,
        Qt::AltModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
        Qt::MetaModifier | Qt::ShiftModifier,
    };
    QList<int> keys;
    const QMetaEnum known = QMetaEnum::fromType<Qt::Key>();
    for (int i = 0; i < known.keyCount(); ++i)
        keys << known.value(i);
    // Russian letters from the layout switch: the keys carry their letter.
    for (const char16_t letter : {u'Ж', u'Ё', u'Я', u'Щ'})
        keys << int(letter);
    QList<Press> presses;
    for (const int key : std::as_const(keys))
        for (const Qt::KeyboardModifiers modifiers : combinations)
            presses.push_back({key, modifiers, keyText(key, modifiers)});
    return presses;
}

void press(QWidget* target, const Press& p)
{
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(p.key), p.text, p.modifiers);
}

QString describe(const Press& p)
{
    return QStringLiteral("key 0x%1 with modifiers 0x%2")
        .arg(p.key, 0, 16)
        .arg(uint(p.modifiers), 0, 16);
}

bool grabbedByTheGrid(const Press& p)
{
    if (p.modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (p.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

class GridKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<graphs::TForm1> window;
    // The reference editor lives in a window of its own.
    std::unique_ptr<QLineEdit> reference;
    QTimer closer; // a stray popup or box would hold a key press forever

    StringGrid* grid(const QString& name)
    {
        return name == QLatin1String("SG1") ? window->matrix() : window->coefficients();
    }

    static constexpr auto Before = u"12";
    static constexpr auto Typed = u"57";

    // The cell (col, row) holding "12", current, the grid focused; with the
    // editor open, "57" typed over it.
    bool prepare(StringGrid* g, QPoint cell, bool open)
    {
        if (g->isEditorOpen())
            g->closeEditor();
        g->setFocus();
        g->setCurrentCell(cell.x(), cell.y());
        g->setCell(cell.x(), cell.y(), QString::fromUtf16(Before));
        if (!g->hasFocus() || g->currentCell() != cell)
            return false;
        if (!open)
            return true;
        QTest::keyClicks(g, QString::fromUtf16(Typed));
        return g->isEditorOpen() && g->cell(cell.x(), cell.y()) == QString::fromUtf16(Typed) &&
               QApplication::focusWidget() == g->editor();
    }

    // What a plain line edit holding "12", typed over with "57", makes of p.
    QString referenceText(const Press& p)
    {
        reference->setText(QString::fromUtf16(Before));
        reference->selectAll();
        QTest::keyClicks(reference.get(), QString::fromUtf16(Typed));
        QGuiApplication::clipboard()->setText(QStringLiteral("9"));
        press(reference.get(), p);
        return reference->text();
    }

private slots:
    void initTestCase()
    {
        window = std::make_unique<graphs::TForm1>();
        window->autoFill()->setChecked(false); // the cells stay as the keys leave them
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        reference = std::make_unique<QLineEdit>();
        reference->show();
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, this, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanupTestCase()
    {
        closer.stop();
        reference.reset();
        window.reset();
    }

    void everyKey_data()
    {
        QTest::addColumn<QString>("gridName");
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<QString>("state");
        for (const char* name : {"SG1", "SG2"}) {
            const QPoint cell =
                QLatin1String(name) == QLatin1String("SG1") ? QPoint(2, 1) : QPoint(0, 3);
            const QByteArray tag(name);
            QTest::newRow(tag + ", editor closed") << name << cell << "closed";
            QTest::newRow(tag + ", editor open, keys to the editor")
                << name << cell << "to the editor";
            QTest::newRow(tag + ", editor open, keys to the grid") << name << cell << "to the grid";
        }
    }
    void everyKey()
    {
        QFETCH(QString, gridName);
        QFETCH(QPoint, cell);
        QFETCH(QString, state);
        StringGrid* g = grid(gridName);
        const bool open = state != QLatin1String("closed");
        const QList<Press> presses = everyPress();
        QVERIFY(presses.size() > 1000);
        for (const Press& p : presses) {
            window->activateWindow();
            QVERIFY2(prepare(g, cell, open), qPrintable(describe(p)));
            QString expected;
            if (!open) {
                const bool types = !p.text.isEmpty() && p.text.at(0).isPrint() &&
                                   !(p.modifiers & (Qt::ControlModifier | Qt::AltModifier));
                expected = types ? p.text : QString::fromUtf16(Before);
            } else if (grabbedByTheGrid(p)) {
                expected = p.key == Qt::Key_Escape ? QString::fromUtf16(Before)
                                                   : QString::fromUtf16(Typed);
            } else {
                expected = referenceText(p);
            }
            QGuiApplication::clipboard()->setText(QStringLiteral("9"));
            QWidget* target = state == QLatin1String("to the grid") ? static_cast<QWidget*>(g)
                                                                    : QApplication::focusWidget();
            QVERIFY2(target, qPrintable(describe(p)));
            press(target, p);
            QVERIFY2(window->isVisible(), qPrintable(describe(p)));
            const QString now = g->cell(cell.x(), cell.y());
            QVERIFY2(now == expected,
                     qPrintable(describe(p) +
                                QStringLiteral(": \"%1\", not \"%2\"").arg(now, expected)));
            if (open && grabbedByTheGrid(p))
                QVERIFY2(!g->isEditorOpen(), qPrintable(describe(p)));
        }
        if (g->isEditorOpen())
            g->closeEditor();
    }
};

KORVALA_QTEST_MAIN(GridKeys)
#include "tst_grid_keys.moc"
