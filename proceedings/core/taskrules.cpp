/*
 * Builds the SQL pieces and texts of a task list without touching a database. The conditions
 * expect the tasks under the alias K; the tab and visibility conditions begin with " and " for
 * appending, while the user and link filters are bare expressions. An empty result means no
 * restriction. Date groups take three steps: TaskDateGroupSql writes numbered placeholders,
 * ReplaceDateGroupPlaceholders puts the names in, and TaskDateGroupCaption drops the sort key from
 * a value read back.
 */
#include "proceedings/core/taskrules.h"

namespace arvena::proceedings {

namespace {
// The reference date of a task's group: its signal date, else its date.
const char kReference[] = "coalesce(K.data_sygnalizacji, K.data_dodania)";

// "dbo.GetSubstituteP(K.uzytkownik_id, K.prywatne) = <u>" in a form the
// server answers once per user instead of once per task: a private task
// stays with its assignee, any other goes to whoever acts for him. A task
// of nobody's (no user row) acts for nobody else.
QString actingUserIs(const QString &u)
{
    // `u` is pasted into the text twice, so callers build it with QString::number. `is distinct
    // from` makes a NULL prywatne count as not private, and the outer parentheses let the result
    // stand beside other conditions.
    return QStringLiteral("((K.prywatne = 'yes' and K.uzytkownik_id = %1) or (K.prywatne is distinct from 'yes' and "
                          "K.uzytkownik_id in (select SUB.id from uzytkownicy SUB where dbo.GetSubstitute(SUB.id) = "
                          "%1)))")
        .arg(u);
}
} // namespace

const QStringList &TaskTabKeys()
{
    static const QStringList keys{QStringLiteral("Do zrobienia."),    QStringLiteral("Przyszłe."),
                                  QStringLiteral("Przeterminowane."), QStringLiteral("Niewykonane."),
                                  QStringLiteral("Wykonane."),        QStringLiteral("Wszystkie.")};
    return keys;
}

bool TaskTabGrouped(int tab)
{
    return tab == int(TaskTab::ToDo) || tab == int(TaskTab::Future);
}

QString TaskVisibilityCondition(bool administrator, int userId)
{
    if (administrator)
        return {};
    const QString u = QString::number(userId);
    // Whoever created a task keeps seeing it after it goes to someone else. The parentheses hold
    // the `or` together; without them it would loosen the conditions before it.
    return QStringLiteral(" and (%1 or (K.sys_user = %2))").arg(actingUserIs(u), u);
}

QString TaskTabCondition(int tab)
{
    switch (TaskTab(tab)) {
    case TaskTab::ToDo:
        // The signal date decides when there is one, otherwise data_dodania. A moment equal to now
        // belongs here, so this tab and Future never share a task.
        return QStringLiteral(" and (((K.data_sygnalizacji <= localtimestamp and K.data_sygnalizacji is not null) or "
                              "(K.data_dodania <= localtimestamp and K.data_sygnalizacji is null)) and "
                              "K.wykonane = 'no')");
    case TaskTab::Future:
        return QStringLiteral(" and (((K.data_sygnalizacji > localtimestamp and K.data_sygnalizacji is not null) or "
                              "(K.data_dodania > localtimestamp and K.data_sygnalizacji is null)) and "
                              "K.wykonane = 'no')");
    case TaskTab::Overdue:
        // The extra day leaves the whole deadline day free: a deadline at midnight starting the
        // 10th is overdue only after midnight starting the 11th.
        return QStringLiteral(" and (K.termin_wykonania + interval '1 day' < localtimestamp and "
                              "K.termin_wykonania is not null and K.wykonane = 'no')");
    case TaskTab::NotDone:
        return QStringLiteral(" and (K.wykonane = 'no')");
    case TaskTab::Done:
        return QStringLiteral(" and (K.wykonane = 'yes')");
    case TaskTab::All:
        break;
    }
    return {};
}

// The order is fixed by the keys in TaskDateGroupSql: name i fills placeholder i + 1, so
// "Jutrzejsze", the sixth, belongs to rule 6.
const QStringList &TaskDateGroupNames()
{
    static const QStringList names{QStringLiteral("Dzisiejsze"),         QStringLiteral("Z ostatnich 7 dni"),
                                   QStringLiteral("Z ostatnich 14 dni"), QStringLiteral("Z ostatnich 30 dni"),
                                   QStringLiteral("Starsze niż 30 dni"), QStringLiteral("Jutrzejsze"),
                                   QStringLiteral("Najbliższe 7 dni"),   QStringLiteral("Najbliższe 14 dni"),
                                   QStringLiteral("Najbliższe 30 dni"),  QStringLiteral("Późniejsze")};
    return names;
}

QString TaskDateGroupSql(const QString &now)
{
    const QString r = QString::fromLatin1(kReference);
    // Past groups by how long ago, then future ones by how soon; the first rule that holds.
    struct Rule {
        const char *sign; // "+" past (R < now and R + d > now), "-" future (R - d < now)
        int days;
    };
    // Order matters, since each wider range contains the narrower ones. Three days ago fails rule
    // 1 and meets rule 2; ten days ahead fails rules 6 and 7 and meets rule 8. The "+" rule with 0
    // days takes all older tasks.
    static const Rule rules[] = {{"+", 1}, {"+", 7}, {"+", 14}, {"+", 30}, {"+", 0},
                                 {"-", 1}, {"-", 7}, {"-", 14}, {"-", 30}};
    QString sql = QStringLiteral("(case");
    int key = 1;
    for (const Rule &rule : rules) {
        QString condition;
        if (rule.sign[0] == '+') {
            condition = QStringLiteral("%1 < %2").arg(r, now);
            if (rule.days > 0)
                condition += QStringLiteral(" and %1 + interval '%2 days' > %3").arg(r).arg(rule.days).arg(now);
        } else {
            // Needs no test that the date lies ahead, because rule 5 has already taken everything
            // before now. A date equal to now lands in rule 6.
            condition = QStringLiteral("%1 - interval '%2 days' < %3").arg(r).arg(rule.days).arg(now);
        }
        // The two-digit prefix makes the groups sort as text in rule order; unpadded, "10" would
        // come before "2".
        sql += QStringLiteral(" when %1 then '%2:#%3#'")
                   .arg(condition, QStringLiteral("%1").arg(key, 2, 10, QLatin1Char('0')))
                   .arg(key);
        ++key;
    }
    // Takes dates 30 days ahead or more, and tasks with no reference date at all.
    return sql + QStringLiteral(" else '10:#10#' end)");
}

QString ReplaceDateGroupPlaceholders(QString sql, const QStringList &names)
{
    for (int i = 0; i < names.size(); ++i) {
        const QString placeholder = QStringLiteral("#%1#").arg(i + 1);
        // The closing # keeps "#1#" from matching inside "#10#". Only the first occurrence is
        // replaced, and a missing placeholder is passed over.
        const qsizetype at = sql.indexOf(placeholder);
        // The placeholder stands inside an SQL literal, so quotes in a name are doubled, on a copy
        // that leaves `names` unchanged.
        if (at >= 0)
            sql.replace(at, placeholder.size(), QString(names[i]).replace(QLatin1Char('\''), QLatin1String("''")));
    }
    return sql;
}

QString TaskDateGroupCaption(const QString &value)
{
    // Skips the two digits and the colon: "02:Z ostatnich 7 dni" becomes "Z ostatnich 7 dni".
    return value.mid(3);
}

QString TaskUserFilter(int tag, int userId)
{
    const QString u = QString::number(userId);
    // 200 gives all tasks the user acts on, 203 only those he acts on for others, 201 those
    // created by someone else, and 202 those he created for others.
    switch (tag) {
    case 200:
        return actingUserIs(u);
    case 203:
        return QStringLiteral("K.uzytkownik_id <> %1 and %2").arg(u, actingUserIs(u));
    case 201:
        return QStringLiteral("%1 and K.sys_user <> %2").arg(actingUserIs(u), u);
    case 202:
        return QStringLiteral("K.uzytkownik_id <> %1 and K.sys_user = %1").arg(u);
    default:
        return {};
    }
}

QString TaskLinkFilter(int tag, int rowId)
{
    // Without a row there is no filter, rather than one that matches nothing.
    if (rowId <= 0)
        return {};
    switch (tag) {
    case 100:
    case 101:
        return QStringLiteral("K.dokument_id = %1").arg(rowId);
    case 102:
        return QStringLiteral("K.kontrahent_id = %1").arg(rowId);
    default:
        return {};
    }
}

QString ShortenText(const QString &text, int limit)
{
    // The added space gives the search below a word end even for the last word; a short text is
    // returned with it.
    QString s = text + QLatin1Char(' ');
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QStringLiteral("  "), QStringLiteral(" ")); // one pass, as a text editor's "replace all"
    if (s.size() <= limit)
        return s;
    // Goes on to the end of the word the limit falls in: "abcdefg hij" with limit 5 gives
    // "abcdefg...".
    qsizetype cut = s.indexOf(QLatin1Char(' '), limit);
    if (cut < 0)
        cut = s.size();
    return s.left(cut) + QStringLiteral("...");
}

const QStringList &ActingForTables()
{
    static const QStringList tables{QStringLiteral("uzytkownicy"), QStringLiteral("stanowiska_uzytkownicy")};
    return tables;
}

QString TaskMarkDoneSql()
{
    return QStringLiteral("update zadania set wykonane = ? where id = ?");
}

QString TaskDeleteDoneSql()
{
    // Marks only tasks the bound user created, not those merely assigned to him.
    return QStringLiteral("update zadania set sys_deleted = 'yes' where sys_deleted = 'no' and wykonane = 'yes' and "
                          "sys_user = ?");
}

QString TaskDeleteSelectedSql()
{
    // Takes all ids as one array parameter, so the text stays the same for any number of tasks; an
    // empty array marks nothing.
    return QStringLiteral("update zadania set sys_deleted = 'yes' where id = any(?::int[])");
}

QString TaskDoneStateSql()
{
    return QStringLiteral("select wykonane from zadania where id = ?");
}

QString TaskSnoozeResetSql()
{
    return QStringLiteral("update zadania set nastepne_przypomnienie = null where id = ?");
}

QString TaskHandOnSql()
{
    return QStringLiteral("select dbo.task_hand_on(?, ?, ?, ?)");
}

} // namespace arvena::proceedings
