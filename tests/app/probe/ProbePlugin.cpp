// A Qt plugin that tst_program loads into the real korvala executable
// (QT_QPA_GENERIC_PLUGINS=korvalaprobe): it answers the first message boxes
// with OK, writes what they said and what the editor holds to standard output,
// then closes the main window as a user would, so that the program ends by
// itself with its own exit code.

#include <QApplication>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void report(const char* what, const QString& text)
{
    std::printf("%s: %s\n", what, text.toUtf8().toPercentEncoding(" ,{}").constData());
    std::fflush(stdout);
}

class Probe : public QObject
{
public:
    explicit Probe(QObject* parent) : QObject(parent)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &Probe::look);
        m_timer.start();
    }

private:
    void look()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            report("box", box->text());
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("FormP") || !window->isVisible())
                continue;
            if (auto* editor = window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))
                report("editor", editor->toPlainText());
            m_timer.stop();
            window->close();
            return;
        }
    }

    QTimer m_timer;
};

} // namespace

class ProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    QObject* create(const QString& key, const QString&) override
    {
        // The application deletes the plugins' objects as it ends.
        return key == QLatin1String("korvalaprobe") ? new Probe(nullptr) : nullptr;
    }
};

#include "ProbePlugin.moc"
