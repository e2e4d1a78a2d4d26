// Screenshots of the token game in "Схема сети", for the README and the help
// page: korvala-game-shots <folder> [prefix]. The history tab after a few
// commands and a step back; a transition closed by two arcs, under the mouse,
// beside a pair in conflict; the status line after a run that found no open
// transition; the random run's dialog. The drawing with the warning arcs is
// also written as the window's SVG export.

#include "app/Descriptions.h"
#include "app/TFormP.h"
#include "layout/view/DrawingScene.h"
#include "layout/view/SceneView.h"
#include "petri/HistoryTab.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/scheme/NetScheme.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QString folder;
QString prefix;

void settle(int ms = 400)
{
    QTest::qWait(ms);
}

void save(QWidget* widget, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(prefix + name + QStringLiteral(".png"));
    widget->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

QAction* action(QObject* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

void build(app::TFormP& main, const QByteArray& text)
{
    main.editor()->setTextBytes(text);
    action(&main, "mNetCreate")->trigger();
}

} // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::MessageBox::setRecording(true);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);

    auto main = std::make_unique<app::TFormP>();
    main->show();
    settle();

    // The sample: two sweeps, transition 1 by its button, a reset, a sweep,
    // then one step back.
    build(*main, main->editor()->textBytes());
    action(main.get(), "mNetCycle")->trigger();
    action(main.get(), "mNetCycle")->trigger();
    main->netPanel().runButtons()[1]->click();
    action(main.get(), "mNetBegining")->trigger();
    action(main.get(), "mNetCycle")->trigger();
    action(main.get(), "mNetScheme")->trigger();
    auto* scheme = main->findChild<petri::NetSchemeWindow*>();
    settle(1500);
    scheme->tabs()->setCurrentWidget(scheme->historyTab());
    scheme->historyTab()->stepBackAction()->trigger();
    save(scheme, QStringLiteral("history-tab"));

    // Transition 1 needs 2 tokens from P1 and fewer than 2 in P3; 2 and 3
    // both want P2's only token.
    build(*main, "Pos 3,Per 3,In{2,0,-2, 0,1,0, 0,1,0},Out{0,1,0, 1,0,0, 0,0,1},Marks{1,1,2}");
    scheme->tabs()->setCurrentIndex(0);
    settle(1500);
    layout::SceneView* view = scheme->view();
    QTest::mouseMove(view->viewport(),
                     view->widgetPos(scheme->scheme()->transitionNode(0)).toPoint());
    save(scheme, QStringLiteral("why-closed"));
    // The same drawing as the window exports it, for pages that show no pictures.
    QFile svg(QDir(folder).filePath(prefix + QStringLiteral("why-closed.svg")));
    if (svg.open(QIODevice::WriteOnly))
        svg.write(layout::svgBytes(view->drawing(), QStringLiteral("Схема сети")));
    QTest::mouseMove(view->viewport(), QPoint(2, 2));

    // The sample run to its end.
    build(*main, app::sampleDescription().join(QLatin1Char('\n')).toUtf8());
    action(main.get(), "mNetHold")->setChecked(false);
    action(main.get(), "mNetStart")->trigger();
    save(scheme, QStringLiteral("dead-end"));

    // The random run's dialog, over the window.
    action(main.get(), "mNetBegining")->trigger();
    QTimer::singleShot(800, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            save(dialog, QStringLiteral("random-run"));
            dialog->reject();
        }
    });
    action(scheme, "NetSchemeRandomRun")->trigger();
    return 0;
}
