// "Экспорт в PNML…" and "Импорт из PNML…" on the real main window, and
// korvala-batch's run against the window's own sweeps: export follows the net,
// writes the net as built with its initial marking, import puts a description
// into the editor only after the offer to save and never loses the text.

#include "app/PnmlCommands.h"
#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/core/Pnml.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/Batch.h"
#include "support/Files.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using platform::BoxAnswer;
using platform::FileDialog;
using platform::MessageBox;
using testing_support::readAll;
using testing_support::writeFile;

namespace {

// The sample's matrices, as the reader gives them.
const std::vector<std::int32_t> SampleIn{1, 0, 0, 0, 0, 0, 1, 0, 2, 0,
                                         0, 0, 2, 0, 0, 0, 0, 0, 0, 3};
// Like SampleIn, this holds 20 entries, one for each pairing of the sample's 5 places with its 4
// transitions.
const std::vector<std::int32_t> SampleOut{0, 2, 0, 0, 3, 0, 0, 4, 0, 0,
                                          0, 0, 0, 3, 0, 0, 0, 0, 3, 0};
// The sweep comparison uses this text twice: to recognise a sweep that found nothing to fire, and
// as the last line expected from korvala-batch in that case.
const QString NoOpen = QStringLiteral("Открытых переходов больше нет.");

// One transition: an ordinary arc in, weight 3 out, an inhibitor arc of 4.
const char* const smallPnml =
    "<?xml version=\"1.0\"?>\n"
    "<pnml xmlns=\"http://www.pnml.org/version-2009/grammar/pnml\">\n"
    " <net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\"><page id=\"g\">\n"
    "  <place id=\"a\"><initialMarking><text>2</text></initialMarking></place><place id=\"b\"/>\n"
    "  <transition id=\"t\"/>\n"
    "  <arc id=\"1\" source=\"a\" target=\"t\"/><arc id=\"2\" source=\"t\" "
    "target=\"b\"><inscription><text>3</text></inscription></arc>\n"
    "  <arc id=\"3\" source=\"b\" target=\"t\"><type "
    "value=\"inhibitor\"/><inscription><text>4</text></inscription></arc>\n"
    " </page></net></pnml>";

} // namespace

// The tests drive the window through its menu actions and check the net, the editor and the files
// written. Replies to message boxes and file dialogs are queued in two separate static queues
// ahead of each action; within a queue they are used in the order given, while the order between
// the two queues does not matter. Files go into a temporary directory made anew for each test.
class PnmlCommands : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->filePath(name); }
    petri::NetPanel& panel() { return window->netPanel(); }
    QString editorText() const { return window->editor()->toPlainText(); }

    // Builds from whatever the editor holds at the moment. Nothing is returned: a refused
    // description shows only in panel().net() being null, so tests that rely on a net check it
    // afterwards. Boxes recorded earlier are dropped first.
    void build()
    {
        MessageBox::clearShown();
        action("mNetCreate")->trigger();
    }
    // Queues only the reply to the file dialog. A test whose import gets as far as the offer to
    // save has to queue the reply to that box itself, before calling this.
    void import(const QString& file)
    {
        FileDialog::setNextAnswer(file);
        action("mImportPnml")->trigger();
    }
    // The output is returned as raw bytes, so that comparisons with the window also cover line
    // breaks and separators.
    static QByteArray batch(const QStringList& args)
    {
        return testing_support::runBatch(QStringLiteral(KORVALA_BATCH), args);
    }

private slots:
    void init()
    {
        MessageBox::clearShown();
        FileDialog::clearAnswers();
        dir = std::make_unique<QTemporaryDir>();
        // Created last, once the static queues hold nothing from an earlier test.
        window = std::make_unique<app::TFormP>();
    }
    void cleanup()
    {
        window.reset();
        dir.reset();
        // A test that failed may leave answers queued; a stray "Yes" would
        // open a real save dialog in the next test. The queue holds a few at most.
        for (int k = 0; k < 8; ++k)
            MessageBox::show(nullptr, QString(), QString(), platform::BoxIcon::None,
                             platform::BoxButtons::YesNo);
        // Must follow the loop above, whose own calls are recorded as shown boxes too.
        MessageBox::clearShown();
        // Read before the queue is cleared and compared at the very end, since a failing QCOMPARE
        // returns and would otherwise leave the queue full for the next test.
        const int pending = FileDialog::pendingAnswers();
        FileDialog::clearAnswers();
        QCOMPARE(pending, 0);
    }

    void theItemsAreInTheAnalysisMenu()
    {
        const QList<QAction*> items = window->analysisMenu()->actions();
        QVERIFY(items.contains(action("mExportPnml")));
        QVERIFY(items.contains(action("mImportPnml")));
        QCOMPARE(action("mExportPnml")->text(), QStringLiteral("Экспорт в PNML…"));
        QCOMPARE(action("mImportPnml")->text(), QStringLiteral("Импорт из PNML…"));
        QVERIFY(window->analysisMenu()->menuAction()->isVisible());
        // Import needs no net, so it is available in a window where nothing has been built yet,
        // unlike export.
        QVERIFY(action("mImportPnml")->isEnabled());
    }

    void exportFollowsTheNet()
    {
        QVERIFY(!action("mExportPnml")->isEnabled());
        build();
        QVERIFY(action("mExportPnml")->isEnabled());
        // Answers the offer to save that comes before the text is discarded.
        MessageBox::setNextAnswer(BoxAnswer::No);
        action("FileNew")->trigger();
        QVERIFY(!action("mExportPnml")->isEnabled());
        // A refused description leaves no net.
        window->editor()->setPlainText(QStringLiteral("Pos 1,"));
        // The description breaks off after the number of places, so the build is refused. Export
        // has to stay disabled after a failed build just as before the first one.
        build();
        QVERIFY(!action("mExportPnml")->isEnabled());
    }

    void exportWritesTheNetAsBuiltWithItsInitialMarking()
    {
        build();
        action("mNetCycle")->trigger(); // the marking moves on; the file keeps the initial one
        // This text is no description at all, so the export can succeed only if it works from the
        // net already built and does not read the editor again.
        window->editor()->setPlainText(QStringLiteral("edited after building"));
        FileDialog::setNextAnswer(path("sample.pnml"));
        action("mExportPnml")->trigger();
        const QByteArray xml = readAll(path("sample.pnml"));
        // The net is named after the file without its extension: sample.pnml gives sample.
        QVERIFY(xml.contains("<name><text>sample</text></name>"));
        // The view only points into xml without copying, so xml has to stay alive and unchanged
        // during the call.
        const petri::PnmlReadResult read =
            petri::readPnml(std::string_view(xml.constData(), std::size_t(xml.size())), "s");
        QVERIFY2(read.ok(), read.error.c_str());
        QCOMPARE(read.net.PosCount, 5);
        QCOMPARE(read.net.PerCount, 4);
        QCOMPARE(read.net.InArcs, SampleIn);
        QCOMPARE(read.net.OutArcs, SampleOut);
        // These are the marks before the sweep above, with 2 tokens on the first place.
        QCOMPARE(read.net.Marks, (std::vector<std::int32_t>{2, 5, 5, 6, 0}));
    }

    // With "Схема сети" open, each node's place in the drawing goes into the
    // file; without it the file has no graphics at all.
    void exportCarriesTheDrawingsPositions()
    {
        // The first export is made before the scheme window is opened, to show that positions
        // depend on the drawing and not on the net alone.
        build();
        FileDialog::setNextAnswer(path("plain.pnml"));
        action("mExportPnml")->trigger();
        QVERIFY(!readAll(path("plain.pnml")).contains("<graphics>"));

        action("mNetScheme")->trigger();
        const auto* scheme = window->findChild<petri::NetSchemeWindow*>();
        QVERIFY(scheme && scheme->scheme());
        FileDialog::setNextAnswer(path("drawn.pnml"));
        action("mExportPnml")->trigger();
        const QByteArray xml = readAll(path("drawn.pnml"));
        // One position for each node: 5 places and 4 transitions make 9. Arcs get none.
        QCOMPARE(xml.count("<graphics><position "), 9);
        const auto& nodes = scheme->scheme()->scene().nodes;
        // Builds the exact text expected for a node, with two decimals: a centre at (19, 30) gives
        // x="19.00" y="30.00". The lambda refers to the scene's own nodes, so the scene must not
        // change while it is in use.
        const auto expect = [&](int node) {
            return QStringLiteral("<graphics><position x=\"%1\" y=\"%2\"/>")
                .arg(nodes[std::size_t(node)].centre.x, 0, 'f', 2)
                .arg(nodes[std::size_t(node)].centre.y, 0, 'f', 2)
                .toUtf8();
        };
        // Places first, then transitions, each in its own element.
        const qsizetype place3 = xml.indexOf("<place id=\"P3\"");
        QVERIFY(place3 >= 0);
        // Node lookup counts from zero, so index 2 is P3. The search starts at the place's own
        // element, and a missing position gives -1, which fails the comparison with place3.
        QCOMPARE(xml.indexOf(expect(scheme->scheme()->placeNode(2)), place3) > place3, true);
        const qsizetype transition4 = xml.indexOf("<transition id=\"T4\"");
        QVERIFY(transition4 >= 0);
        QVERIFY(xml.indexOf(expect(scheme->scheme()->transitionNode(3)), transition4) >
                transition4);
        // The file still reads as the same net.
        const petri::PnmlReadResult read =
            petri::readPnml(std::string_view(xml.constData(), std::size_t(xml.size())), "s");
        QVERIFY2(read.ok(), read.error.c_str());
        // Adding positions must not disturb the arcs that are read back.
        QCOMPARE(read.net.InArcs, SampleIn);
    }

    // convert gives byte for byte the window's file and the window's editor text.
    void batchConvertWritesWhatTheWindowWrites()
    {
        const QString sample = QStringLiteral(KORVALA_EXAMPLES_DIR "/sample.dbr");
        // Opening a file offers to save the current text first; this declines it.
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(sample);
        action("FileOpen")->trigger();
        build();
        FileDialog::setNextAnswer(path("sample.pnml")); // the net's name comes from the file's
        action("mExportPnml")->trigger();
        // The batch program starts from the .dbr file while the window exports its built net. Both
        // name the net "sample", one from sample.dbr and the other from sample.pnml, so even the
        // name element can match.
        QCOMPARE(batch({"convert", sample, "--to", "pnml"}), readAll(path("sample.pnml")));

        MessageBox::setNextAnswer(BoxAnswer::No);
        import(path("sample.pnml"));
        // textBytes() is compared and not the plain text, because the plain text has bare LF
        // breaks and would hide a difference in line endings.
        QCOMPARE(batch({"convert", path("sample.pnml"), "--to", "dbr"}),
                 window->editor()->textBytes());
    }

    void exportCancelledWritesNothing()
    {
        build();
        FileDialog::setNextAnswer(std::nullopt);
        action("mExportPnml")->trigger();
        // The directory was new and empty, so this also catches a file that was created and left
        // without content.
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    void importOffersToSaveThenReplacesTheText()
    {
        QVERIFY(writeFile(path("small.pnml"), smallPnml));
        build();
        QVERIFY(panel().net() != nullptr);
        MessageBox::clearShown();
        MessageBox::setNextAnswer(BoxAnswer::No);
        import(path("small.pnml"));
        // Exactly one box, the offer itself: a successful import reports nothing further.
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text, QStringLiteral("Сохранить текущий файл?"));
        // An inhibitor arc is written as a negative weight, so In {1,-4} is the ordinary arc from
        // a and the inhibitor arc of 4 from b. Out {0,3} puts 3 tokens on b, and Marks {2,0} gives
        // b zero because the file states no marking for it.
        QCOMPARE(editorText(), QStringLiteral("Импорт из PNML: small.pnml\nPos 2,\nPer 1,\n"
                                              "In {1,-4},\nOut {0,3},\nMarks {2,0}\n"));
        QVERIFY(panel().net() == nullptr); // the old net no longer matches the text
        // Building the imported text shows that it is a valid description and that the negative
        // weight survives the reading.
        build();
        QVERIFY(panel().net() != nullptr);
        QCOMPARE(panel().net()->InArcs, (std::vector<std::int32_t>{1, -4}));
        QCOMPARE(panel().net()->OutArcs, (std::vector<std::int32_t>{0, 3}));
        QCOMPARE(panel().initialMarks(), (std::vector<std::int32_t>{2, 0}));
    }

    // A drawn net, edited past the left edge, exported and imported again:
    // the net built from the file stands where the drawing had it, moved
    // back inside the edges. A file without positions is laid out afresh.
    void positionsGoIntoTheFileAndComeBack()
    {
        build();
        action("mNetScheme")->trigger();
        auto* scheme = window->findChild<petri::NetSchemeWindow*>();
        QVERIFY(scheme && scheme->scheme());
        petri::NetGeometry moved = scheme->scheme()->geometry();
        // P1's circle has radius 19, so with its centre at -100 it reaches to -119. Shifting by
        // 119 puts the edge at 0 and the centre at 19, the x expected in the file; y stays 30.
        moved.nodes[0].centre = {-100, 30};
        scheme->applyGeometry(moved);
        // Taken again from the scheme after the change, so the later comparison is with what the
        // drawing really holds and not with what was asked for.
        const petri::NetGeometry drawn = scheme->scheme()->geometry();
        FileDialog::setNextAnswer(path("drawn.pnml"));
        action("mExportPnml")->trigger();
        // P1's circle (38 across) now begins at 0: everything moves 119 to the right.
        QVERIFY(readAll(path("drawn.pnml")).contains("<position x=\"19.00\" y=\"30.00\"/>"));

        MessageBox::setNextAnswer(BoxAnswer::No);
        import(path("drawn.pnml"));
        build();
        // Placing the net may finish only after events have been processed, so the condition is
        // polled instead of being checked once.
        QTRY_VERIFY(scheme->scheme()->isPlaced());
        const auto& nodes = scheme->scheme()->scene().nodes;
        // The loop below indexes both lists with one counter, so their sizes must agree first.
        QCOMPARE(nodes.size(), drawn.nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // The whole drawing moves by the same 119, not just P1, which keeps the nodes'
            // distances from each other. Only x is shifted.
            QCOMPARE(nodes[i].centre.x, drawn.nodes[i].centre.x + 119);
            QCOMPARE(nodes[i].centre.y, drawn.nodes[i].centre.y);
        }

        QVERIFY(writeFile(path("small.pnml"), smallPnml));
        MessageBox::setNextAnswer(BoxAnswer::No);
        import(path("small.pnml"));
        build();
        QTRY_VERIFY(scheme->scheme()->isPlaced());
        // Two places and one transition.
        QCOMPARE(scheme->scheme()->scene().nodes.size(), std::size_t(3));
        // The positions carried in by the previous import must not stick to this net; the layout
        // comes from Graphviz's dot instead.
        QCOMPARE(scheme->scheme()->engine(), "dot"); // nothing carried
    }

    void importThenExportGivesTheSameFileNet()
    {
        QVERIFY(writeFile(path("small.pnml"), smallPnml));
        MessageBox::setNextAnswer(BoxAnswer::No);
        import(path("small.pnml"));
        build();
        FileDialog::setNextAnswer(path("again.pnml"));
        action("mExportPnml")->trigger();
        // The files are compared as nets and not as bytes, since the export writes its own ids and
        // layout of the XML. The net has passed through the description text on the way, so this
        // covers both conversions.
        const QByteArray first = readAll(path("small.pnml")), again = readAll(path("again.pnml"));
        const auto a =
            petri::readPnml(std::string_view(first.constData(), std::size_t(first.size())), "a");
        const auto b =
            petri::readPnml(std::string_view(again.constData(), std::size_t(again.size())), "b");
        QVERIFY(a.ok() && b.ok());
        QCOMPARE(b.net.InArcs, a.net.InArcs);
        QCOMPARE(b.net.OutArcs, a.net.OutArcs);
        QCOMPARE(b.net.Marks, a.net.Marks);
    }

    void aRefusedFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        // Each row pairs a file with a fragment that must appear in the warning. Here the XML is
        // well formed, but a place limited to 3 tokens is refused.
        QTest::newRow("capacity")
            << QByteArray("<pnml><net id=\"n\" type=\"P/T net\"><place id=\"p\"><capacity><text>"
                          "3</text></capacity></place></net></pnml>")
            << QStringLiteral("ёмкость 3");
        QTest::newRow("broken") << QByteArray("<pnml>\n<net>\n") << QStringLiteral("строке 3");
    }
    void aRefusedFileChangesNothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        // Gives the test a net as well as a text that a refused import could lose.
        build();
        const QString before = editorText();
        QVERIFY(writeFile(path("bad.pnml"), file));
        MessageBox::clearShown();
        import(path("bad.pnml"));
        // A refused file is reported before the window asks about the current text, so the warning
        // is the only box. The check also makes front() valid below.
        QCOMPARE(MessageBox::shown().size(), std::size_t(1)); // no offer to save
        const auto& box = MessageBox::shown().front();
        QVERIFY2(box.text.contains(message), qPrintable(box.text));
        QCOMPARE(box.caption, QString::fromUtf8(app::PnmlImportCaption));
        QCOMPARE(box.icon, platform::BoxIcon::Warning);
        QCOMPARE(editorText(), before);
        QVERIFY(panel().net() != nullptr);
    }

    void aCancelledSaveKeepsTheText()
    {
        QVERIFY(writeFile(path("small.pnml"), smallPnml));
        build();
        const QString before = editorText();
        // Yes leads on to the save dialog, and cancelling that dialog must cancel the whole
        // import.
        MessageBox::setNextAnswer(BoxAnswer::Yes);
        // Replies are used in order, the import's dialog first and the save dialog second.
        // Swapped, the import itself would be cancelled and the offer to save would not be
        // reached.
        FileDialog::setNextAnswer(path("small.pnml")); // the import's own dialog
        FileDialog::setNextAnswer(std::nullopt);       // the save dialog, cancelled
        // The import() helper is not used, because it would queue its file reply behind the
        // cancelled one.
        action("mImportPnml")->trigger();
        QCOMPARE(editorText(), before);
        QVERIFY(panel().net() != nullptr);
    }

    // korvala-batch run prints what the window shows after the same sweeps.
    void batchRunShowsWhatTheWindowShows_data()
    {
        QTest::addColumn<QString>("example");
        QTest::addColumn<int>("sweeps");
        QTest::newRow("sample, 3 sweeps") << "sample.dbr" << 3;
        QTest::newRow("sample, to the end") << "sample.dbr" << 25;
        QTest::newRow("inhibitor") << "inhibitor.dbr" << 12;
        QTest::newRow("endless") << "endless.dbr" << 7;
        QTest::newRow("deadlock") << "deadlock.dbr" << 30;
        // With zero sweeps the loop does not run, and the marks and counts as they stand right
        // after building are compared.
        QTest::newRow("no sweep") << "producer.dbr" << 0;
    }
    void batchRunShowsWhatTheWindowShows()
    {
        QFETCH(QString, example);
        QFETCH(int, sweeps);
        const QString file = QStringLiteral(KORVALA_EXAMPLES_DIR "/") + example;
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(file);
        action("FileOpen")->trigger();
        build();
        QVERIFY(panel().net() != nullptr);

        // Counts completed sweeps only. The break comes before the increment, so if the third
        // trigger reports that nothing is open, fired stays 2 and the expected heading says 2
        // sweeps.
        int fired = 0;
        bool noneOpen = false;
        for (; fired < sweeps; ++fired) {
            // Cleared before each sweep, so that a box found afterwards belongs to this sweep and
            // not to the build or an earlier one.
            MessageBox::clearShown();
            action("mNetCycle")->trigger();
            if (!MessageBox::shown().empty() && MessageBox::shown().back().text == NoOpen) {
                noneOpen = true;
                break;
            }
        }
        // Puts together the batch output from what the window displays: the number of sweeps, a
        // line for each place with the grid's two cells, a line for each transition with its label
        // and count, and the closing message if the run stopped early. Fields are separated by
        // tabs.
        QByteArray shown = "Проходов: " + QByteArray::number(fired) + "\n";
        platform::StringGrid* marks = window->marksGrid();
        for (int p = 0; p < panel().net()->PosCount; ++p)
            shown += (marks->cell(p, 0) + '\t' + marks->cell(p, 1)).toUtf8() + '\n';
        for (std::size_t t = 0; t < panel().perLabels().size(); ++t)
            shown += (panel().perLabels()[t]->text() + '\t' + panel().countLabels()[t]->text())
                         .toUtf8() +
                     '\n';
        if (noneOpen)
            shown += NoOpen.toUtf8() + '\n';
        // The batch program gets the requested number of sweeps, not the number fired, so it has
        // to stop by itself where the window did.
        QCOMPARE(batch({"run", file, "--sweeps", QString::number(sweeps)}), shown);
    }

    // The imported text is new text: after a file with LF line breaks, it
    // is kept, built and saved with CR LF.
    void importedTextTakesCrLf()
    {
        QVERIFY(writeFile(path("lf.dbr"), "Pos 1,\nPer 1,\nIn{1},\nOut{0},\nMarks{1}"));
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(path("lf.dbr"));
        action("FileOpen")->trigger();
        // Opening a file takes over its line breaks. Without this check the test could pass with
        // an editor that had been on CR LF all along.
        QCOMPARE(window->editor()->lineBreak(), platform::LineBreak::Lf);
        QVERIFY(writeFile(path("small.pnml"), smallPnml));
        MessageBox::setNextAnswer(BoxAnswer::No);
        import(path("small.pnml"));
        QCOMPARE(window->editor()->lineBreak(), platform::LineBreak::CrLf);
        QVERIFY(window->editor()->textBytes().contains("\r\n"));
        // In text broken by CR LF throughout, even an empty line reads CR LF CR LF, so two LF
        // bytes never stand side by side.
        QVERIFY(!window->editor()->textBytes().contains("\n\n"));
    }

    // A file with LF line breaks at the 512-byte limit: the window keeps its
    // bytes and builds it, and so does korvala-batch.
    void batchReadsALineFeedFileAsTheWindowDoes()
    {
        QByteArray bytes = readAll(QStringLiteral(KORVALA_EXAMPLES_DIR "/sample.dbr"));
        bytes.replace("\r\n", "\n");
        // Guards the padding below, whose length would otherwise be zero or negative.
        QVERIFY(bytes.size() < 512);
        // Fills the file to exactly 512 bytes with empty lines. Turning its breaks into CR LF
        // would add a byte for each one and pass the limit, so the build succeeds only if the LF
        // bytes are kept.
        bytes.append(QByteArray(512 - bytes.size(), '\n'));
        const QString file = path("lf.dbr");
        QVERIFY(writeFile(file, bytes));
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(file);
        action("FileOpen")->trigger();
        build();
        QVERIFY(panel().net() != nullptr);
        // Only the beginning is compared: no sweeps were made and P1 still has its 2 initial
        // tokens, which is enough to show that the file was accepted.
        QVERIFY(batch({"run", file, "--sweeps", "0"}).startsWith("Проходов: 0\nP1\t2\n"));
    }
};

// As the test class is declared in this source file, its moc output is included below, after the
// full declaration.
KORVALA_QTEST_MAIN(PnmlCommands)
#include "tst_pnml_commands.moc"
