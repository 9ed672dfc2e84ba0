#include "shell/positions/core/rolebranch.h"

#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena {

int duplicateRoleBranch(const QSqlDatabase &db, int sourceId)
{
    // Every copy's id is drawn first, so that a child finds the copy of its
    // parent in the same statement; "union" ends the walk on a stored cycle.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral(
            "with recursive branch(id, parent_id) as ("
            " select id, parent_id from dbo.roles where id = ?"
            " union select r.id, r.parent_id from dbo.roles r join branch b on r.parent_id = b.id),"
            " pairs as (select b.id as source_id, b.parent_id as source_parent,"
            " nextval(pg_get_serial_sequence('dbo.roles', 'id'))::integer as copy_id from branch b),"
            " copied as (insert into dbo.roles (id, parent_id, sub_id, name, icon, ordering, sys_deleted, sys_user)"
            " select p.copy_id, case when p.source_id = ? then 0 else coalesce(pp.copy_id, 0) end,"
            " r.sub_id, r.name, r.icon, r.ordering, r.sys_deleted, r.sys_user"
            " from pairs p join dbo.roles r on r.id = p.source_id"
            " left join pairs pp on pp.source_id = p.source_parent returning id)"
            " select p.copy_id from pairs p where p.source_id = ? and exists (select 1 from copied)"),
        {sourceId, sourceId, sourceId}, db::Access::Write);
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace arvena
