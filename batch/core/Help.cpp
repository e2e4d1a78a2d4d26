// The help of korvala-batch and of each of its commands, from the table of
// commands, broken into lines that fit a terminal of HelpWidth columns.

#include "batch/core/Batch.h"

#include "platform/core/Utf8.h"

#include <algorithm>

namespace batch {

namespace {

// Characters, not bytes: the help is UTF-8.
std::size_t columns(std::string_view text)
{
    std::size_t n = 0;
    while (!text.empty()) {
        text.remove_prefix(platform::decodeUtf8Char(text).size);
        ++n;
    }
    return n;
}

// Where the word at the start of text ends: at a space, but not inside
// brackets, so that "[--states N]" stays on one line.
std::size_t wordEnd(std::string_view text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[')
            ++depth;
        else if (text[i] == ']' && depth > 0)
            --depth;
        else if (text[i] == ' ' && depth == 0)
            return i;
    }
    return text.size();
}

// The text broken at spaces into lines of at most HelpWidth columns, the first
// starting with `first`, the others indented by `indent` spaces.
std::string wrapped(std::string_view text, const std::string& first, std::size_t indent)
{
    std::string out, line = first;
    bool lineHasWord = false;
    while (!text.empty()) {
        const std::size_t end = wordEnd(text);
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (lineHasWord && columns(line) + 1 + columns(word) > HelpWidth) {
            out += line + "\n";
            line = std::string(indent, ' ');
            lineHasWord = false;
        }
        line += (lineHasWord ? " " : "") + std::string(word);
        lineHasWord = true;
    }
    return out + line + "\n";
}

} // namespace

std::string helpText()
{
    std::string text = "Использование: korvala-batch КОМАНДА АРГУМЕНТЫ...\n\n";
    text += wrapped("Korvala без окон: сети Петри по файлам описаний и расчёты по матрицам "
                    "графов. Файлы читаются так же, как в окнах программы, и печатается то же, "
                    "что показывают окна.",
                    "", 0);
    text += "\nКоманды:\n";
    for (const Subcommand& command : subcommands()) {
        text += wrapped("korvala-batch " + std::string(command.name) + " " +
                            std::string(command.synopsis),
                        "  ", 6);
        text += wrapped(std::string(command.description) + ".", "      ", 6);
    }
    text += "\n";
    text += wrapped("Описание сети — обычный файл Windows-1251 не больше 512 байт, как у команды "
                    "«Открыть». Матрица — файл CSV в UTF-8: N строк по N расстояний (от 2 до 100 "
                    "вершин), в конце строки может стоять коэффициент вершины; первая строка "
                    "может быть заголовком; ячейки разделяются точкой с запятой или запятой. "
                    "Несколько файлов обрабатываются по очереди, каждый под заголовком "
                    "«==> ФАЙЛ <==».",
                    "", 0);
    text += "\n"
            "Коды выхода:\n"
            "  0  всё в порядке;\n"
            "  1  описание отвергнуто или файл не прочитан (сообщение в потоке ошибок\n"
            "     начинается с имени файла), остальные файлы всё равно обработаны;\n"
            "     или результат не удалось записать в стандартный вывод;\n"
            "  2  неверный вызов.\n"
            "\n"
            "  korvala-batch --help           эта справка\n"
            "  korvala-batch КОМАНДА --help   справка о команде\n"
            "  korvala-batch --version        версия программы\n";
    return text;
}

std::string helpText(const Subcommand& command)
{
    const std::string name = "korvala-batch " + std::string(command.name);
    std::string text = wrapped(name + " " + std::string(command.synopsis), "Использование: ", 6);
    text += "\n" + wrapped(name + " " + std::string(command.description) + ".", "", 0);
    if (!command.options.empty()) {
        text += "\nПараметры:\n";
        for (const Option& option : command.options) {
            text += "  " + std::string(option.name) + "\n";
            text += wrapped(std::string(option.text) + ".", "      ", 6);
        }
    }
    text += "\nОбщая справка: korvala-batch --help\n";
    return text;
}

} // namespace batch
