#include "platform/Memo.h"

#include "platform/core/Win1251.h"

#include <QScrollBar>
#include <QTextCursor>

namespace platform {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(false);
}

QByteArray toDescriptionBytes(const QString& text)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::string bytes = encodeWin1251(crlf.toStdU16String());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString fromDescriptionBytes(const QByteArray& bytes)
{
    QString text = QString::fromStdU16String(
        decodeWin1251(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString Memo::text() const
{
    // toPlainText() would turn a no-break space (byte 0xA0) into a blank.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n')); // Shift+Enter
    return raw;
}

QByteArray Memo::textBytes() const
{
    return toDescriptionBytes(text());
}

void Memo::setTextBytes(const QByteArray& bytes)
{
    setPlainText(fromDescriptionBytes(bytes));
}

void Memo::addLine(const QString& line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
}

QStringList Memo::lines() const
{
    QStringList result = text().split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.back().isEmpty())
        result.pop_back();
    return result;
}

} // namespace platform
