/*
 * Replaces percent directives in a text with values from an argument list and throws when a
 * directive and its argument do not fit. A Formatter serves one call and walks the text once: run
 * copies plain characters, directive parses index, alignment, width and precision, convert turns
 * the value into text and pad widens it. Two cursors carry the state, one in the text and one in
 * the arguments.
 */
#include "shell/translation/formattext.h"

#include "platform/system/exception.h"

#include <QLocale>

#include <optional>

namespace arvena {

namespace {

[[noreturn]] void invalidFormat(const QString &format)
{
    throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// In width and precision, -1 means that the directive did not give one.
struct Directive {
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

class Formatter {
public:
    Formatter(const QString &format, const QVariantList &args) : m_format(format), m_args(args) {}

    QString run()
    {
        QString out;
        out.reserve(m_format.size());
        while (m_pos < m_format.size()) {
            const QChar c = m_format.at(m_pos++);
            if (c != u'%') {
                out += c;
            } else if (peek() == u'%') {
                ++m_pos;
                out += u'%';
            } else {
                out += directive();
            }
        }
        return out;
    }

private:
    // At the end of the text this gives a null character, which matches nothing the parser looks
    // for, so callers need no bounds check.
    QChar peek() const { return m_pos < m_format.size() ? m_format.at(m_pos) : QChar(); }

    std::optional<int> number()
    {
        // A star takes the number from the arguments: "%*d" with 5 and 42 prints 42 padded to five
        // characters.
        if (peek() == u'*') {
            ++m_pos;
            const QVariant v = nextArg();
            if (!isInteger(v))
                invalidFormat(m_format);
            return v.toInt();
        }
        // Stays -1 until a digit is read, which tells a missing number from a zero. "12" goes from
        // -1 to 1 to 12.
        qint64 value = -1;
        // isDigit also accepts digits of other scripts, for which the subtraction below would be
        // wrong; hence the ASCII limit.
        while (peek().isDigit() && peek().unicode() < 128) {
            value = (value < 0 ? 0 : value * 10) + (peek().unicode() - u'0');
            if (value > 1000000)
                invalidFormat(m_format);
            ++m_pos;
        }
        return value < 0 ? std::nullopt : std::optional<int>(int(value));
    }

    QVariant nextArg()
    {
        if (m_arg >= m_args.size())
            throw Exception(QStringLiteral("No argument for format '%1'").arg(m_format));
        return m_args.at(m_arg++);
    }

    static bool isInteger(const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
        }
    }

    static bool isFloat(const QVariant &v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

    QString directive()
    {
        Directive d;
        // This number may be an index or a width; only a following colon tells. "%1:5d" means
        // argument 1 with width 5, "%5d" just width 5.
        std::optional<int> n = number();
        if (peek() == u':') {
            ++m_pos;
            // The index moves the cursor for good: after "%1:s" a plain "%s" takes argument 2. A
            // colon with no number before it means index 0.
            m_arg = n.value_or(0);
            n = number();
        }
        // The minus stands before the width: "%-5d" with 42 gives 42 followed by three spaces.
        if (!n && peek() == u'-') {
            ++m_pos;
            d.leftAlign = true;
            n = number();
        }
        d.width = n.value_or(-1);
        if (peek() == u'.') {
            ++m_pos;
            d.precision = number().value_or(-1);
        }
        if (m_pos >= m_format.size())
            invalidFormat(m_format);
        d.type = m_format.at(m_pos++).toLower();
        // The value is taken last, after any arguments used up by stars for width and precision.
        return pad(convert(d, nextArg()), d);
    }

    QString convert(const Directive &d, const QVariant &v) const
    {
        const char type = char(d.type.unicode());
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (!isInteger(v))
                invalidFormat(m_format);
            QString digits =
                type == 'x' ? QString::number(v.toULongLong(), 16).toUpper() : QString::number(qAbs(v.toLongLong()));
            // Precision is a minimum count of digits. The sign is added after the zeros, so -7
            // with precision 3 gives "-007".
            if (d.precision > digits.size())
                digits = QString(d.precision - digits.size(), u'0') + digits;
            return (type == 'd' && v.toLongLong() < 0) ? u'-' + digits : digits;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'n':
            // Integers are not converted: 5 passed as an int throws here, 5.0 does not.
            if (!isFloat(v))
                invalidFormat(m_format);
            return formatFloat(type, v.toDouble(), d.precision);
        case 's': {
            if (!v.canConvert<QString>())
                invalidFormat(m_format);
            const QString s = v.toString();
            // For text, precision is a maximum length: "%.3s" with "abcdef" gives "abc".
            return d.precision >= 0 ? s.left(d.precision) : s;
        }
        default:
            invalidFormat(m_format);
        }
    }

    static QString formatFloat(char type, double value, int precision)
    {
        // The program's settings: the Polish locale's, decimal comma.
        QLocale locale(QLocale::Polish, QLocale::Poland);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        switch (type) {
        case 'f':
            return locale.toString(value, 'f', precision < 0 ? 2 : precision);
        case 'e':
            // Precision counts all digits of the mantissa, including the one before the comma, so
            // 3 leaves two decimals.
            return locale.toString(value, 'E', precision < 0 ? 14 : qMax(precision - 1, 0));
        case 'g':
            return locale.toString(value, 'g', precision < 0 ? 15 : precision);
        default:
            // Only the "n" type gets here; it restores the group separators that the other types
            // leave out.
            locale.setNumberOptions(QLocale::DefaultNumberOptions);
            return locale.toString(value, 'f', precision < 0 ? 2 : precision);
        }
    }

    static QString pad(const QString &text, const Directive &d)
    {
        // Longer text is never cut, and a missing or negative width adds nothing.
        if (d.width <= text.size())
            return text;
        const QString fill(d.width - text.size(), u' ');
        return d.leftAlign ? text + fill : fill + text;
    }

    // Both are references to the caller's objects, so a Formatter must not outlive the call that
    // made it.
    const QString &m_format;
    const QVariantList &m_args;
    qsizetype m_pos = 0;
    qsizetype m_arg = 0;
};

} // namespace

QString FormatText(const QString &format, const QVariantList &args)
{
    return Formatter(format, args).run();
}

} // namespace arvena
