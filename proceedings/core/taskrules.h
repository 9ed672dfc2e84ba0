#pragma once
#include <QString>
#include <QStringList>

// The rules of the task register that need no window: which tasks a user
// sees, what each tab lists, the date groups, the external filters, the
// shortened descriptions and the statements of the register's own actions.
namespace arvena::proceedings {

// The register's tabs, in their order.
enum class TaskTab {
    ToDo,    // "Do zrobienia"
    Future,  // "Przyszłe"
    Overdue, // "Przeterminowane"
    NotDone, // "Niewykonane"
    Done,    // "Wykonane"
    All      // "Wszystkie"
};
constexpr int TaskTabCount = 6;

// The translation keys of the tab captions; each ends with the full stop
// that the caption drops.
const QStringList &TaskTabKeys();
// The two tabs that list tasks by their date group.
bool TaskTabGrouped(int tab);

// The visibility rule: nothing for an administrator; for anybody else the
// tasks he acts on (dbo.GetSubstituteP of the assignee and the private flag:
// the assignee's substitute, unless the task is private) and the tasks he
// created. Starts with " and ".
QString TaskVisibilityCondition(bool administrator, int userId);
// What the tab appends to the search (" and (...)"; nothing for "Wszystkie").
QString TaskTabCondition(int tab);

// The names of the ten date groups (translation keys), keys "01" to "10".
const QStringList &TaskDateGroupNames();
// The SQL of the date-group column: the two-digit key, a colon and the
// placeholder "#1#".."#10#" of the group's name. `now` is the SQL of the
// moment compared with (the server's local time in the register).
QString TaskDateGroupSql(const QString &now = QStringLiteral("localtimestamp"));
// Replaces the first occurrence of each placeholder by the name given for it.
QString ReplaceDateGroupPlaceholders(QString sql, const QStringList &names);
// The group's name of a column value ("01:Dzisiejsze" -> "Dzisiejsze").
QString TaskDateGroupCaption(const QString &value);

// The conditions of the external filters 200 to 203 (empty for other tags).
QString TaskUserFilter(int tag, int userId);
// The external filters on the focused row of another register: 100
// document, 101 proceeding, 102 contractor; empty for other tags or no row.
QString TaskLinkFilter(int tag, int rowId);

// The description as the grid shows it: a blank appended, line breaks as
// blanks, each pair of blanks as one (one pass); longer than `limit`, cut at
// the first blank from position limit + 1 on, followed by "...".
QString ShortenText(const QString &text, int limit);

// The tables whose changes decide which tasks a register shows besides its
// own: who acts for whom.
const QStringList &ActingForTables();

// The register's own statements (the ids bound).
QString TaskMarkDoneSql();       // ? = 'yes' or 'no', ? = id
QString TaskDeleteDoneSql();     // ? = the user: his own done tasks
QString TaskDeleteSelectedSql(); // ? = int[] of ids
QString TaskDoneStateSql();      // ? = id
QString TaskSnoozeResetSql();    // ? = id
// A new assignee and private flag of an existing task, written by the server
// for the holder of its lock (true; false when the lock is not his).
QString TaskHandOnSql(); // ? = id, ? = the editing user, ? = assignee, ? = private

} // namespace arvena::proceedings
