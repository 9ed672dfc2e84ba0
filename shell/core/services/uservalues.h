#pragma once
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace arvena {

// Per-user grid layouts (uzytkownicy_uklady) and named values
// (uzytkownicy_ustawienia). User 1's rows are everyone's defaults.
class UserValues {
public:
    explicit UserValues(QSqlDatabase db) : m_db(std::move(db)) {}

    // The value, or `defaultValue` for user 0, a missing row or a read error.
    QString GetUserVar(int userId, const QString &name, const QString &defaultValue) const;
    // Never reports an error; nothing for user 0.
    void SetUserVar(int userId, const QString &name, const QString &value) const;

    // Stores a layout text; a database error reaches the caller.
    void saveLayout(int userId, const QString &layoutName, const QString &layout) const;
    // The layout of the user, else (for users 2 and up) user 1's; `usedUser`
    // tells whose it was. nullopt when there is none.
    std::optional<QString> loadLayout(int userId, const QString &layoutName, int *usedUser = nullptr) const;
    // The "columns fixed" choice kept beside a grid's layout (fixed unless stored otherwise).
    void saveColumnsFixed(int userId, const QString &layoutName, bool fixed) const;
    bool loadColumnsFixed(int userId, const QString &layoutName) const;

    // Drops every layout and value of the user.
    void deleteAll(int userId) const;

private:
    QSqlDatabase m_db;
};

} // namespace arvena
