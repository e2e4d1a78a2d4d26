// The real main window and graph window driven by a seeded random sequence of
// everything a user can do: typed and pasted descriptions (valid, broken, random
// bytes, too long), building, fire buttons (greyed ones too), F8, F9 stopped by
// Escape or by commands given during the run, reset, the pause, New, Open and
// Save with their dialogs answered or cancelled, and sessions in the graph
// window (vertex counts, cells, auto-fill, both calculations). After every step
// the invariants that protect the user are checked, and the firing results are
// held against a small model of the firing rule kept by the test.
//
// The sequence replays: every step's choices come from a seed drawn for it
// before the run starts, and no choice is drawn inside a timer, so the same
// seed gives the same commands and the same counts on a fast machine and a
// slow one. Only how many sweeps a never-ending run makes before its Escape
// depends on the machine; every other run ends by itself or after one sweep.
//
// KORVALA_RANDOM_SEED and KORVALA_RANDOM_STEPS run another seed or a longer
// sequence; a failure names its seed and step, to be kept as a regression row.
// KORVALA_RANDOM_TRACE names every key as it is sent, for a crash to name it.

#include "app/Descriptions.h"
#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "graphs/core/TDimmGraph.h"
#include "graphs/kruskal_oracle.h"
#include "petri/NetPanel.h"
#include "petri/core/DmManager.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"
#include "platform/core/Wrap32.h"
#include "support/IntTextModel.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <QTextBlock>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using platform::BoxAnswer;
using platform::FileDialog;
using platform::MessageBox;

namespace {

// The fixed row runs with these. A seed stands for one sequence only as long as the draws keep
// their order: a draw added or moved inside a step changes what the same seed does in that step.
constexpr unsigned CiSeed = 20240611;
constexpr int CiSteps = 5000;

// What the editor must hold after New, and after an Open that was cancelled, failed or met a file
// too big. The lines are compared one for one, blank ones included.
const QStringList TemplateLines{"Pos 0,", "",        "Per 0,", "",        "In {},",
                                "",       "Out {},", "",       "Marks {}"};
// These texts are compared whole with what the program shows, so a change of wording there has to
// be made here as well.
const QString NoOpenText = QStringLiteral("Открытых переходов больше нет.");
const QString OfferText = QStringLiteral("Сохранить текущий файл?");
const QString RefusalText = QStringLiteral("Проверьте правильность описания сети");
const QString FileTooBig =
    QStringLiteral("Размер файла описания превышает допустимый размер - 512");
const QString TextTooBig = QStringLiteral("Размер описания превышает допустимый размер - 512");

// An unset variable reads as an empty string, which is no number, so it gives the fallback just as
// "abc" does.
int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

// ASCII and the Cyrillic letters, the only characters of the files the test
// writes itself, as Windows-1251 bytes.
QByteArray encode(const QString& text)
{
    QByteArray bytes;
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    for (const QChar c : crlf) {
        // The letters from U+0410 to U+044F lie in one unbroken run in both encodings, so a fixed
        // offset is enough: Ф is U+0424, 0x14 past the start, and becomes 0xD4. Any other
        // character keeps just its low byte.
        if (c.unicode() >= 0x410 && c.unicode() <= 0x44F)
            bytes.append(char(0xC0 + (c.unicode() - 0x410)));
        else
            bytes.append(char(c.unicode()));
    }
    return bytes;
}

// The firing rule written from its definition in another form: each input
// entry allows an interval of token counts (b > 0: b and more; b < 0: from b
// up to, not including, -b; 0: any), computed in 64 bits; a transition is open
// when every place's count lies in its interval. Firing works in 64 bits and
// keeps the low 32 bits as two's complement.
std::int32_t low32(std::int64_t value)
{
    // The mask drops everything above bit 31, and a value with bit 31 set stands for itself less
    // 2^32: 2147483647 + 1 gives 0x80000000 and so -2147483648. A negative argument works too, as
    // the conversion to unsigned is modular: -1 gives 0xFFFFFFFF and comes back as -1.
    const std::uint64_t bits = std::uint64_t(value) & 0xFFFFFFFFu;
    return bits >= 0x80000000u ? std::int32_t(std::int64_t(bits) - 0x100000000)
                               : std::int32_t(bits);
}

// A copy of a net's arcs, marking and counts that shares nothing with the net. A step copies the
// net before its command, applies the rule to the copy and hands it to checkModel(), which
// compares it with what the program did. The copy can still be read after the net it came from is
// gone.
struct Shadow
{
    int P = 0;
    int T = 0;
    // Both arc lists hold one row of P entries per transition: the entry of transition t and place
    // p is at t * P + p, for example 5 for t = 1, p = 2 with three places.
    std::vector<std::int32_t> in, out, marks, counts;

    static Shadow of(const petri::DmManager& net)
    {
        Shadow s;
        s.P = net.PosCount;
        s.T = net.PerCount;
        s.in = net.InArcs;
        s.out = net.OutArcs;
        for (const petri::DmPos& pos : net.Poses)
            s.marks.push_back(pos.Tokens);
        s.counts = net.RunCounts;
        return s;
    }
    // An entry of 2 needs 2 tokens or more; an entry of -3 accepts -3 to 2 and closes at 3. With
    // no places the loop does not run, 0 equals P, and the transition is open.
    bool open(int t) const
    {
        int allowed = 0;
        for (int p = 0; p < P; ++p) {
            const std::int64_t b = in[std::size_t(t * P + p)];
            const std::int64_t low = b == 0 ? INT64_MIN : b;
            // Negated in 64 bits, since the negative of -2147483648 does not fit in 32.
            const std::int64_t high = b > 0 || b == 0 ? INT64_MAX : -b; // exclusive
            const std::int64_t m = marks[std::size_t(p)];
            allowed += low <= m && m < high ? 1 : 0;
        }
        return allowed == P;
    }
    // True when some transition has no input arc at all: runs never end.
    bool alwaysOpen() const
    {
        // A zero entry takes no tokens and allows any count, so no firing can close such a
        // transition. With no places each row is empty and the first transition already qualifies.
        for (int t = 0; t < T; ++t)
            if (std::all_of(in.begin() + t * P, in.begin() + (t + 1) * P,
                            [](std::int32_t b) { return b == 0; }))
                return true;
        return false;
    }
    // A negative entry moves no tokens. Five tokens with an in entry of 2 and an out entry of 1
    // leave 4; 2147483647 with 0 and 1 wraps to -2147483648. The caller has to test open() first;
    // this method does not.
    void fire(int t)
    {
        for (int p = 0; p < P; ++p) {
            const std::int64_t take = std::max<std::int64_t>(0, in[std::size_t(t * P + p)]);
            const std::int64_t give = std::max<std::int64_t>(0, out[std::size_t(t * P + p)]);
            marks[std::size_t(p)] = low32(std::int64_t(marks[std::size_t(p)]) - take + give);
        }
        counts[std::size_t(t)] = low32(std::int64_t(counts[std::size_t(t)]) + 1);
    }
    // Evaluation without firing; true when any is open.
    bool evaluate(std::vector<bool>& flags) const
    {
        flags.assign(std::size_t(T), false);
        bool any = false;
        // |= has no short circuit, so every flag is filled in even after the first open
        // transition. All are tested against the same marking.
        for (int t = 0; t < T; ++t)
            any |= (flags[std::size_t(t)] = open(t));
        return any;
    }
    // One sweep: each transition tested in turn and fired at once when open.
    bool sweep(std::vector<bool>& flags)
    {
        flags.assign(std::size_t(T), false);
        bool any = false;
        for (int t = 0; t < T; ++t) {
            if (open(t)) {
                flags[std::size_t(t)] = true;
                any = true;
                fire(t);
            }
        }
        return any;
    }
};

QString joined(const std::vector<std::int32_t>& values)
{
    QStringList parts;
    for (const std::int32_t v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

// Runs one sequence. A step notes the editor's text, queues the answers its dialogs will need,
// gives the command and compares the outcome with what the rule predicts; run() then calls
// checkState() for what must hold between commands. Modal windows and runs block inside the
// command, so whatever has to happen during them is set up as a timer first. The first failure is
// kept and ends the sequence.
class Session
{
public:
    Session(unsigned seed, int steps) : m_seed(seed), m_steps(steps)
    {
        // One seed per step, drawn before anything runs: however many choices
        // a step makes, the next step's choices stay the same.
        std::mt19937 seeds(seed);
        // Seed 0 serves the files written before the first step, 1 to steps the steps themselves,
        // and steps + 1 the closing of the main window: 332 seeds for 330 steps.
        for (int k = 0; k <= steps + 1; ++k)
            m_stepSeeds.push_back(seeds());
        m_random.seed(m_stepSeeds[0]);
    }

    // Empty when every step kept every invariant.
    QString run();

    int realBoxes() const { return m_realBoxes; }
    // "command: times" for every command given, in name order.
    QString commandCounts() const;

private:
    // How a save dialog is answered: dismissed, with a name that can be written, or with one that
    // cannot be created.
    enum class Dialog
    {
        Cancel,
        Good,
        Bad
    };

    // Random choices.
    void nextStep()
    {
        ++m_step;
        // The cap keeps the index on the last seed, the one for the closing. Steps in the graph
        // window come through here too and use up the same total.
        m_random.seed(m_stepSeeds[std::size_t(std::min(m_step, m_steps + 1))]);
    }
    // std::mt19937 gives the same numbers everywhere, but the standard distributions do not have
    // to; a plain remainder keeps a seed's choices the same with every library. For n = 0 nothing
    // is drawn.
    unsigned below(unsigned n) { return n == 0 ? 0 : unsigned(m_random() % n); }
    // chance(40) holds for draws 0 to 39 out of 0 to 99.
    bool chance(int percent) { return int(below(100)) < percent; }
    // items must not be empty, as the index would still be 0. The result refers into items, so a
    // caller that passes a temporary list has to copy it in the same statement.
    template <class T> const T& pick(const std::vector<T>& items)
    {
        return items[below(unsigned(items.size()))];
    }

    QString randomNet(bool neverEnding);
    QString mutated(QString text);
    QString randomText(int length);
    QString randomDescription();

    // Steps of the main window.
    void step();
    void editDescription();
    void typeIntoEditor();
    void create();
    void fireButton();
    void sweep();
    void continuousRun();
    void reset();
    void toggleHold();
    void newDescription();
    void openDescription();
    void saveDescription();
    void showGraphs();
    void aboutBoxes();
    void closeMainWindow();

    // The graph window while it is shown.
    void graphSession(int substeps);
    void graphStep();
    void typeVertexCount();
    void editMatrixCell();
    void calculateMedians();
    void calculateSpanningTree();
    void paintMatrixUntilSettled();

    // Answers queued for the offer to save and its dialog; false when the
    // command will stop there.
    bool answerOfferToSave(QString* savedTo);
    void answerSaveDialog(Dialog how, QString* file);
    // Queues the open dialog's answer; returns the name (empty: cancel).
    QString answerOpenDialog();
    void checkOpenResult(const QString& file);
    void checkSaved(const QString& file, const QByteArray& bytes);

    void trigger(const char* action, const char* toolButton = nullptr);
    void key(Qt::Key key);
    // Keys and modifiers, alone and combined, to whatever has the focus.
    void pressRandomKeys();
    void ensureActive();

    // Checks.
    void fail(const QString& what);
    // Records a failure and returns; nothing is thrown. Code after a failed check still runs, so
    // where a later line would use a missing object or a bad index, the caller needs its own test
    // and return.
    void require(bool condition, const QString& what)
    {
        if (!condition)
            fail(what);
    }
    void checkState();
    void checkBoxes();
    void checkModel(const Shadow& expected, const std::vector<bool>& flags, const QString& after);
    void checkLogGrewBy(const QStringList& lines);
    void checkLogKept();
    void syncLog();
    int logLineCount() const;
    QStringList logBlocksFrom(int first) const;
    int boxesWithText(const QString& text) const;
    QString boxesText() const;

    petri::NetPanel& panel() { return m_main->netPanel(); }
    // Null while no net is built. Commands build and drop nets, so ask again after each one; the
    // steps that keep an old pointer across a command only compare it or test it for null.
    petri::DmManager* net() { return panel().net(); }
    platform::Memo* editor() { return m_main->editor(); }
    QAction* action(const char* name) const
    {
        return testing_support::findAction(m_main.get(), name);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void remember(); // the state "unchanged" steps are held to
    bool editorUnchanged() const { return m_main->editor()->toPlainText() == m_editorBefore; }

    const bool m_trace = qEnvironmentVariableIsSet("KORVALA_RANDOM_TRACE");
    std::vector<std::uint32_t> m_stepSeeds;
    std::mt19937 m_random;
    unsigned m_seed;
    int m_steps;
    int m_step = 0;
    // Set before the command is given, so that a failure can name it; step() and graphSession()
    // count the command under this name afterwards.
    QString m_command;
    QString m_failure;

    QTemporaryDir m_dir;
    std::unique_ptr<app::TFormP> m_main;
    // Built with the main window as its argument. Being declared later it is destroyed first, and
    // closeMainWindow() lets the two go in that order as well.
    std::unique_ptr<graphs::TForm1> m_graph;
    // Stays null if the main window has no child of that name; the code that uses it tests for
    // that.
    QWidget* m_rows = nullptr;
    // True while the graph window is expected. The guard timer then leaves it alone, and
    // pressRandomKeys() sends its keys there.
    bool m_inGraphs = false;
    // True in a step whose boxes are really shown instead of recorded; the guard timer then clicks
    // them away instead of reporting them.
    bool m_realBoxMode = false;
    int m_realBoxes = 0;
    // What the replaced opener reports when the program asks the shell to open something;
    // aboutBoxes() sets it.
    bool m_shellAnswer = false;

    QString m_editorBefore;
    std::vector<std::int32_t> m_builtMarks; // the marking of the net as built
    int m_logLines = 0;                     // the graph window's log so far
    QString m_logLast;                      // and its last line
    QString m_logTail;                      // what follows the last line break
    std::map<QString, int> m_given;         // commands given, by name
};

QString Session::run()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QStringList sample = app::sampleDescription();
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    };
    write(QStringLiteral("sample.dbr"), encode(sample.join(QLatin1Char('\n')) + QLatin1Char('\n')));
    // The fourth file gets a first transition without input arcs, if it has a transition at all,
    // so that building from it gives a run that does not end by itself.
    for (int i = 1; i <= 4; ++i)
        write(QStringLiteral("net%1.dbr").arg(i), encode(randomNet(i == 4)));
    // 700 bytes, over the limit of 512. The empty file and the folder cover other cases: one opens
    // and gives no text, the other exists but is no file.
    write(QStringLiteral("big.dbr"), encode(QString(700, QLatin1Char('z'))));
    write(QStringLiteral("empty.dbr"), QByteArray());
    QDir(m_dir.path()).mkdir(QStringLiteral("folder"));

    // Nothing is really opened. The answer is read at each call, so a step can change it.
    platform::Shell::setOpener([this](const QString&) { return m_shellAnswer; });
    m_main = std::make_unique<app::TFormP>();
    m_graph = std::make_unique<graphs::TForm1>(m_main.get());
    m_main->setGraphWindow(m_graph.get());
    m_rows = m_main->findChild<QWidget*>(QStringLiteral("PanelRows"));
    m_main->show();
    if (!QTest::qWaitForWindowExposed(m_main.get()))
        return QStringLiteral("the main window was not shown");
    // Takes the log as it stands now as the state that later additions are counted from.
    syncLog();

    // Whatever modal window appears that the step did not ask for is a
    // failure; it is closed so that the run goes on. Real boxes are answered.
    QTimer guard;
    guard.setInterval(50);
    // A modal dialog runs its own event loop inside the command that opened it, and this timer
    // keeps firing there. That is what frees a step that would otherwise wait for ever.
    QObject::connect(&guard, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || (modal == m_graph.get() && m_inGraphs))
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && m_realBoxMode) {
            ++m_realBoxes;
            // No is preferred where there is one; a box without it is closed with Ok.
            QAbstractButton* no = box->button(QMessageBox::No);
            (no ? no : box->button(QMessageBox::Ok))->click();
            return;
        }
        fail(QStringLiteral("an unexpected modal window \"%1\" (%2)")
                 .arg(modal->windowTitle(), QString::fromLatin1(modal->metaObject()->className())));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    guard.start();

    qInfo("random sequence: seed %u, %d steps", m_seed, m_steps);
    QElapsedTimer timer;
    timer.start();
    // Steps taken inside a graph session raise m_step as well, so the loop can go round fewer
    // times than m_steps.
    while (m_step < m_steps && m_failure.isEmpty()) {
        nextStep();
        step();
        // Objects given to deleteLater() go only when control returns to an event loop, which need
        // not happen between steps. They are deleted here, so that checkState() does not count row
        // controls that are already on their way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_failure.isEmpty())
            checkState();
    }
    if (m_failure.isEmpty())
        closeMainWindow();
    guard.stop();
    qInfo("random sequence: seed %u, %d steps in %lld ms, %d real boxes answered", m_seed, m_step,
          timer.elapsed(), m_realBoxes);
    qInfo("random sequence: seed %u, commands %s", m_seed, qPrintable(commandCounts()));
    // The opener refers to this session and would outlive it. Recording and queued answers are
    // shared by the whole process and must not carry over into the next row.
    platform::Shell::setOpener({});
    MessageBox::setRecording(true);
    FileDialog::clearAnswers();
    return m_failure;
}

QString Session::commandCounts() const
{
    QStringList parts;
    for (const auto& [name, times] : m_given)
        parts << QStringLiteral("%1: %2").arg(name).arg(times);
    return parts.join(QStringLiteral(", "));
}

void Session::fail(const QString& what)
{
    // A later failure may be a mere result of the first, so the first one stays.
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("seed %1, step %2 (%3): %4")
                        .arg(m_seed)
                        .arg(m_step)
                        .arg(m_command, what);
}

// ---------------------------------------------------------------- texts

QString Session::randomNet(bool neverEnding)
{
    // 0 to 5 places and 0 to 5 transitions, so nets with empty lists come up too.
    const int P = int(below(6));
    const int T = int(below(5)) + (chance(85) ? 1 : 0);
    const auto keyword = [this](const char* word) {
        QString w = QString::fromLatin1(word);
        switch (below(3)) {
        case 0:
            return w.toUpper();
        case 1:
            return w.toLower();
        default:
            return w.left(1).toUpper() + w.mid(1).toLower();
        }
    };
    const auto list = [this](int n, auto entry) {
        QStringList items;
        for (int k = 0; k < n; ++k)
            items << entry(k);
        return QStringLiteral("{") +
               items.join(chance(50) ? QStringLiteral(",") : QStringLiteral(", ")) +
               QStringLiteral("}");
    };
    // Three nets in a hundred start with marks from 2147483640 to 2147483647, where a few added
    // tokens wrap the count past the 32-bit limit.
    const bool big = chance(3);
    QStringList items;
    items << keyword("pos") + QStringLiteral(" %1,").arg(P);
    items << keyword("per") + QStringLiteral(" %1,").arg(T);
    items << QStringLiteral("Матрица входящих дуг\n") + keyword("in") + QLatin1Char(' ') +
                 list(T * P,
                      [&](int k) {
                          // The first P entries are the inputs of the first transition. All zero,
                          // they leave it open for good, which is what alwaysOpen() looks for.
                          if (neverEnding && k < P)
                              return QStringLiteral("0");
                          // Of a hundred entries about 55 are 0, 30 are 1 or 2, 7 are 3 to 5 and 8
                          // are -1 to -3, the kind that closes a transition once enough tokens are
                          // there.
                          const unsigned r = below(100);
                          if (r < 55)
                              return QStringLiteral("0");
                          if (r < 85)
                              return QString::number(1 + below(2));
                          if (r < 92)
                              return QString::number(3 + below(3));
                          return QString::number(-1 - int(below(3)));
                      }) +
                 QLatin1Char(',');
    items << QStringLiteral("Матрица выходящих дуг\n") + keyword("out") + QLatin1Char(' ') +
                 list(T * P,
                      [&](int) {
                          return chance(50) ? QStringLiteral("0") : QString::number(1 + below(3));
                      }) +
                 QLatin1Char(',');
    items << QStringLiteral("Фишки\n") + keyword("marks") + QLatin1Char(' ') + list(P, [&](int) {
                 return big ? QString::number(2147483640 + below(8)) : QString::number(below(6));
             });
    // In three nets of ten the five sections are shuffled; each moves whole, with its heading and
    // its list.
    if (chance(30)) {
        // Fisher-Yates by hand: std::shuffle differs between libraries.
        for (qsizetype k = items.size() - 1; k > 0; --k)
            items.swapItemsAt(k, qsizetype(below(unsigned(k + 1))));
    }
    return items.join(chance(70) ? QStringLiteral("\n\n") : QStringLiteral("\n"));
}

// Makes one change to a description. The text can even come back as it was, for example when it
// holds no number to remove, and a changed one may still be valid. So create() judges by what the
// program shows and not by what was done here.
QString Session::mutated(QString text)
{
    switch (below(5)) {
    case 0: { // a number gone
        static const QRegularExpression number(QStringLiteral("\\d+"));
        QList<QRegularExpressionMatch> found;
        for (auto it = number.globalMatch(text); it.hasNext();)
            found << it.next();
        if (!found.isEmpty()) {
            const auto& m = found[qsizetype(below(unsigned(found.size())))];
            text.remove(m.capturedStart(), m.capturedLength());
        }
        return text;
    }
    case 1:
        return text.replace(QStringLiteral("Per"), QStringLiteral("Per -1"), Qt::CaseInsensitive);
    case 2:
        return text.remove(QStringLiteral("Marks"), Qt::CaseInsensitive);
    case 3:
        return text.insert(qsizetype(below(unsigned(text.size() + 1))), QStringLiteral(",,"));
    default:
        return text.insert(qsizetype(below(unsigned(text.size() + 1))), randomText(3));
    }
}

// Separators and digits make up a good part of the pool, so fragments can resemble a description;
// the rest covers letters and signs outside ASCII too. The order of the pool belongs to the
// replay: another order gives another text for the same seed.
QString Session::randomText(int length)
{
    static const QString pool =
        QStringLiteral("0123456789,,,, ,{}{}-+./\n\nPOSPERINOUTMARKSposperinoutmarks"
                       "абвгдеЖЗИЙФишкиМатрица№«»–—€ЁёЂ\u0098\tx");
    QString text;
    for (int i = 0; i < length; ++i)
        text += pool[qsizetype(below(unsigned(pool.size())))];
    return text;
}

QString Session::randomDescription()
{
    // The bounds give these shares of a hundred: 12 the sample, 6 the template, 37 a random net,
    // 17 a damaged one, 13 short random text, 8 long text, and the last 7 nothing at all. An empty
    // editor is a case of its own, since building from it opens a file first.
    const unsigned r = below(100);
    if (r < 12)
        return app::sampleDescription().join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (r < 18)
        return TemplateLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (r < 55)
        return randomNet(chance(25));
    if (r < 72)
        return mutated(chance(50) ? randomNet(false)
                                  : app::sampleDescription().join(QLatin1Char('\n')));
    if (r < 85)
        return randomText(int(below(200)));
    // The random text starts at 513 characters, just past the limit of 512.
    if (r < 93)
        return chance(50) ? randomText(513 + int(below(200)))
                          : app::sampleDescription().join(QLatin1Char('\n')).repeated(3);
    return QString();
}

// ---------------------------------------------------------------- driving

void Session::ensureActive()
{
    if (QApplication::activeWindow() == m_main.get())
        return;
    // The offscreen platform leaves a closed dialog the active window, and
    // counts the main window as active through it; keys need the real thing.
    m_main->activateWindow();
    if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == m_main.get(); }, 2000))
        fail(QStringLiteral("the main window cannot be made active"));
}

// A command the way a user gives it: its menu item, or its tool button.
void Session::trigger(const char* name, const char* toolButton)
{
    // The draw is made only for commands that have a tool button. A disabled button or action
    // takes neither a click nor a trigger(), so callers can give a command without a net and check
    // that nothing happened.
    if (toolButton && chance(40)) {
        auto* button = m_main->findChild<QToolButton*>(QString::fromLatin1(toolButton));
        require(button != nullptr,
                QStringLiteral("no tool button %1").arg(QLatin1String(toolButton)));
        if (button) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    action(name)->trigger();
}

// Presses F8 or F9 on one of three widgets and counts how often the matching action fires, so that
// a widget swallowing the key is noticed. The state of the action is read before the press,
// because the command itself can change it. The call returns when the command is done; for F9 that
// is the end of the run.
void Session::key(Qt::Key key)
{
    ensureActive();
    QWidget* targets[] = {editor(), m_main->marksGrid(), m_main.get()};
    QWidget* target = targets[below(3)];
    QAction* command = action(key == Qt::Key_F8 ? "mNetCycle" : "mNetStart");
    const bool enabled = command->isEnabled();
    int triggered = 0;
    const QMetaObject::Connection seen =
        QObject::connect(command, &QAction::triggered, [&] { ++triggered; });
    QTest::keyClick(target, key);
    QObject::disconnect(seen);
    // A run may see its command given once more from inside it.
    require(enabled ? triggered >= 1 && (key == Qt::Key_F9 || triggered == 1) : triggered == 0,
            QStringLiteral("the key reached its command %1 times (focus on %2, active window %3)")
                .arg(triggered)
                .arg(target->objectName(), QApplication::activeWindow()
                                               ? QApplication::activeWindow()->objectName()
                                               : QStringLiteral("none")));
}

void Session::pressRandomKeys()
{
    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Built once and drawn from by index, so the order of the list is part of what a seed means.
    static const std::vector<Qt::Key> keys = [] {
        std::vector<Qt::Key> all;
        for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
            all.push_back(Qt::Key(k));
        for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
            all.push_back(Qt::Key(k));
        for (int k = Qt::Key_F1; k <= Qt::Key_F12; ++k)
            all.push_back(Qt::Key(k));
        for (const Qt::Key k :
             {Qt::Key_Shift,  Qt::Key_Control, Qt::Key_Alt,       Qt::Key_Meta,   Qt::Key_AltGr,
              Qt::Key_Left,   Qt::Key_Right,   Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Home,
              Qt::Key_End,    Qt::Key_PageUp,  Qt::Key_PageDown,  Qt::Key_Tab,    Qt::Key_Backtab,
              Qt::Key_Insert, Qt::Key_Delete,  Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Enter,
              Qt::Key_Escape, Qt::Key_Space,   Qt::Key_Minus,     Qt::Key_Comma,  Qt::Key_Dollar})
            all.push_back(k);
        return all;
    }();
    // The list holds no modifier twice, so two presses in eight on average are plain keys.
    static const std::array<Qt::KeyboardModifiers, 8> modifiers{
        Qt::NoModifier,
        Qt::NoModifier,
        Qt::ShiftModifier,
        Qt::ControlModifier,
        Qt::AltModifier,
        Qt::ControlModifier | Qt::ShiftModifier,
        Qt::AltModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier};
    // One to six presses, all drawn before the first is sent: what a key sets off cannot change
    // which keys follow.
    std::vector<Press> presses(1 + below(6));
    for (Press& press : presses)
        press = {pick(keys), modifiers[below(unsigned(modifiers.size()))]};

    QStringList sent;
    for (const Press& press : presses) {
        // The window the step is in, at the widget that has its focus.
        QWidget* window = m_inGraphs ? static_cast<QWidget*>(m_graph.get()) : m_main.get();
        // The focus may sit in another window or nowhere. Then the key goes to the widget that
        // last had the focus in the right window, or to the window itself.
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window)
            target = window->focusWidget() ? window->focusWidget() : window;
        // A plain F9 starts a run that returns only when it ends, and no Escape is timed here. The
        // stop asked for beforehand ends it after one sweep, even with a net whose run would not
        // end by itself.
        const bool run = press.key == Qt::Key_F9 && press.modifiers == Qt::NoModifier &&
                         target->window() == m_main.get() && net();
        if (run && !panel().stopRequested())
            panel().requestStop(); // a run by F9 here makes one sweep
        // The list grows with each key, so a failure or a trace line names the whole sequence up
        // to the last key sent.
        sent << QKeySequence(press.key | press.modifiers).toString();
        m_command = QStringLiteral("%1: %2 to %3")
                        .arg(m_inGraphs ? QStringLiteral("graph: keys") : QStringLiteral("keys"),
                             sent.join(QLatin1Char(' ')),
                             QString::fromLatin1(target->metaObject()->className()) +
                                 QLatin1Char(' ') + target->objectName());
        // The text a keyboard would give; QTest's own table knows too few keys.
        QString text;
        // Ctrl, Alt and Meta give no text. Letters follow Shift: Key_C is 2 past Key_A and gives c
        // or C. For the other keys listed here the Qt code is the character's own code, so it can
        // be used as it is.
        if (!(press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            if (press.key >= Qt::Key_A && press.key <= Qt::Key_Z)
                text = QChar(char16_t((press.modifiers & Qt::ShiftModifier ? 'A' : 'a') +
                                      (press.key - Qt::Key_A)));
            else if ((press.key >= Qt::Key_0 && press.key <= Qt::Key_9) ||
                     press.key == Qt::Key_Space || press.key == Qt::Key_Minus ||
                     press.key == Qt::Key_Comma || press.key == Qt::Key_Dollar)
                text = QChar(char16_t(press.key));
        }
        if (m_trace)
            qInfo("step %d, %s", m_step, qPrintable(m_command));
        QTest::sendKeyEvent(QTest::Click, target, press.key, text, press.modifiers);
        // A key that opened a menu leaves it open no longer than the key.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (!m_failure.isEmpty())
            return;
    }
    // Back to the bare name without the keys: the counts go by it, and graphSession() looks for
    // exactly this name to accept an edited log.
    m_command = m_inGraphs ? QStringLiteral("graph: keys") : QStringLiteral("keys");
}

void Session::remember()
{
    m_editorBefore = editor()->toPlainText();
    // Box checks count from here, so a step does not see the boxes of the one before.
    MessageBox::clearShown();
}

void Session::step()
{
    remember();
    m_realBoxMode = false;
    const bool hold = action("mNetHold")->isChecked();
    const bool holdOff = chance(40);
    // The width of each range below is the command's weight out of 105: F8 has 45 to 55, so 11 in
    // 105. Moving a bound changes what existing seeds do.
    const unsigned r = below(105);
    // While the pause is on, four steps in ten turn it off instead of giving another command.
    if (hold && holdOff) {
        m_command = QStringLiteral("Задержка");
        ++m_given[m_command];
        toggleHold();
        return;
    }
    if (r < 10) {
        m_command = QStringLiteral("edit");
        editDescription();
    } else if (r < 13) {
        m_command = QStringLiteral("type");
        typeIntoEditor();
    } else if (r < 27) {
        m_command = QStringLiteral("Создать из описания");
        create();
    } else if (r < 45) {
        m_command = QStringLiteral("fire button");
        fireButton();
    } else if (r < 56) {
        m_command = QStringLiteral("F8");
        sweep();
    } else if (r < 64) {
        m_command = QStringLiteral("F9");
        continuousRun();
    } else if (r < 70) {
        m_command = QStringLiteral("Начальное состояние");
        reset();
    } else if (r < 71) {
        m_command = QStringLiteral("Задержка");
        toggleHold();
    } else if (r < 76) {
        m_command = QStringLiteral("Создать");
        newDescription();
    } else if (r < 83) {
        m_command = QStringLiteral("Открыть");
        openDescription();
    } else if (r < 89) {
        m_command = QStringLiteral("Сохранить");
        saveDescription();
    } else if (r < 97) {
        m_command = QStringLiteral("Графы");
        showGraphs();
    } else if (r < 100) {
        m_command = QStringLiteral("О программе");
        aboutBoxes();
    } else {
        m_command = QStringLiteral("keys");
        pressRandomKeys();
    }
    ++m_given[m_command];
    checkBoxes();
}

void Session::editDescription()
{
    const QString text = randomDescription();
    if (text.isEmpty())
        editor()->clear();
    else
        editor()->setPlainText(text);
    // Holds for any draw, with tabs, unusual signs and text over the limit included: the size is
    // judged when building, not when editing.
    require(editor()->toPlainText() == text, QStringLiteral("the editor did not take the text"));
}

void Session::typeIntoEditor()
{
    editor()->setFocus();
    QTextCursor cursor = editor()->textCursor();
    // characterCount() includes the end mark of the last paragraph. An empty document has 1, so
    // there is a position to draw even then; for "ab" the draw gives 0, 1 or 2, the last being the
    // end of the text.
    cursor.setPosition(int(below(unsigned(editor()->document()->characterCount()))));
    editor()->setTextCursor(cursor);
    // Latin letters only: the test's key clicks carry Latin-1 characters.
    const QString typed =
        QStringLiteral("Marks 1,2 Pos 3, In {-1}").mid(int(below(12)), 1 + int(below(8)));
    // The position is read before typing, as a cursor moves along with edits. A paragraph end
    // counts as one character in the cursor's position and is one line feed in the text, so the
    // same index fits both.
    QString expected = editor()->toPlainText();
    expected.insert(cursor.position(), typed);
    QTest::keyClicks(editor(), typed);
    require(editor()->toPlainText() == expected, QStringLiteral("typing gave another text"));
}

// Builds from the editor and sorts the outcome into three: the text was too long and the old net
// stays, there is no net and a reason for it, or there is a net that matches the rule's first
// evaluation. An old net must not remain after a refusal.
void Session::create()
{
    const petri::DmManager* before = net();
    const Shadow old = before ? Shadow::of(*before) : Shadow{};
    const bool wasEmpty = editor()->isEmpty();
    // Holds the name queued for the file dialog. It is queued before the command is given, since
    // the dialog opens and closes inside the command.
    QString opened;
    if (wasEmpty)
        opened = answerOpenDialog(); // the command opens a file first
    trigger("mNetCreate", "ToolButton5");

    if (wasEmpty)
        checkOpenResult(opened);
    else
        require(editorUnchanged(), QStringLiteral("the editor's text changed"));
    if (boxesWithText(TextTooBig) > 0) {
        require(net() == before, QStringLiteral("a text too long replaced the net"));
        require(editor()->textBytes().size() > 512,
                QStringLiteral("the size box for a short text"));
        // The old net has to be the same object with the same marking and counts. No flags are
        // passed, so nothing is said about them.
        if (before)
            checkModel(old, {}, QStringLiteral("a refused text"));
        return;
    }
    require(editor()->textBytes().size() <= 512, QStringLiteral("a text over 512 bytes was read"));
    if (!net()) {
        // Having no net is in order after a refusal, after a file that could not be opened, or
        // when the editor is still empty after an empty file was read.
        const bool openFailed = wasEmpty && boxesText().contains(QLatin1String("Cannot open file"));
        require(boxesWithText(RefusalText) == 1 || openFailed || editor()->isEmpty(),
                QStringLiteral("no net and no refusal"));
        return;
    }
    require(boxesWithText(RefusalText) == 0, QStringLiteral("a net and a refusal"));
    Shadow built = Shadow::of(*net());
    require(std::vector<std::int32_t>(panel().initialMarks()) == built.marks,
            QStringLiteral("the initial marks differ from the marking"));
    require(built.counts == std::vector<std::int32_t>(std::size_t(built.T), 0),
            QStringLiteral("a new net has counts"));
    // Kept for reset(), which has to bring back exactly this marking.
    m_builtMarks = built.marks;
    std::vector<bool> flags;
    // Building ends with one evaluation, without firing. A net without transitions has none open
    // either, so the box is due there too.
    const bool any = built.evaluate(flags);
    require(boxesWithText(NoOpenText) == (any ? 0 : 1),
            QStringLiteral("the no-open box after building"));
    checkModel(built, flags, QStringLiteral("building"));
}

void Session::fireButton()
{
    if (!net() || net()->PerCount == 0) {
        // Nothing to click: the click lands on the empty panel.
        if (m_rows)
            QTest::mouseClick(m_rows, Qt::LeftButton, {}, QPoint(110, 10));
        return;
    }
    const int t = int(below(unsigned(net()->PerCount)));
    QPushButton* button = panel().runButtons()[std::size_t(t)];
    const Shadow start = Shadow::of(*net());
    Shadow expected = start;
    const bool enabled = button->isEnabled();
    // An enabled button need not be open by the rule: after a sweep the buttons show what fired.
    // With one token and a transition that takes it, the sweep leaves the button enabled and the
    // place empty; the click then fires nothing but still evaluates again.
    const bool fires = enabled && expected.open(t);
    if (fires)
        expected.fire(t);
    if (chance(70))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    std::vector<bool> flags;
    if (enabled) {
        const bool any = expected.evaluate(flags);
        require(boxesWithText(NoOpenText) == (any ? 0 : 1),
                QStringLiteral("the no-open box after a fire button"));
    } else {
        // A greyed button takes no click: nothing is evaluated again.
        for (const petri::DmPer& per : net()->Pers)
            flags.push_back(per.Open);
        // The flags above were read back from the net, so their comparison in checkModel() holds
        // by itself; what counts is that marking and counts are as before the click.
        require(MessageBox::shown().empty(), QStringLiteral("a greyed button showed a box"));
    }
    // No count a click found at zero or above goes below zero, unless adding
    // tokens wrapped past the largest count.
    const Shadow now = Shadow::of(*net());
    for (int p = 0; p < now.P; ++p) {
        const std::int64_t b = qMax(0, start.in[std::size_t(t * start.P + p)]);
        const std::int64_t c = qMax(0, start.out[std::size_t(t * start.P + p)]);
        // Uses nothing but the numbers from before the click, not Shadow::fire(), so it does not
        // depend on the model being right. From 1, taking 1 gives 0 and passes; from 2147483647,
        // adding 1 gives 2147483648, which is the excused wrap.
        const std::int64_t exact = std::int64_t(start.marks[std::size_t(p)]) - b + c;
        require(!(start.marks[std::size_t(p)] >= 0 && now.marks[std::size_t(p)] < 0 &&
                  exact <= INT32_MAX),
                QStringLiteral("a fire button took place %1 below zero").arg(p + 1));
    }
    checkModel(expected, flags,
               QStringLiteral("fire button %1 (%2)").arg(t + 1).arg(fires ? "open" : "closed"));
    require(editorUnchanged(), QStringLiteral("the editor's text changed"));
}

void Session::sweep()
{
    const bool exists = net() != nullptr;
    Shadow expected = exists ? Shadow::of(*net()) : Shadow{};
    if (chance(60))
        key(Qt::Key_F8);
    else
        trigger("mNetCycle", "ToolButton6");
    require(editorUnchanged(), QStringLiteral("the editor's text changed"));
    if (!exists) {
        require(MessageBox::shown().empty(), QStringLiteral("F8 without a net showed a box"));
        return;
    }
    std::vector<bool> flags;
    // The model sweeps its own copy from before the key. A sweep that fires nothing has to show
    // the box once and leave every flag false.
    const bool any = expected.sweep(flags);
    require(boxesWithText(NoOpenText) == (any ? 0 : 1),
            QStringLiteral("the no-open box after a sweep"));
    checkModel(expected, flags, QStringLiteral("a sweep"));
}

// A run returns only when it has ended, so everything that is to happen meanwhile is decided first
// and placed in timers, which fire inside the run. Afterwards an undisturbed run is judged by
// sweeping a copy until its counts agree with the net's.
void Session::continuousRun()
{
    const bool exists = net() != nullptr;
    const Shadow before = exists ? Shadow::of(*net()) : Shadow{};
    const bool hold = action("mNetHold")->isChecked();
    // Every choice of the run is drawn here, before a timer is scheduled.
    QWidget* const targets[] = {editor(), m_main->marksGrid(), m_main.get()};
    QWidget* const escapeTarget = targets[below(3)];
    const int escapeMs = hold ? 100 : 1 + int(below(24));
    const bool wantsDisturbance = chance(20);
    const int kind = int(below(8));
    // At least 1 ms before the Escape: with an Escape at 20 ms the draw gives 0 to 19.
    const int disturbMs = int(below(unsigned(escapeMs)));
    // A large number that is reduced by the transition count inside the timer, where nothing may
    // be drawn.
    const unsigned buttonChoice = below(1u << 16);
    const bool rememberEscape = chance(30);
    const bool byKey = chance(60);

    // How the run ends decides how many sweeps it makes: a run that the rule
    // ends within a few thousand sweeps is left to end by itself; a run with a
    // transition that is always open is stopped by Escape (the only run whose
    // length depends on the machine); any other run gets its Escape before it
    // starts and so makes exactly one sweep. With the pause, Escape comes
    // during the first sweep's pause.
    enum class Ending
    {
        Itself,
        Escape,
        EscapeFirst
    };
    // Without a net F9 starts nothing, so there is nothing to stop either.
    Ending ending = exists ? Ending::EscapeFirst : Ending::Itself;
    if (hold) {
        ending = Ending::Escape;
    } else if (exists) {
        // Tries the run on a copy first. Five tokens and one transition taking one each give five
        // sweeps that fire and a sixth that does not, so that run ends by itself. At 3000 sweeps
        // the trial stops, and the run gets an Escape.
        Shadow probe = before;
        std::vector<bool> ignored;
        int sweeps = 0;
        while (sweeps < 3000 && probe.sweep(ignored))
            ++sweeps;
        if (sweeps < 3000)
            ending = Ending::Itself;
        else if (before.alwaysOpen())
            ending = Ending::Escape;
    }
    // For other runs there is no telling whether they are still going when the timer fires.
    const bool disturb = !hold && exists && ending == Ending::Escape && wantsDisturbance;

    bool escaped = false;
    bool disturbed = false;
    bool editorMayChange = false;
    {
        // The lambdas refer to locals of this function. The context is destroyed with this block,
        // and a timer that has not fired by then is dropped with it instead of touching them
        // later.
        QObject context; // the timers of this run go with it
        const auto escape = [&, escapeTarget] {
            escaped = true;
            QTest::keyClick(escapeTarget, Qt::Key_Escape);
        };
        if (ending == Ending::EscapeFirst)
            escape(); // remembered until the run sees it
        else if (ending == Ending::Escape && !disturb)
            QTimer::singleShot(escapeMs, &context, escape);
        if (disturb) {
            QTimer::singleShot(disturbMs, &context, [&, kind] {
                if (!panel().isRunning()) {
                    fail(QStringLiteral("a never-ending run ended before its Escape"));
                    return;
                }
                // From here on the run may be more than a plain repetition of sweeps, so the
                // comparison with the rule further down is skipped.
                disturbed = true;
                switch (kind) {
                case 0:
                    if (net() && net()->PerCount > 0)
                        panel()
                            .runButtons()[std::size_t(buttonChoice % unsigned(net()->PerCount))]
                            ->click();
                    break;
                case 1:
                    action("mNetCycle")->trigger();
                    break;
                case 2:
                    action("mNetBegining")->trigger();
                    break;
                case 3:
                    // An empty editor makes the command ask for a file; that dialog is cancelled.
                    // The command may still write to the editor, so its text is not held to the
                    // old one.
                    editorMayChange = editor()->isEmpty();
                    if (editorMayChange)
                        FileDialog::setNextAnswer(std::nullopt);
                    action("mNetCreate")->trigger();
                    // A net built here is the one a later reset returns to. Its marks are read at
                    // once, before the run can fire anything in it.
                    if (net() && boxesWithText(RefusalText) == 0 && boxesWithText(TextTooBig) == 0)
                        m_builtMarks = Shadow::of(*net()).marks;
                    break;
                case 4:
                    editorMayChange = true;
                    // The offer to save comes only when the editor holds text. Answering No lets
                    // the command go on without a save dialog.
                    if (!editor()->isEmpty())
                        MessageBox::setNextAnswer(BoxAnswer::No);
                    action("FileNew")->trigger();
                    break;
                case 5:
                    editorMayChange = true;
                    if (!editor()->isEmpty())
                        MessageBox::setNextAnswer(BoxAnswer::No);
                    FileDialog::setNextAnswer(std::nullopt);
                    action("FileOpen")->trigger();
                    break;
                case 6:
                    action("mNetStart")->trigger(); // a second run inside the first does nothing
                    break;
                default:
                    // The close is queued first, because the action does not return while the
                    // graph window is open.
                    QTimer::singleShot(0, m_graph.get(), [this] { m_graph->close(); });
                    m_inGraphs = true;
                    action("mNetGraph")->trigger();
                    m_inGraphs = false;
                    break;
                }
                // Escape comes after the disturbance, never before it.
                QTimer::singleShot(escapeMs - disturbMs, &context, escape);
            });
        }
        // The last resort: if Escape had no effect, the call below would not return. The failure
        // is recorded and the stop asked for directly.
        QTimer::singleShot(escapeMs + 3000, &context, [&] {
            if (panel().isRunning()) {
                fail(QStringLiteral("the run did not end within 3 s of Escape"));
                panel().requestStop();
            }
        });
        if (byKey)
            key(Qt::Key_F9);
        else
            trigger("mNetStart", "ToolButton7");
        require(!panel().isRunning(), QStringLiteral("the run goes on after F9 returned"));
    }
    // The next run may then end after a single sweep, even one that could have gone on. The
    // comparison below allows for that, as it accepts any whole number of sweeps from one up.
    if (!escaped && rememberEscape) // remembered for the next run
        QTest::keyClick(editor(), Qt::Key_Escape);
    if (!editorMayChange)
        require(editorUnchanged(), QStringLiteral("the editor's text changed"));
    if (!exists) {
        require(MessageBox::shown().empty(), QStringLiteral("F9 without a net showed a box"));
        return;
    }
    if (disturbed || !net())
        return;

    // The run's firings must be whole sweeps of the rule, as many as it made.
    const Shadow after = Shadow::of(*net());
    Shadow expected = before;
    std::vector<bool> flags;
    int sweeps = 0;
    // Sweeps the copy until its counts equal the net's. From 0, 0 with both transitions firing
    // each time, 3, 3 is reached after three sweeps. If the net has 3, 2 instead, the copy passes
    // it in the second count, which shows that a sweep was cut short.
    while (expected.counts != after.counts) {
        if (!expected.sweep(flags)) {
            fail(QStringLiteral(
                     "the run fired more than the rule allows (counts %1, rule stopped at %2)")
                     .arg(joined(after.counts), joined(expected.counts)));
            return;
        }
        ++sweeps;
        for (int t = 0; t < expected.T; ++t) {
            if (expected.counts[std::size_t(t)] > after.counts[std::size_t(t)]) {
                fail(QStringLiteral("the run's counts %1 are no whole number of sweeps")
                         .arg(joined(after.counts)));
                return;
            }
        }
    }
    const bool exhausted = boxesWithText(NoOpenText) == 1;
    if (exhausted) {
        // The last sweep of an exhausted run fired nothing. next makes that sweep: it leaves the
        // marking alone and sets all flags to false, which is how the net must have them.
        Shadow next = expected;
        require(!next.sweep(flags), QStringLiteral("the run ended with a transition still open"));
    } else {
        // The run was stopped from outside. Even a stop asked for before the start lets one sweep
        // through, so there has to be at least one.
        require(sweeps > 0, QStringLiteral("the run ended without a sweep and without the box"));
    }
    checkModel(expected, flags, QStringLiteral("a run of %1 sweeps").arg(sweeps));
}

void Session::reset()
{
    const bool exists = net() != nullptr;
    trigger("mNetBegining", "ToolButton8");
    require(editorUnchanged(), QStringLiteral("the editor's text changed"));
    if (!exists)
        return;
    Shadow expected = Shadow::of(*net());
    // The arcs stay; the marking goes back to what building gave and the counts to zero. The
    // transitions are then evaluated, not swept, so nothing fires.
    expected.marks = m_builtMarks;
    expected.counts.assign(std::size_t(expected.T), 0);
    std::vector<bool> flags;
    const bool any = expected.evaluate(flags);
    require(boxesWithText(NoOpenText) == (any ? 0 : 1),
            QStringLiteral("the no-open box after a reset"));
    checkModel(expected, flags, QStringLiteral("a reset"));
}

void Session::toggleHold()
{
    const bool was = action("mNetHold")->isChecked();
    action("mNetHold")->trigger();
    require(action("mNetHold")->isChecked() != was,
            QStringLiteral("the check mark did not change"));
    require(editorUnchanged(), QStringLiteral("the editor's text changed"));
}

// Call it before the command, with the editor as the command will find it: an empty editor brings
// no offer, so no answer is queued. No lets the command go on at once; Yes lets it go on only
// after a save that works. savedTo is left alone unless the save dialog gets a name.
bool Session::answerOfferToSave(QString* savedTo)
{
    if (editor()->isEmpty())
        return true;
    if (!chance(25)) {
        MessageBox::setNextAnswer(BoxAnswer::No);
        return true;
    }
    MessageBox::setNextAnswer(BoxAnswer::Yes);
    // Good stands in the list twice, so half of these dialogs end in a save.
    const Dialog how =
        pick(std::vector<Dialog>{Dialog::Cancel, Dialog::Good, Dialog::Good, Dialog::Bad});
    answerSaveDialog(how, savedTo);
    return how == Dialog::Good;
}

// Queues one answer for the next file dialog. A cancelled dialog leaves *file untouched, so
// callers pass a string that is still empty.
void Session::answerSaveDialog(Dialog how, QString* file)
{
    switch (how) {
    case Dialog::Cancel:
        FileDialog::setNextAnswer(std::nullopt);
        return;
    case Dialog::Good:
        *file = path(QStringLiteral("saved%1.dbr").arg(1 + below(3)));
        break;
    // Neither name can be created as a file: one lies in a folder that does not exist, the other
    // is itself a folder.
    case Dialog::Bad:
        *file =
            chance(50) ? path(QStringLiteral("missing/net.dbr")) : path(QStringLiteral("folder"));
        break;
    }
    FileDialog::setNextAnswer(*file);
}

QString Session::answerOpenDialog()
{
    if (chance(15)) {
        FileDialog::setNextAnswer(std::nullopt);
        return QString();
    }
    // The saved files exist only once an earlier step has saved them, and absent.dbr is never
    // written. checkOpenResult() looks at the disk, so it need not know which case was drawn.
    static const std::vector<QString> names{
        QStringLiteral("sample.dbr"), QStringLiteral("net1.dbr"),   QStringLiteral("net2.dbr"),
        QStringLiteral("net3.dbr"),   QStringLiteral("net4.dbr"),   QStringLiteral("big.dbr"),
        QStringLiteral("empty.dbr"),  QStringLiteral("saved1.dbr"), QStringLiteral("saved2.dbr"),
        QStringLiteral("saved3.dbr"), QStringLiteral("absent.dbr"), QStringLiteral("folder")};
    const QString file = path(pick(names));
    FileDialog::setNextAnswer(file);
    return file;
}

// After the open dialog was answered with `file` (empty: cancelled).
void Session::checkOpenResult(const QString& file)
{
    // Whatever keeps a file from being read has to leave the template in the editor, not the old
    // text: here a cancelled dialog, further down a file that cannot be opened and one that is too
    // big.
    if (file.isEmpty()) {
        require(editor()->lines() == TemplateLines,
                QStringLiteral("a cancelled Open changed the template"));
        return;
    }
    QFile source(file);
    const QFileInfo info(file);
    // True for a missing file as well as for a folder; both have to give the same message.
    if (!info.isFile()) {
        require(boxesWithText(QStringLiteral("Cannot open file %1.").arg(file)) == 1,
                QStringLiteral("no open error for %1: %2").arg(file, boxesText()));
        require(editor()->lines() == TemplateLines,
                QStringLiteral("a failed Open left another text"));
        return;
    }
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    if (bytes.size() > 512) {
        require(boxesWithText(FileTooBig) == 1, QStringLiteral("no size box for %1").arg(file));
        require(editor()->lines() == TemplateLines,
                QStringLiteral("a file too big left another text"));
        return;
    }
    // The text ends at the first zero byte if the file has one; otherwise all bytes count. The
    // comparison is in bytes, so the editor's encoding has to give back exactly what was read.
    require(editor()->textBytes() ==
                bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')),
            QStringLiteral("the editor does not hold the bytes of %1").arg(file));
}

void Session::checkSaved(const QString& file, const QByteArray& bytes)
{
    // An empty name means that no save dialog was answered with one, and the names meant to fail
    // are built without "saved". Neither leaves a file to compare.
    if (file.isEmpty() || !file.contains(QLatin1String("saved")))
        return;
    QFile saved(file);
    saved.open(QIODevice::ReadOnly);
    require(saved.readAll() == bytes,
            QStringLiteral("%1 does not hold the editor's bytes").arg(file));
}

void Session::newDescription()
{
    const petri::DmManager* before = net();
    const Shadow old = before ? Shadow::of(*before) : Shadow{};
    const bool offered = !editor()->isEmpty();
    // Taken now, because the command replaces the text that checkSaved() has to compare with the
    // file.
    const QByteArray bytes = editor()->textBytes();
    QString savedTo;
    const bool proceeds = answerOfferToSave(&savedTo);
    const int oldPlaces = before ? old.P : 0;
    trigger("FileNew");
    require(boxesWithText(OfferText) == (offered ? 1 : 0), QStringLiteral("the offer to save"));
    if (!proceeds) {
        require(editorUnchanged(), QStringLiteral("a save that did not happen lost the text"));
        // A save that was cancelled or failed stops the whole command: the text and the net both
        // stay.
        require(net() == before, QStringLiteral("New tore the net down after all"));
        return;
    }
    require(editor()->lines() == TemplateLines, QStringLiteral("New did not write the template"));
    require(!net(), QStringLiteral("New left the net"));
    // The net is gone but the grid is still there, so the cell of each old place has to read 0.
    for (int p = 0; p < oldPlaces; ++p)
        require(m_main->marksGrid()->cell(p, 1) == QLatin1String("0"),
                QStringLiteral("old marks stay"));
    checkSaved(savedTo, bytes);
}

void Session::openDescription()
{
    const petri::DmManager* before = net();
    const bool offered = !editor()->isEmpty();
    const QByteArray bytes = editor()->textBytes();
    QString savedTo;
    const bool proceeds = answerOfferToSave(&savedTo);
    // No open dialog comes when the command stops at the save, and an answer queued for it would
    // fail checkState() as unused.
    const QString file = proceeds ? answerOpenDialog() : QString();
    trigger("FileOpen", "ToolButton1");
    require(boxesWithText(OfferText) == (offered ? 1 : 0), QStringLiteral("the offer to save"));
    if (!proceeds) {
        require(editorUnchanged(), QStringLiteral("a save that did not happen lost the text"));
        require(net() == before, QStringLiteral("Open tore the net down after all"));
        return;
    }
    require(!net(), QStringLiteral("Open left a net"));
    checkSaved(savedTo, bytes);
    checkOpenResult(file);
}

void Session::saveDescription()
{
    const Dialog how =
        pick(std::vector<Dialog>{Dialog::Cancel, Dialog::Good, Dialog::Good, Dialog::Bad});
    const QByteArray bytes = editor()->textBytes();
    QString file;
    answerSaveDialog(how, &file);
    // With recording off the box really opens and blocks until the guard timer clicks it. The text
    // of the message is therefore checked only in the other case, where the box was recorded.
    m_realBoxMode = how == Dialog::Bad && chance(20);
    if (m_realBoxMode)
        MessageBox::setRecording(false);
    trigger("FileSave", "ToolButton2");
    if (m_realBoxMode)
        MessageBox::setRecording(true);
    require(editorUnchanged(), QStringLiteral("Save changed the editor"));
    if (how == Dialog::Good) {
        checkSaved(file, bytes);
    } else if (how == Dialog::Bad && !m_realBoxMode) {
        require(boxesWithText(QStringLiteral("Cannot create file %1.").arg(file)) == 1,
                QStringLiteral("no save error for %1").arg(file));
    }
}

void Session::aboutBoxes()
{
    m_realBoxMode = chance(30);
    if (m_realBoxMode)
        MessageBox::setRecording(false);
    // Both results of opening a document are tried, and checkBoxes() knows the message for a
    // document that could not be opened.
    m_shellAnswer = chance(50);
    if (chance(50))
        trigger("AboutAthor");
    else
        trigger("AboutInfo", "ToolButton10");
    if (m_realBoxMode)
        MessageBox::setRecording(true);
    require(editorUnchanged(), QStringLiteral("the editor's text changed"));
}

void Session::showGraphs()
{
    const petri::DmManager* before = net();
    const Shadow old = before ? Shadow::of(*before) : Shadow{};
    const int substeps = 1 + int(below(15));
    m_inGraphs = true;
    // The command shows the window modally and returns only once it is closed, so the session is
    // queued beforehand and runs inside the command.
    QTimer::singleShot(0, m_graph.get(), [this, substeps] { graphSession(substeps); });
    trigger("mNetGraph", "ToolButton3");
    m_inGraphs = false;
    // The session has put the names of its own commands here; step() has to count this one under
    // its own name.
    m_command = QStringLiteral("Графы");
    require(!m_graph->isVisible(), QStringLiteral("the graph window is still shown"));
    require(editorUnchanged(), QStringLiteral("the editor's text changed"));
    require(net() == before, QStringLiteral("the net changed behind the graph window"));
    if (before) {
        std::vector<bool> flags;
        // The flags are taken from the net itself and so are not judged. The marking and the
        // counts have to be those from before the window was opened.
        for (const petri::DmPer& per : net()->Pers)
            flags.push_back(per.Open);
        checkModel(old, flags, QStringLiteral("the graph window"));
    }
    ensureActive();
}

void Session::closeMainWindow()
{
    // Moves on to the seed kept for the closing.
    nextStep();
    m_command = QStringLiteral("close the main window");
    const bool duringARun = chance(50);
    const bool byExit = chance(50);
    // With the pause on, without a net or without transitions the window is closed outside a run.
    if (net() && net()->PerCount > 0 && !action("mNetHold")->isChecked() && duringARun) {
        // Closed while a run goes on: the run ends with the window.
        QTimer::singleShot(5, m_main.get(), [this] { m_main->close(); });
        // Without this a run that ignored the close would keep the action from returning.
        QTimer::singleShot(3000, m_main.get(), [this] {
            if (panel().isRunning()) {
                fail(QStringLiteral("the run outlived its window"));
                panel().requestStop();
            }
        });
        action("mNetStart")->trigger();
        // A run that ran out first left the close for the event loop.
        const bool closed = QTest::qWaitFor([this] { return !m_main->isVisible(); }, 1000);
        Q_UNUSED(closed);
    } else if (byExit) {
        action("Exit")->trigger();
    } else {
        m_main->close();
    }
    require(!m_main->isVisible(), QStringLiteral("the main window did not close"));
    // The graph window goes first, as it was built with the main window. Objects still waiting for
    // deletion are then removed, so that CurrentNet is checked when nothing of the window is left.
    m_graph.reset();
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    require(petri::CurrentNet == nullptr, QStringLiteral("a net outlived the main window"));
}

// ---------------------------------------------------------------- graph window

void Session::graphSession(int substeps)
{
    // Being visible is not enough: the window has to block the main window as well, or commands
    // could reach the net behind it.
    if (!m_graph->isVisible() || QApplication::activeModalWidget() != m_graph.get()) {
        fail(QStringLiteral("\"Графы\" did not show the graph window modally"));
        m_graph->close();
        return;
    }
    m_graph->activateWindow();
    // Without activation the spin edit would not see the focus leave it.
    require(QTest::qWaitForWindowActive(m_graph.get(), 1000),
            QStringLiteral("the graph window is not active"));
    // The first round goes on with the seed of the step that opened the window; each further round
    // is a step of its own, with its own number and seed. When the sequence has used up its steps
    // the window just closes.
    for (int i = 0; i < substeps && m_step < m_steps && m_failure.isEmpty(); ++i) {
        if (i > 0)
            nextStep();
        // Boxes are checked round by round, so those of the round before have to go.
        MessageBox::clearShown();
        graphStep();
        ++m_given[m_command];
        checkBoxes();
        require(graphs::CurrentGraph == nullptr,
                QStringLiteral("a workspace outlived its calculation"));
        if (m_command == QLatin1String("graph: keys"))
            syncLog(); // keys may have edited the log as a user can
        else
            checkLogKept();
        // Keys or the close command may have closed the window, and the remaining rounds need it
        // open.
        if (!m_graph->isVisible())
            return;
    }
    m_graph->close();
}

void Session::graphStep()
{
    // Weights out of 108, read as in step(): matrix cells have 18 to 54, so 37 in 108.
    const unsigned r = below(108);
    if (r < 18) {
        m_command = QStringLiteral("graph: vertex count");
        typeVertexCount();
    } else if (r < 55) {
        m_command = QStringLiteral("graph: matrix cell");
        editMatrixCell();
    } else if (r < 62) {
        m_command = QStringLiteral("graph: coefficient");
        platform::StringGrid* sg2 = m_graph->coefficients();
        // Besides plain numbers there are texts that are none, one with a space in front and an
        // empty one. calculateMedians() reads them leniently and accepts no box, so none of them
        // may stop the calculation.
        const QString text = pick(
            std::vector<QString>{QStringLiteral(""), QStringLiteral("0"), QStringLiteral("1"),
                                 QStringLiteral("2"), QStringLiteral("-3"), QStringLiteral("x"),
                                 QStringLiteral("70000"), QStringLiteral(" 4")});
        sg2->setCell(0, int(below(unsigned(sg2->rowCount()))), text);
    } else if (r < 67) {
        m_command = QStringLiteral("graph: Автозаполнение");
        const bool was = m_graph->autoFill()->isChecked();
        m_graph->autoFill()->click();
        require(m_graph->autoFill()->isChecked() != was,
                QStringLiteral("the check box did not change"));
    } else if (r < 74) {
        m_command = QStringLiteral("graph: paint");
        paintMatrixUntilSettled();
    } else if (r < 86) {
        m_command = QStringLiteral("graph: Медианы");
        calculateMedians();
    } else if (r < 98) {
        m_command = QStringLiteral("graph: Краскала");
        calculateSpanningTree();
    } else if (r < 106) {
        m_command = QStringLiteral("graph: keys");
        pressRandomKeys();
    } else {
        m_command = QStringLiteral("graph: close");
        m_graph->close();
    }
}

void Session::typeVertexCount()
{
    platform::SpinEdit* spin = m_graph->vertexCount();
    const unsigned r = below(100);
    QString text;
    // Three in four are 2 to 12 vertices, which keeps the matrices small; one in ten is a larger
    // count, and the rest are unusual counts and texts that are no number.
    if (r < 75)
        text = QString::number(2 + below(11));
    else if (r < 85)
        text = pick(std::vector<QString>{QStringLiteral("20"), QStringLiteral("40"),
                                         QStringLiteral("99"), QStringLiteral("100")});
    else
        text = pick(std::vector<QString>{QStringLiteral("150"), QStringLiteral("1"),
                                         QStringLiteral("0"), QStringLiteral("ab"),
                                         QStringLiteral(""), QStringLiteral("3x")});
    spin->lineEdit()->setFocus();
    spin->lineEdit()->selectAll();
    // Typing an empty text sends no key and would leave the old count; Backspace removes the
    // selected text instead.
    if (text.isEmpty())
        QTest::keyClick(spin->lineEdit(), Qt::Key_Backspace);
    else
        QTest::keyClicks(spin->lineEdit(), text);
    // What the field made of the keys is read back, since it need not be what was typed. Whatever
    // it is, it has to be a number, and the grids have to follow it.
    const std::optional<std::int32_t> n = testing_support::strictModel(spin->text().toStdString());
    if (!n) {
        fail(QStringLiteral("the vertex count reads \"%1\"").arg(spin->text()));
        return;
    }
    // One row and one column are headings, so 5 vertices need 6 by 6 cells and 5 coefficients. A
    // count of zero or less still leaves one row and one column in the matrix and one coefficient.
    platform::StringGrid* sg1 = m_graph->matrix();
    require(sg1->colCount() == qMax(1, *n + 1) && sg1->rowCount() == qMax(1, *n + 1) &&
                m_graph->coefficients()->rowCount() == qMax(1, *n),
            QStringLiteral("grids of %1 x %2 for the count %3")
                .arg(sg1->colCount())
                .arg(sg1->rowCount())
                .arg(*n));
    // cell() takes the column first. Each vertex has 0 on the diagonal, its number in the heading
    // row and the coefficient 1.
    for (int k = 1; k <= *n; ++k) {
        require(sg1->cell(k, k) == QLatin1String("0") && sg1->cell(k, 0) == QString::number(k) &&
                    m_graph->coefficients()->cell(0, k - 1) == QLatin1String("1"),
                QStringLiteral("vertex %1 not set up").arg(k));
    }
}

void Session::editMatrixCell()
{
    platform::StringGrid* sg1 = m_graph->matrix();
    const int n = qMax(1, sg1->colCount() - 1);
    // Stays within the first 12 vertices, so that even in a matrix of 40 the edits meet each other
    // and their mirror cells. Column and row 0 are headings and are not drawn.
    const int col = 1 + int(below(unsigned(qMin(n, 12))));
    const int row = 1 + int(below(unsigned(qMin(n, 12))));
    const unsigned r = below(100);
    QString text;
    if (r < 10)
        text = QString();
    else if (r < 45)
        text = QString::number(below(10));
    else if (r < 62)
        text = QString::number(10 + below(90));
    else if (r < 72)
        text = QString::number(-1 - int(below(20)));
    else
        text = pick(std::vector<QString>{
            QStringLiteral("007"), QStringLiteral("12abc"), QStringLiteral("abc"),
            QStringLiteral(" 5"), QStringLiteral("1.5"), QStringLiteral("$1F"),
            QStringLiteral("0x10"), QStringLiteral("   "), QStringLiteral("2147483647"),
            QStringLiteral("-2147483648"), QStringLiteral("99999999999"), QStringLiteral("Ж")});
    // Key clicks carry Latin-1 only. Converting there and back tells whether a text fits: Ж turns
    // into a question mark, no longer equals the text, and is set directly instead.
    const bool latin =
        QString::fromLatin1(text.toLatin1()) == text && !text.contains(QChar(0xFFFD));
    // With no vertices the grid has a single column, and the drawn cell lies outside it; such a
    // cell is not typed into but goes through setCell().
    if (!text.isEmpty() && latin && text[0] != QLatin1Char(' ') && chance(30) &&
        sg1->colCount() > col && sg1->rowCount() > row) {
        sg1->setFocus();
        sg1->setCurrentCell(col, row);
        QTest::keyClicks(sg1, text);
        if (sg1->isEditorOpen())
            QTest::keyClick(sg1->editor(), Qt::Key_Return);
        require(!sg1->isEditorOpen(), QStringLiteral("the cell editor stayed open"));
        // A cell whose value is 0 may already have taken its mirror's number.
        const QString now = sg1->cell(col, row);
        const std::int32_t mirror =
            testing_support::lenientModel(sg1->cell(row, col).toStdString());
        // With auto-fill on and 7 in the cell across the diagonal, a typed 0 may have become 7 by
        // now. Both that and the typed text are accepted; a nonzero value has to stay as typed.
        const bool mirrored = m_graph->autoFill()->isChecked() &&
                              testing_support::lenientModel(text.toStdString()) == 0 &&
                              mirror != 0 && now == QString::number(mirror);
        require(now == text || mirrored,
                QStringLiteral("typing \"%1\" gave \"%2\"").arg(text, now));
    } else {
        sg1->setCell(col, row, text);
    }
}

// Painting can store cells. It is repeated until the number of stored cells stays the same, four
// times at most, so that the calculation finds the matrix as the test reads it after this call.
void Session::paintMatrixUntilSettled()
{
    platform::StringGrid* sg1 = m_graph->matrix();
    for (int i = 0; i < 4; ++i) {
        const int before = sg1->storedCellCount();
        (void)sg1->grab();
        if (sg1->storedCellCount() == before)
            break;
    }
}

// The log is read from its document, and only from where it last ended:
// its complete lines (every block but the one after the last line break) and
// that last block, which holds whatever was typed after the last line.
int Session::logLineCount() const
{
    // A document has at least one block, so an empty log has no complete line. The lines a and b,
    // each with its line break, make three blocks and count as two.
    return m_graph->log()->document()->blockCount() - 1;
}

// A number past the end gives an invalid block and so an empty list. Callers use value() on the
// result, which gives an empty string for a missing entry.
QStringList Session::logBlocksFrom(int first) const
{
    QStringList blocks;
    for (QTextBlock block = m_graph->log()->document()->findBlockByNumber(first); block.isValid();
         block = block.next())
        blocks << block.text();
    return blocks;
}

void Session::syncLog()
{
    // For the lines a and b followed by the typed letters xy, m_logLines is 2 and reading starts
    // at block 1: b is the last line, xy the tail. Without a complete line reading starts at block
    // 0, which is the tail itself.
    m_logLines = logLineCount();
    const QStringList end = logBlocksFrom(qMax(0, m_logLines - 1));
    m_logLast = m_logLines > 0 ? end.value(0) : QString();
    m_logTail = end.value(m_logLines > 0 ? 1 : 0);
}

// Nothing already in the log changed.
void Session::checkLogKept()
{
    // Only the line count and the last line are compared, so the whole log need not be read after
    // every step. The method ends by taking the present log as the new starting point, so
    // checkLogGrewBy() has to run before it.
    require(logLineCount() >= m_logLines, QStringLiteral("the log lost lines"));
    if (m_logLines > 0 && logLineCount() >= m_logLines)
        require(logBlocksFrom(m_logLines - 1).value(0) == m_logLast,
                QStringLiteral("the log's last line changed"));
    syncLog();
}

// The log got exactly `lines` at its end, on lines of their own: whatever was
// typed behind the last line stays on its line, ended before them.
void Session::checkLogGrewBy(const QStringList& lines)
{
    // With the tail xy and one new line a, the blocks from m_logLines on are xy, a and an empty
    // one. With no tail they are a and the empty one; with no new lines, the tail alone.
    QStringList expected{m_logTail};
    if (!lines.isEmpty()) {
        expected = m_logTail.isEmpty() ? QStringList() : QStringList{m_logTail};
        expected << lines << QString();
    }
    const QStringList appended = logBlocksFrom(m_logLines);
    require(appended == expected,
            QStringLiteral("the log got %1 instead of %2")
                .arg(appended.join(QLatin1Char('|')), expected.join(QLatin1Char('|'))));
}

// Works out the whole log entry from the cells before the button is pressed, then compares it line
// by line. Texts in the cells are read leniently, so none of them may lead to a box.
void Session::calculateMedians()
{
    auto* button = m_graph->findChild<QPushButton*>(QStringLiteral("Median"));
    button->setFocus(); // the spin edit puts its count in range as the focus leaves it
    paintMatrixUntilSettled();
    const int N = m_graph->vertexCount()->value();
    if (N <= 0) {
        button->click();
        checkLogGrewBy({});
        return;
    }
    platform::StringGrid* sg1 = m_graph->matrix();
    platform::StringGrid* sg2 = m_graph->coefficients();
    const auto value = [](const QString& text) {
        return testing_support::lenientModel(text.toStdString());
    };
    const auto size = std::size_t(N);
    std::vector<std::int32_t> w(size, 0), inner(size, 0), outer(size, 0);
    for (int k = 0; k < N; ++k)
        w[std::size_t(k)] = value(sg2->cell(0, k));
    // Row i and column j of the matrix. cell() takes the column first, and both are one further
    // because of the headings.
    const auto d = [&](int i, int j) { return value(sg1->cell(j + 1, i + 1)); };
    for (int j = 0; j < N; ++j) {
        // inner runs along row j and outer down column j, each entry times the coefficient of
        // vertex k. For coefficients 1 and 2, with 3 from the first to the second and 4 back,
        // inner is 6 and 4, outer 8 and 3. The sums are 14 and 7, so point 2 is reported. Cells
        // can hold 2147483647, hence wrapAdd() and wrapMul(): overflow of a plain int is
        // undefined.
        for (int k = 0; k < N; ++k) {
            inner[std::size_t(j)] = platform::wrapAdd(
                inner[std::size_t(j)], platform::wrapMul(w[std::size_t(k)], d(j, k)));
            outer[std::size_t(j)] = platform::wrapAdd(
                outer[std::size_t(j)], platform::wrapMul(w[std::size_t(k)], d(k, j)));
        }
    }
    QStringList lines{QStringLiteral("    "), QStringLiteral("Внешняя медиана")};
    for (const std::int32_t v : outer)
        lines << QString::number(v);
    lines << QStringLiteral("    ") << QStringLiteral("Внутренняя медиана");
    for (const std::int32_t v : inner)
        lines << QString::number(v);
    lines << QStringLiteral("    ") << QStringLiteral("Результирующая медиана");
    int m = 0;
    for (int j = 0; j < N; ++j) {
        // outer takes over the sum. m never runs ahead of j, so outer[m] is already a sum when it
        // is compared, and the strict comparison keeps the first of equal points.
        outer[std::size_t(j)] = platform::wrapAdd(outer[std::size_t(j)], inner[std::size_t(j)]);
        lines << QString::number(outer[std::size_t(j)]);
        if (outer[std::size_t(j)] < outer[std::size_t(m)])
            m = j;
    }
    lines << QStringLiteral("    ") << QStringLiteral("Минимум по медиане точка: %1").arg(m + 1);
    if (chance(50))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    require(MessageBox::shown().empty(), QStringLiteral("the medians showed a box"));
    checkLogGrewBy(lines);
}

// Reads the cells strictly, unlike the medians: one text that is no number has to stop the
// calculation with a message and leave the log alone. Otherwise the expected lines come from the
// oracle, run on a graph that the test fills from the same cells.
void Session::calculateSpanningTree()
{
    auto* button = m_graph->findChild<QPushButton*>(QStringLiteral("Kraskal"));
    button->setFocus();
    paintMatrixUntilSettled();
    const int N = m_graph->vertexCount()->value();
    if (N <= 0) {
        button->click();
        checkLogGrewBy({});
        return;
    }
    platform::StringGrid* sg1 = m_graph->matrix();
    graphs::TDimmGraph graph(N);
    QString error;
    // Both loops stop at the first bad cell in row order, since the message has to name that one.
    // An empty cell is no error and leaves the graph's starting value in place.
    for (int i = 0; i < N && error.isEmpty(); ++i) {
        for (int j = 0; j < N && error.isEmpty(); ++j) {
            const QString text = sg1->cell(j + 1, i + 1);
            if (text.isEmpty())
                continue;
            const std::optional<std::int32_t> v = testing_support::strictModel(text.toStdString());
            if (v)
                graph.Dist[std::size_t(i * N + j)] = *v;
            else
                error = QStringLiteral("'%1' is not a valid integer value.").arg(text);
        }
    }
    QStringList lines;
    if (error.isEmpty()) {
        // The oracle reports a walk that does not end by an exception; the step then fails before
        // the button is pressed.
        try {
            for (const std::string& line : oracle::literalSpanningTreeLines(graph))
                lines << QString::fromStdString(line);
        } catch (const oracle::WalkDidNotEnd&) {
            fail(QStringLiteral("the cycle walk of the rule does not end on this matrix"));
            return;
        }
    }
    if (chance(50))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    // Exactly one message and no new line in the log: nothing may be written before the whole
    // matrix has been read.
    if (!error.isEmpty()) {
        require(boxesWithText(error) == 1,
                QStringLiteral("no conversion error \"%1\": %2").arg(error, boxesText()));
        checkLogGrewBy({});
    } else {
        require(MessageBox::shown().empty(),
                QStringLiteral("the spanning tree showed a box: %1").arg(boxesText()));
        checkLogGrewBy(lines);
    }
}

// ---------------------------------------------------------------- checks

int Session::boxesWithText(const QString& text) const
{
    // Whole texts are compared and all of them counted, so a box shown twice does not pass for one
    // shown once.
    int count = 0;
    for (const platform::ShownBox& box : MessageBox::shown())
        count += box.text == text;
    return count;
}

QString Session::boxesText() const
{
    QStringList texts;
    for (const platform::ShownBox& box : MessageBox::shown())
        texts << box.text;
    return texts.join(QStringLiteral(" | "));
}

// Every box shown is one the program has a reason for.
void Session::checkBoxes()
{
    // This list says what may appear at all; whether a box was due is checked by the step that
    // gave the command. A new message in the program has to be added here.
    for (const platform::ShownBox& box : MessageBox::shown()) {
        const QString& t = box.text;
        const bool known = t == OfferText || t == RefusalText || t == NoOpenText ||
                           t == FileTooBig || t == TextTooBig ||
                           t.startsWith(QLatin1String("Cannot open file ")) ||
                           t.startsWith(QLatin1String("Cannot create file ")) ||
                           t.endsWith(QLatin1String("' is not a valid integer value.")) ||
                           t == QStringLiteral("Не могу открыть файл \"Dobran.htm\"") ||
                           box.caption == QStringLiteral("Информация о программе");
        require(known, QStringLiteral("an unexpected box \"%1\" (%2)").arg(t, box.caption));
    }
}

// The model ended as `expected` says, and the panel shows it.
void Session::checkModel(const Shadow& expected, const std::vector<bool>& flags,
                         const QString& after)
{
    // fail() does not leave the method, and the copy below needs a net to read.
    if (!net()) {
        fail(QStringLiteral("no net after %1").arg(after));
        return;
    }
    const Shadow now = Shadow::of(*net());
    require(now.marks == expected.marks,
            QStringLiteral("marking %1 after %2, the rule gives %3")
                .arg(joined(now.marks), after, joined(expected.marks)));
    require(now.counts == expected.counts,
            QStringLiteral("counts %1 after %2, the rule gives %3")
                .arg(joined(now.counts), after, joined(expected.counts)));
    // An empty list means that the caller says nothing about the flags. Otherwise it needs one
    // entry per transition, as it is indexed up to T.
    if (flags.empty())
        return;
    for (int t = 0; t < now.T; ++t)
        require(net()->Pers[std::size_t(t)].Open == flags[std::size_t(t)],
                QStringLiteral("transition %1 open %2 after %3")
                    .arg(t + 1)
                    .arg(net()->Pers[std::size_t(t)].Open)
                    .arg(after));
}

// What has to hold after any step, whatever the command was: the controls follow the net, no run
// or modal window is left, and no prepared file answer is unused. It also takes over the log for
// the next step.
void Session::checkState()
{
    petri::DmManager* const model = net();
    require(petri::CurrentNet == model, QStringLiteral("CurrentNet is not the panel's net"));
    require(!panel().isRunning(), QStringLiteral("a run goes on between commands"));
    const std::size_t T = model ? std::size_t(model->PerCount) : 0;
    require(panel().runButtons().size() == T && panel().perLabels().size() == T &&
                panel().countLabels().size() == T,
            QStringLiteral("%1 rows for %2 transitions").arg(panel().runButtons().size()).arg(T));
    // Counts the controls on the panel itself, not those in its lists: rows of an earlier net that
    // were dropped from the lists but not from the window show up here. Four transitions have to
    // make 12.
    int visible = 0;
    if (m_rows) {
        for (QWidget* w : m_rows->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if ((name.startsWith(QLatin1String("RunButton")) ||
                 name.startsWith(QLatin1String("PerLabel")) ||
                 name.startsWith(QLatin1String("CountLabel"))) &&
                w->isVisible())
                ++visible;
        }
    }
    require(visible == int(3 * T),
            QStringLiteral("%1 visible row controls for %2 transitions").arg(visible).arg(T));
    // A failed check above does not stop this method, so the size is tested again before anything
    // is indexed.
    if (panel().runButtons().size() == T && model) {
        for (std::size_t t = 0; t < T; ++t) {
            QPushButton* button = panel().runButtons()[t];
            const bool open = model->Pers[t].Open;
            require(button->isEnabled() == open && panel().perLabels()[t]->isEnabled() == open,
                    QStringLiteral("row %1 shows open %2, the model says %3")
                        .arg(t + 1)
                        .arg(button->isEnabled())
                        .arg(open));
            require(panel().countLabels()[t]->text() == QString::number(model->RunCounts[t]),
                    QStringLiteral("row %1 shows count %2, the model has %3")
                        .arg(t + 1)
                        .arg(panel().countLabels()[t]->text())
                        .arg(model->RunCounts[t]));
            // The tag is the row's index counted from 0, while the failure texts count rows from
            // 1.
            require(button->property("tag").toInt() == int(t),
                    QStringLiteral("row %1 has another tag").arg(t + 1));
        }
    }
    for (const char* name : {"mNetCycle", "mNetStart", "mNetBegining"})
        require(action(name)->isEnabled() == (model != nullptr),
                QStringLiteral("%1 enabled %2 with net %3")
                    .arg(QLatin1String(name))
                    .arg(action(name)->isEnabled())
                    .arg(model != nullptr));
    for (const char* name : {"ToolButton6", "ToolButton7", "ToolButton8"})
        require(m_main->findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled() ==
                    (model != nullptr),
                QStringLiteral("%1 does not follow the net").arg(QLatin1String(name)));
    if (model) {
        platform::StringGrid* marks = m_main->marksGrid();
        // For a net without places nothing is said about the number of columns.
        if (model->PosCount > 0)
            require(marks->colCount() == model->PosCount, QStringLiteral("%1 columns for %2 places")
                                                              .arg(marks->colCount())
                                                              .arg(model->PosCount));
        for (int p = 0; p < model->PosCount; ++p) {
            // Row 1 of the grid holds the marking, row 0 the headings P1, P2 and so on.
            require(marks->cell(p, 1) == QString::number(model->Poses[std::size_t(p)].Tokens),
                    QStringLiteral("place %1 shows %2, the model has %3")
                        .arg(p + 1)
                        .arg(marks->cell(p, 1))
                        .arg(model->Poses[std::size_t(p)].Tokens));
            require(marks->cell(p, 0) == QStringLiteral("P%1").arg(p + 1),
                    QStringLiteral("place %1 heading").arg(p + 1));
        }
    }
    checkLogKept();
    require(graphs::CurrentGraph == nullptr,
            QStringLiteral("a workspace outlived its calculation"));
    // An answer left in the queue would be taken by the next dialog, in some later step, so it is
    // reported here and removed.
    if (FileDialog::pendingAnswers() != 0) {
        fail(QStringLiteral("%1 dialog answers were not used").arg(FileDialog::pendingAnswers()));
        FileDialog::clearAnswers();
    }
    MessageBox::setRecording(true); // drops box answers the step did not use
    require(QApplication::activeModalWidget() == nullptr,
            QStringLiteral("a modal window is left open"));
}

} // namespace

class RandomSequence : public QObject
{
    Q_OBJECT

private slots:
    // The sequence closes its main window and may go on waiting for events, and another row can
    // follow. By default the application would quit when its last window closes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void sequence_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("steps");
        const int steps = envInt("KORVALA_RANDOM_STEPS", CiSteps);
        const int seed = envInt("KORVALA_RANDOM_SEED", -1);
        // The value passes through int, so a seed can be 0 to 2147483647; anything else leads to
        // the fixed rows. A chosen seed replaces them.
        if (seed >= 0) {
            QTest::newRow("chosen seed") << unsigned(seed) << steps;
            return;
        }
        QTest::newRow("fixed seed") << CiSeed << steps;
        // Seeds that once failed, each run to just past its failing step. Seed 1
        // found F9 given again inside a run before every step had its own seed;
        // it now gives another sequence and stays as a short second one.
        QTest::newRow("seed 1: F9 given again inside a run") << 1u << 330;
    }
    void sequence()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, steps);
        // Each row has its own windows, folder and generator, and they are gone before the next
        // row starts.
        Session session(seed, steps);
        const QString failure = session.run();
        if (!failure.isEmpty())
            QFAIL(qPrintable(failure));
    }
};

KORVALA_QTEST_MAIN(RandomSequence)
#include "tst_random_sequence.moc"
