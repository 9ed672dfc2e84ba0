// RTF in and out: paragraphs, alignment, bold, italic, underline, fonts,
// sizes, colours and simple tables. Text outside ASCII is read through the
// file's code page (\ansicpg, Windows-1250 in Polish files) or \u, and
// written as Windows-1250 where it has the character, else as \u.
#include "platform/office/richtext.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <vector>

namespace arvena::office {

namespace {

QString damagedRtfMessage()
{
    return QStringLiteral("Plik RTF jest uszkodzony lub nie jest plikiem RTF.");
}

// What a group of the file sets.
struct RtfState {
    QTextCharFormat format;
    int alignment = Qt::AlignLeft;
    int skipAfterUnicode = 1;
    bool skip = false;       // a destination we do not show
    bool fontTable = false;
    bool colorTable = false;
    bool inTable = false;
};

// Reads the file in one pass. Plain bytes gather in m_bytesPending until flush() decodes them;
// control() splits off control words and keyword() applies them to the innermost state. text()
// then sends the decoded characters where that state says: nowhere, to the font names, to the
// colours, or into the document at m_cursor. Tables are built as their text arrives, by
// enterTable() and leaveTableUnlessIn().
class RtfReader {
public:
    // The default XML depth of 64 allows 256 groups open at once; the next one is refused as
    // damage.
    RtfReader(QTextDocument &doc, const QByteArray &bytes, const OfficeLimits &limits)
        : m_bytes(bytes), m_cursor(&doc), m_maxDepth(limits.maxXmlDepth * 4)
    {
        if (bytes.size() > limits.maxEntrySize)
            throw OfficeError(QStringLiteral("Plik jest zbyt duży, aby go otworzyć."));
        if (!bytes.startsWith("{\\rtf"))
            throw OfficeError(damagedRtfMessage());
        // Used until \ansicpg names another code page.
        m_decoder = QStringDecoder("windows-1252");
    }

    QString read()
    {
        m_states.push_back({}); // outside the file's group
        bool closed = false;
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at++];
            if (c == '{') {
                // Flushed before the state changes, so the text gets the format of the group it
                // stands in. The same holds at the closing brace.
                flush();
                if (int(m_states.size()) > m_maxDepth)
                    throw OfficeError(damagedRtfMessage());
                m_states.push_back(m_states.back());
            } else if (c == '}') {
                flush();
                // The state pushed before the loop is never popped: the constructor has checked
                // that the file opens with a brace, and the loop ends as soon as that group
                // closes. What follows it is ignored.
                m_states.pop_back();
                if (m_states.size() == 1) {
                    closed = true;
                    break;
                }
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                m_bytesPending += c;
            }
        }
        flush();
        // The outer group was never closed, so the file is cut short; it is refused rather than
        // opened with text missing.
        if (!closed)
            throw OfficeError(damagedRtfMessage());
        return m_readOnly;
    }

private:
    RtfState &state() { return m_states.back(); }

    // Text bytes collected since the last control word, through the code page.
    void flush()
    {
        if (m_bytesPending.isEmpty())
            return;
        text(m_decoder(m_bytesPending));
        m_bytesPending.clear();
    }

    void text(const QString &t)
    {
        RtfState &s = state();
        if (s.skip)
            return;
        // Font names arrive as text ended by ";" and possibly in several pieces, so they collect
        // in m_fontName under the number the last \f gave. Numbers outside 0 to 4095 are not
        // stored.
        if (s.fontTable) {
            for (QChar c : t) {
                if (c != u';') {
                    m_fontName += c;
                } else if (m_fontIndex >= 0 && m_fontIndex < 4096) {
                    m_fontNames.insert(m_fontIndex, m_fontName.trimmed());
                    m_fontName.clear();
                }
            }
            return;
        }
        // Each ";" ends one colour. In "{\colortbl ;\red255\green0\blue0;}" entry 0 stays an
        // invalid QColor, meaning the automatic colour, and entry 1 is red.
        if (s.colorTable) {
            for (QChar c : t)
                if (c == u';') {
                    m_colors.push_back(m_color);
                    m_color = QColor();
                }
            return;
        }
        // May move the cursor into or out of a table, so it has to come before the insertion.
        enterTable();
        m_cursor.insertText(t, s.format);
    }

    // Reads what follows a backslash: one symbol, or a word of up to 32 letters with an optional
    // signed number. In "\fs24 Ala" the word is "fs", the number 24, and the text goes on at "A".
    void control()
    {
        if (m_at >= m_bytes.size())
            throw OfficeError(damagedRtfMessage());
        const char c = m_bytes[m_at];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_at;
            symbol(c);
            return;
        }
        const qsizetype begin = m_at;
        while (m_at < m_bytes.size() && std::isalpha(static_cast<unsigned char>(m_bytes[m_at])) && m_at - begin < 32)
            ++m_at;
        const QByteArray word = m_bytes.mid(begin, m_at - begin);
        const qsizetype numberBegin = m_at;
        if (m_at < m_bytes.size() && m_bytes[m_at] == '-')
            ++m_at;
        while (m_at < m_bytes.size() && std::isdigit(static_cast<unsigned char>(m_bytes[m_at])) &&
               m_at - numberBegin < 11)
            ++m_at;
        const bool hasNumber = m_at > numberBegin;
        // A word without a number counts as 1, so "\b" switches bold on and "\b0" off. Digits too
        // large for an int give 0.
        const int number = hasNumber ? m_bytes.mid(numberBegin, m_at - numberBegin).toInt() : 1;
        // One space after a control word ends it and is not text; a second one would be.
        if (m_at < m_bytes.size() && m_bytes[m_at] == ' ')
            ++m_at;
        // Text read before the word has to keep the format it had, so it is written out before the
        // word takes effect.
        flush();
        keyword(word, number, hasNumber);
    }

    void symbol(char c)
    {
        if (c == '\'') {
            const QByteArray hex = m_bytes.mid(m_at, 2);
            bool ok = false;
            const int value = hex.toInt(&ok, 16);
            if (!ok || hex.size() != 2)
                throw OfficeError(damagedRtfMessage());
            m_at += 2;
            // The byte joins the pending ones and is decoded with them through the code page: in
            // Windows-1250 "\'b9" becomes "ą".
            m_bytesPending += char(value);
        } else if (c == '*') {
            // Marks a destination a reader may leave out. The flag belongs to the state, so groups
            // inside are skipped too and it ends with the closing brace.
            state().skip = true;
        } else if (c == '~') {
            text(QString(QChar::Nbsp));
        } else if (c == '_') {
            // The non-breaking hyphen.
            text(QStringLiteral("\u2011"));
        } else if (c == '\\' || c == '{' || c == '}') {
            m_bytesPending += c;
        } else if (c == '\r' || c == '\n') {
            paragraph();
        }
    }

    // Applies one control word to the innermost state; a word not listed here changes nothing. It
    // is also called inside skipped groups, where text() and paragraph() discard their output.
    void keyword(const QByteArray &word, int n, bool hasNumber)
    {
        RtfState &s = state();
        QTextCharFormat &f = s.format;
        if (word == "ansicpg") {
            QStringDecoder decoder(QByteArray("windows-" + QByteArray::number(n)).constData());
            // An unknown code page leaves the decoder in use as it is.
            if (decoder.isValid())
                m_decoder = std::move(decoder);
        } else if (word == "fonttbl") {
            s.fontTable = true;
        } else if (word == "colortbl") {
            s.colorTable = true;
        } else if (word == "red" || word == "green" || word == "blue") {
            // The first component makes the colour valid, starting from black, so components the
            // file leaves out count as 0. An entry with none stays invalid.
            if (!m_color.isValid())
                m_color = QColor(0, 0, 0);
            const int v = std::clamp(n, 0, 255);
            // Inside the font table \f numbers the name that follows; elsewhere it picks a font by
            // that number.
            word == "red" ? m_color.setRed(v) : word == "green" ? m_color.setGreen(v) : m_color.setBlue(v);
        } else if (word == "f" && s.fontTable) {
            m_fontIndex = n;
            m_fontName.clear();
        } else if (word == "f") {
            // A number the font table does not name keeps the current font.
            if (!m_fontNames.value(n).isEmpty())
                f.setFontFamilies({m_fontNames.value(n)});
        } else if (word == "fs") {
            // The size is in half points: 24 means 12 pt. Sizes out of range are ignored.
            if (n > 0 && n < 3276)
                f.setFontPointSize(n / 2.0);
        } else if (word == "b") {
            f.setFontWeight(n ? QFont::Bold : QFont::Normal);
        } else if (word == "i") {
            f.setFontItalic(n != 0);
        } else if (word == "ul") {
            f.setFontUnderline(n != 0);
        } else if (word == "ulnone") {
            f.setFontUnderline(false);
        } else if (word == "cf") {
            // Number 0, an unknown number and an automatic entry all return to the default colour.
            if (n > 0 && size_t(n) < m_colors.size() && m_colors[size_t(n)].isValid())
                f.setForeground(m_colors[size_t(n)]);
            else
                f.clearForeground();
        } else if (word == "plain") {
            f = QTextCharFormat();
        } else if (word == "pard") {
            s.alignment = Qt::AlignLeft;
            s.inTable = false;
        } else if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
            s.alignment = word == "qc" ? Qt::AlignHCenter : word == "qr" ? Qt::AlignRight
                                                          : word == "qj" ? Qt::AlignJustify
                                                                         : Qt::AlignLeft;
            // The paragraph being written exists already, so the new alignment is applied to it
            // now; the state keeps it for the paragraphs after.
            setAlignment();
        } else if (word == "par") {
            paragraph();
        } else if (word == "line") {
            text(QString(QChar::LineSeparator));
        } else if (word == "tab") {
            text(QStringLiteral("\t"));
        } else if (word == "uc") {
            s.skipAfterUnicode = std::clamp(n, 0, 4);
        } else if (word == "u" && hasNumber) {
            // The number is a signed 16-bit value, so characters from U+8000 up are written as
            // negative: -4000 + 65536 = 61536, which is U+F060.
            text(QString(QChar(char16_t(n < 0 ? n + 65536 : n))));
            skipFallback(s.skipAfterUnicode);
        } else if (word == "trowd") {
            m_rowColumns = 0;
        } else if (word == "cellx") {
            ++m_rowColumns;
        } else if (word == "intbl") {
            s.inTable = true;
        } else if (word == "cell") {
            nextCell();
        } else if (word == "row") {
            // This only marks the end. The next row is added when text for it arrives, so the
            // table does not end with an empty row.
            m_rowDone = true;
        } else if (isIgnoredDestination(word)) {
            // These groups are dropped without making the document read-only; a saved file will
            // not contain them.
            s.skip = true;
        } else if (isUnkeptDestination(word)) {
            s.skip = true;
            // Saving would lose this content, so a reason is kept for the caller, who refuses to
            // save while there is one. The group's text is not shown either.
            m_readOnly = QStringLiteral("Plik RTF zawiera obrazy, obiekty, pola, przypisy lub nagłówki, których "
                                        "edytor nie zapisuje; można go tylko przeglądać.");
        }
    }

    static bool isIgnoredDestination(const QByteArray &word)
    {
        static const QList<QByteArray> words = {"stylesheet", "info", "generator", "listtable", "listoverridetable",
                                                "revtbl", "rsidtbl", "themedata", "colorschememapping",
                                                "latentstyles", "datastore", "xmlnstbl", "pgdsctbl", "fldinst",
                                                "listtext", "pntext", "bkmkstart", "bkmkend"};
        return words.contains(word);
    }

    static bool isUnkeptDestination(const QByteArray &word)
    {
        static const QList<QByteArray> words = {"pict", "object", "shp", "shppict", "nonshppict", "footnote",
                                                "header", "footer", "headerl", "headerr", "headerf",
                                                "footerl", "footerr", "footerf", "field", "annotation"};
        return words.contains(word);
    }

    // The characters standing for a \u character in readers without Unicode.
    void skipFallback(int count)
    {
        for (int i = 0; i < count && m_at < m_bytes.size(); ++i) {
            const char c = m_bytes[m_at];
            if (c == '{' || c == '}')
                break;
            if (c == '\\' && m_at + 1 < m_bytes.size() && m_bytes[m_at + 1] == '\'')
                m_at += 4;
            else if (c == '\\')
                break;
            else
                ++m_at;
        }
    }

    void setAlignment()
    {
        // Style sheets and other skipped groups use the alignment words too; they must not change
        // the paragraph the cursor stands in.
        if (state().skip || state().fontTable || state().colorTable)
            return;
        QTextBlockFormat block = m_cursor.blockFormat();
        block.setAlignment(Qt::Alignment(state().alignment));
        m_cursor.setBlockFormat(block);
    }

    void paragraph()
    {
        if (state().skip)
            return;
        leaveTableUnlessIn();
        // The new paragraph takes its alignment and text format from the current state, not from
        // the paragraph before it.
        QTextBlockFormat block;
        block.setAlignment(Qt::Alignment(state().alignment));
        m_cursor.insertBlock(block, state().format);
    }

    // Text of a row: cells as \cellx declared them.
    void enterTable()
    {
        leaveTableUnlessIn();
        // Text marked as a table's but without any declared column is written as ordinary text.
        if (!state().inTable || m_rowColumns <= 0)
            return;
        if (!m_table) {
            // The first row fixes the number of columns, at most 64. Later rows are added to the
            // same table and keep that number, whatever they declare.
            m_table = m_cursor.insertTable(1, std::min(m_rowColumns, 64), gridTableFormat());
            m_row = 0;
            m_column = 0;
            m_rowDone = false;
        } else if (m_rowDone) {
            m_table->appendRows(1);
            ++m_row;
            m_column = 0;
            m_rowDone = false;
        }
        // Bounds the memory a small file can claim through a very long table.
        if (m_table->rows() > 100'000)
            throw OfficeError(QStringLiteral("Plik jest zbyt duży, aby go otworzyć."));
        // Text beyond the last column goes into the last cell. The cursor is put at the end of the
        // cell, so text arriving in pieces is appended in order.
        m_cursor = m_table->cellAt(m_row, std::min(m_column, m_table->columns() - 1)).lastCursorPosition();
    }

    void nextCell()
    {
        if (!m_table)
            enterTable();
        ++m_column;
    }

    // Moves behind the table once text no longer belongs to it. Forgetting the table here lets the
    // next row marked \intbl start a new one.
    void leaveTableUnlessIn()
    {
        if (!m_table || state().inTable)
            return;
        m_cursor = m_table->lastCursorPosition();
        // Qt keeps a block after a table, so there is one to move to.
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_table = nullptr;
    }

    QByteArray m_bytes;
    // The next byte to read.
    qsizetype m_at = 0;
    QTextCursor m_cursor;
    int m_maxDepth;
    QStringDecoder m_decoder;
    QByteArray m_bytesPending;
    // The innermost group is last; the first entry stands outside the file's group.
    std::vector<RtfState> m_states;
    QHash<int, QString> m_fontNames;
    QString m_fontName;
    int m_fontIndex = -1;
    std::vector<QColor> m_colors;
    // The colour table entry being read; invalid until a component is given.
    QColor m_color;
    // Why the document cannot be saved; empty while nothing unkept was found.
    QString m_readOnly;
    // The table being filled, or null outside one; owned by the document.
    QTextTable *m_table = nullptr;
    // Columns counted from the \cellx words since the last \trowd.
    int m_rowColumns = 0;
    int m_row = 0;
    int m_column = 0;
    bool m_rowDone = false;
};

// Writes a document as RTF. Fonts and colours are numbered as the text first uses them, so the
// body is built first and the tables that list them are put in front of it afterwards.
class RtfWriter {
public:
    explicit RtfWriter(const QTextDocument &doc) : m_doc(doc) {}

    QByteArray write()
    {
        QByteArray body;
        frame(m_doc.rootFrame(), body, false);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset238 " + escaped(m_fonts[i]) + ";}";
        // The blank entry is number 0, the automatic colour, so the colours of the document are
        // numbered from 1.
        out += "}{\\colortbl ;";
        for (const QColor &c : m_colors)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                   QByteArray::number(c.blue()) + ';';
        return out + "}\\uc1\n" + body + "}";
    }

private:
    void frame(QTextFrame *f, QByteArray &out, bool inTable)
    {
        if (auto *table = qobject_cast<QTextTable *>(f)) {
            tableRtf(table, out);
            return;
        }
        bool first = true;
        for (auto it = f->begin(); !it.atEnd(); ++it) {
            if (it.currentFrame()) {
                frame(it.currentFrame(), out, inTable);
                continue;
            }
            // Written between paragraphs and not after each, so the text does not end with an
            // additional empty one.
            if (!first && !inTable)
                out += "\\par\n";
            first = false;
            block(it.currentBlock(), out, inTable);
        }
    }

    void tableRtf(QTextTable *table, QByteArray &out)
    {
        // \cellx takes the right edge of a cell and not its width: three columns give 3000, 6000
        // and 9000.
        const int width = 9000 / std::max(1, table->columns());
        for (int r = 0; r < table->rows(); ++r) {
            out += "\\par\n\\trowd\\trqc";
            for (int c = 0; c < table->columns(); ++c)
                out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                       QByteArray::number(width * (c + 1));
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                bool first = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (!it.currentBlock().isValid())
                        continue;
                    // Paragraphs of one cell are joined by line breaks, and the reader brings them
                    // back as one paragraph.
                    if (!first)
                        out += "\\line ";
                    first = false;
                    block(it.currentBlock(), out, true);
                }
                out += "\\cell ";
            }
            out += "\\row\n";
        }
        out += "\\pard";
    }

    void block(const QTextBlock &b, QByteArray &out, bool inTable)
    {
        // An alignment not tested for below is written as left.
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        out += inTable ? "\\pard\\intbl" : "\\pard";
        out += a == Qt::AlignHCenter ? "\\qc " : a == Qt::AlignRight ? "\\qr " : a == Qt::AlignJustify ? "\\qj " : "\\ql ";
        // Each fragment is a group of its own, so its bold, font or colour ends at the brace and
        // needs no word to switch it off.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat f = fr.charFormat();
            QByteArray controls;
            if (f.fontWeight() >= QFont::Bold)
                controls += "\\b";
            if (f.fontItalic())
                controls += "\\i";
            if (f.fontUnderline())
                controls += "\\ul";
            // Only what the format sets itself is written; the rest stays at the reader's
            // defaults. Of several families the first is taken.
            if (f.hasProperty(QTextFormat::FontFamilies) && !f.fontFamilies().toStringList().isEmpty())
                controls += "\\f" + QByteArray::number(index(m_fonts, f.fontFamilies().toStringList().constFirst()));
            // In half points, so 10.5 pt is written as \fs21.
            if (f.hasProperty(QTextFormat::FontPointSize))
                controls += "\\fs" + QByteArray::number(qRound(f.fontPointSize() * 2));
            if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
                controls += "\\cf" + QByteArray::number(index(m_colors, f.foreground().color()) + 1);
            // The space ends the last control word. Without it a text beginning with "5" after
            // \fs24 would be read as \fs245.
            out += '{' + (controls.isEmpty() ? controls : controls + ' ') + escaped(fr.text()) + '}';
        }
    }

    // The position of a value in the list, added at its first use. The lists only grow, so a
    // number already written stays right.
    template <typename T>
    static int index(QList<T> &list, const T &value)
    {
        qsizetype at = list.indexOf(value);
        if (at < 0) {
            at = list.size();
            list.append(value);
        }
        return int(at);
    }

    QByteArray escaped(const QString &text)
    {
        QByteArray out;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // A backslash or brace in the text would otherwise be read as markup.
            if (c == u'\\' || c == u'{' || c == u'}')
                out += QByteArray("\\") + char(u);
            else if (c == u'\t')
                out += "\\tab ";
            else if (c == QChar::LineSeparator)
                out += "\\line ";
            else if (c == QChar::Nbsp)
                out += "\\~";
            else if (c == QChar::ObjectReplacementCharacter || u < 0x20)
                continue;
            else if (u < 0x80)
                out += char(u);
            else
                out += special(c);
        }
        return out;
    }

    QByteArray special(QChar c)
    {
        const QByteArray cp = m_encoder(QString(c));
        // An encoder may put "?" for a character it lacks, so that result counts as missing too.
        if (!m_encoder.hasError() && cp.size() == 1 && cp != "?")
            return "\\'" + QByteArray::number(uchar(cp[0]), 16).rightJustified(2, '0');
        m_encoder.resetState();
        return "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }

    const QTextDocument &m_doc;
    // The position in the list is the number used by \f; for m_colors it is one less than that of
    // \cf.
    QList<QString> m_fonts;
    QList<QColor> m_colors;
    QStringEncoder m_encoder{"windows-1250"};
};

} // namespace

// Returns the reason against saving, or an empty string. On an error the document may hold the
// part read so far, which the caller has to clear.
QString readRtf(QTextDocument &doc, const QByteArray &bytes, const OfficeLimits &limits)
{
    return RtfReader(doc, bytes, limits).read();
}

QByteArray writeRtf(const QTextDocument &doc)
{
    return RtfWriter(doc).write();
}

} // namespace arvena::office
