#pragma once
// A window for script tests: an additional-fields grid with a field of every
// type and a closed header holding one more field, the document editors a
// document window would have, and the script host of a framework fixture
// running scripts for it.
#include "framework/core/userfielddefs.h"
#include "framework/scripthost/scripthost.h"
#include "framework/widgets/addfieldsgrid.h"
#include "tests/support/frameworkfixture.h"

#include <QHash>
#include <QStringList>

namespace arvena::test {

class ScriptTestWindow : public scripthost::ScriptWindow {
public:
    // Internal names "f" + the type's word; with `badNames` four more rows
    // follow that have no internal name or one that cannot be an identifier.
    explicit ScriptTestWindow(bool badNames = false)
    {
        struct Field {
            char type;
            const char *internal;
        };
        const Field fields[] = {{'T', "fText"},    {'L', "fList"},  {'X', "fPick"},     {'H', "fLink"}, {'N', "fNum"},
                                {'D', "fDate"},    {'C', "fCheck"}, {'R', "fAmount"},   {'T', ""},      {'T', "begin"},
                                {'T', "IntPower"}, {'T', "1abc"},   {'-', "Dodatkowe"}, {'T', "fUnder"}};
        QList<fw::UserFieldDef> defs;
        int id = 0;
        for (const Field &f : fields) {
            if (!badNames && f.type == 'T' && QByteArray(f.internal) != "fText" && QByteArray(f.internal) != "fUnder")
                continue;
            fw::UserFieldDef d;
            d.id = ++id;
            if (f.type == '-') {
                d.caption = QStringLiteral("HEADER_C:") + QString::fromLatin1(f.internal);
                defs << d;
                continue;
            }
            d.caption = QStringLiteral("Pole %1").arg(id);
            d.internalName = QString::fromLatin1(f.internal);
            d.fieldType = QLatin1Char(f.type);
            d.fieldName = QStringLiteral("cln_%1%2").arg(QChar(QLatin1Char(f.type)).toLower()).arg(id);
            d.fieldSize = 50;
            d.fieldOptions = QStringLiteral("a;b");
            d.spinEditMaxValue = 1000;
            defs << d;
            columns.insert(d.internalName, d.fieldName);
        }
        grid.setFields(defs);
    }

    fw::AddFieldsGrid *scriptGrid() const override { return const_cast<fw::AddFieldsGrid *>(&grid); }
    QString scriptTable() const override { return table; }
    int scriptRecordId() const override { return recordId; }
    int scriptDocumentId() const override { return documentId; }
    bool showsDocumentEditors() const override { return !editors.isEmpty(); }
    std::optional<QVariant> editorValue(const QString &column) const override
    {
        return editors.contains(column) ? std::optional<QVariant>(editors.value(column)) : std::nullopt;
    }
    bool setEditorValue(const QString &column, const QVariant &value) override
    {
        if (!editors.contains(column))
            return false;
        editors[column] = value;
        return true;
    }
    QVariant scriptAction(const QString &action, const QVariant &p1, const QVariant &p2, const QVariant &p3) override
    {
        actions << QStringList{action, p1.toString(), p2.toString(), p3.toString()}.join(QLatin1Char('|'));
        return actionResult;
    }

    QString column(const QString &internal) const { return columns.value(internal); }
    QVariant value(const QString &internal) const { return grid.GetAddFieldValue(column(internal)); }
    void setValue(const QString &internal, const QVariant &v) { grid.SetAddFieldValue(column(internal), v); }

    fw::AddFieldsGrid grid;
    QHash<QString, QString> columns; // internal name → column
    QString table = QStringLiteral("dokumenty");
    int recordId = 0;
    int documentId = 0;
    QHash<QString, QVariant> editors; // "DB" editors by column, as the document window has them
    QStringList actions;              // "ACTION|p1|p2|p3" for every ExternalScriptAction
    QVariant actionResult;
};

// Ids of a fixture's rows that test tables name by placeholders ("%doc").
struct Placeholders {
    QString resolve(QString text) const
    {
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it)
            text.replace(it.key(), QString::number(it.value()));
        return text;
    }
    QHash<QString, int> ids;
};

// Runs a script for the window on the event.
inline QString runScript(FrameworkFixture &f, scripthost::ScriptWindow &window, const QString &script,
                         const QString &event = QStringLiteral("OnChange"))
{
    scripthost::ScriptEvent e;
    e.event = event;
    return scripthost::scriptHostOf(f.ctx).run(window, script, e);
}

// What a script expression gives, as text ("Null" for a Null).
inline QString evaluate(FrameworkFixture &f, scripthost::ScriptWindow &window, const QString &expression)
{
    return runScript(f, window,
                     QStringLiteral("var v: Variant; begin v := %1; if VarIsNull(v) then ErrorMessage := 'Null' "
                                    "else ErrorMessage := VarToStr(v); end.")
                         .arg(expression));
}

} // namespace arvena::test
