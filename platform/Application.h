#pragma once
// The application object: title, Russian translations, the message loop, and
// the one dispatch point through which every command handler runs. An error
// that escapes a handler ends there, in the standard error box, so that no
// exception ever crosses the Qt event loop.

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

namespace platform {

class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // Names the application on the task bar and captions the error box.
    static QString title();
    static void setTitle(const QString& title);

    // The standard error box: the error's text (full stop added when its last
    // character sorts after "."), the title as caption, a stop icon, OK.
    static void showException(const std::exception& error);
    static void showErrorText(const QString& text);

    // Runs one command; an escaping error is shown and the program goes on.
    template <class Command> static void run(Command&& command) noexcept
    {
        try {
            std::forward<Command>(command)();
        } catch (const std::exception& error) {
            showException(error);
        } catch (...) {
            showErrorText(QStringLiteral("Внутренняя ошибка программы"));
        }
    }

    // Lets every pending message through (repaints, keys, clicks).
    static void processMessages();

    // Runs the message loop; an error escaping it is shown, and the result is
    // 0 in every case.
    int runLoop();

private:
    void loadTranslations();
};

} // namespace platform
