/*
 * Converts between the editor's text, where a line ends in "\n", and Windows-1251 bytes with the
 * line break the memo remembers. Loading finds the first line break, decodes with it and turns
 * stray CR and LF bytes into picture characters; saving runs the same steps backwards, so both
 * directions have to agree on the break. The rest adds and reads lines, names characters the
 * encoding lacks, and extends the key handling and the context menu.
 */
#include "platform/Memo.h"

#include "platform/MessageBox.h"
#include "platform/core/Win1251.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace platform {

namespace {

// Line break characters that are not the document's line break.
constexpr char16_t KeptCr = 0x240D;
constexpr char16_t KeptLf = 0x240A;

const char* breakBytes(LineBreak lineBreak)
{
    switch (lineBreak) {
    case LineBreak::Lf:
        return "\n";
    case LineBreak::Cr:
        return "\r";
    case LineBreak::CrLf:
        break;
    }
    return "\r\n";
}

// How a character is named in a box: itself, or its code when it shows nothing.
QString shownCharacter(char32_t ch)
{
    const QString text = QString::fromUcs4(&ch, 1);
    const QChar::Category category = QChar::category(ch);
    const bool invisible = QChar::isSpace(ch) || category == QChar::Other_Control ||
                           category == QChar::Other_Format || category == QChar::Other_Surrogate ||
                           category == QChar::Other_NotAssigned ||
                           category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
    if (!invisible)
        return text;
    // The code is padded to four digits: the combining accent 0x301 is shown as "U+0301".
    return QStringLiteral("U+") +
           QString::number(uint(ch), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on like in every other control, so the keyboard can leave the editor.
    setTabChangesFocus(true);
}

LineBreak firstLineBreak(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return LineBreak::Lf;
        if (bytes[i] == '\r') {
            // CR CR LF is a CR LF break after a CR of the line, as Windows' editor has it.
            qsizetype next = i + 1;
            // The whole run of CRs is skipped, so what follows the last of them decides:
            // "a\r\r\nb" gives CrLf, "a\r\rb" gives Cr.
            while (next < bytes.size() && bytes[next] == '\r')
                ++next;
            return next < bytes.size() && bytes[next] == '\n' ? LineBreak::CrLf : LineBreak::Cr;
        }
    }
    return LineBreak::CrLf;
}

QByteArray toDescriptionBytes(const QString& text, LineBreak lineBreak)
{
    QString lines = text;
    // The document's own breaks must be expanded first. Were the pictures turned back before this,
    // a kept LF would be taken for a line break and written as CR LF too.
    lines.replace(QLatin1Char('\n'), QLatin1String(breakBytes(lineBreak)));
    lines.replace(QChar(KeptCr), QLatin1Char('\r'));
    lines.replace(QChar(KeptLf), QLatin1Char('\n'));
    const std::string bytes = encodeWin1251(lines.toStdU16String());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString fromDescriptionBytes(const QByteArray& bytes, LineBreak lineBreak)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // With CrLf, "a\r\r\nb" is read as "a", U+240D, "\n", "b": the first CR has no LF after it
        // and stays in its line, the second forms the break together with the LF, which is then
        // skipped.
        const bool crLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        const bool lineEnd = lineBreak == LineBreak::CrLf ? crLf
                             : lineBreak == LineBreak::Lf ? bytes[i] == '\n'
                                                          : bytes[i] == '\r';
        if (lineEnd) {
            text += QLatin1Char('\n');
            if (lineBreak == LineBreak::CrLf)
                ++i;
        } else if (bytes[i] == '\r') {
            text += QChar(KeptCr);
        } else if (bytes[i] == '\n') {
            text += QChar(KeptLf);
        } else {
            // char may be signed; the cast keeps bytes from 0x80 up in the range 128 to 255.
            text += QChar(win1251ToUnicode(static_cast<unsigned char>(bytes[i])));
        }
    }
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
    return toDescriptionBytes(text(), m_lineBreak);
}

void Memo::setTextBytes(const QByteArray& bytes)
{
    m_lineBreak = firstLineBreak(bytes);
    setPlainText(fromDescriptionBytes(bytes, m_lineBreak)); // clears the undo history
    emit textReplaced();
}

void Memo::setLines(const QStringList& lines)
{
    m_lineBreak = LineBreak::CrLf;
    // The lines "a" and "b" become "a\nb\n". An empty list gives empty text, not a lone line
    // break.
    setPlainText(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    emit textReplaced();
}

void Memo::addLine(const QString& line)
{
    // The insertion goes through a cursor of its own, so it lands at the end wherever the user's
    // cursor stands.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const QString ended = line + QLatin1Char('\n');
    // After "a\n" the last block is empty and "b\n" is added as it is; after an unfinished "a" the
    // text added is "\nb\n".
    cursor.insertText(cursor.block().text().isEmpty() ? ended : QLatin1Char('\n') + ended);
}

QStringList Memo::lines() const
{
    QStringList result = text().split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped. One piece at most goes,
    // so "a\n\n" still yields an empty second line, and empty text yields no lines.
    if (!result.isEmpty() && result.back().isEmpty())
        result.pop_back();
    return result;
}

void Memo::showEnd()
{
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString Memo::unstorableCharacters() const
{
    QString lines = text();
    lines.remove(QChar(KeptCr)); // they stand for bytes of the file
    lines.remove(QChar(KeptLf));
    const std::u32string found = platform::unstorableCharacters(lines.toStdU16String());
    return QString::fromStdU32String(found);
}

void Memo::keyPressEvent(QKeyEvent* event)
{
    // Plain Tab moves the focus, so Ctrl+Tab is the key that types a tab character.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
        insertPlainText(QStringLiteral("\t"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    const QList<QAction*> commands = actions();
    if (!commands.isEmpty()) {
        menu->addSeparator();
        menu->addActions(commands);
    }
    // popup() returns while the menu is still open, so the menu has to delete itself on closing.
    // The added commands outlive it, since addActions() does not take ownership.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool mayStoreText(QWidget* owner, const Memo& memo)
{
    const QString found = memo.unstorableCharacters();
    if (found.isEmpty())
        return true;
    constexpr int MostNamed = 40;
    QStringList named;
    // Counted as whole code points: a character outside the 16-bit range is two units in a QString
    // but one entry here.
    const QList<uint> codes = found.toUcs4();
    for (int i = 0; i < codes.size() && i < MostNamed; ++i)
        named << shownCharacter(codes[i]);
    if (codes.size() > MostNamed)
        named << QStringLiteral("…");
    const QString text =
        QStringLiteral("Этих знаков нет в кодировке Windows-1251:\n%1\n\n"
                       "Вместо каждого из них будет записан знак \"?\".\nПродолжить?")
            .arg(named.join(QLatin1Char(' ')));
    // No and a box closed without an answer both count as a refusal.
    return MessageBox::show(owner, text, QStringLiteral("Внимание"), BoxIcon::Warning,
                            BoxButtons::YesNo) == BoxAnswer::Yes;
}

} // namespace platform
