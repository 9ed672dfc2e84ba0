-- Rows a record window inserted when it opened ('new') and whose window is
-- gone without OK or Cancel (the client crashed or lost its connection).

-- Deletes p_user's unconfirmed rows that no live session holds; called at
-- sign-in. A window holds its new row under the session advisory key
-- hashtextextended('dbo.<table>:<id>:<user>', 0), so a row whose key no
-- session holds (this one included) belongs to no open window. A row that
-- other rows already refer to is left. Runs with the caller's rights: it
-- deletes only what the caller may delete anyway. Returns the rows deleted.
create or replace function dbo.delete_abandoned_new_rows(p_user integer) returns integer
language plpgsql set search_path = dbo, pg_temp
as $$
declare
  v_table name;
  v_id integer;
  v_key bigint;
  v_deleted integer := 0;
begin
  if p_user is null or p_user <= 0 then
    return 0;
  end if;
  for v_table in
    select c.relname from pg_class c
    where c.relnamespace = 'dbo'::regnamespace and c.relkind = 'r'
      and exists (select 1 from pg_attribute a where a.attrelid = c.oid and a.attname = 'sys_deleted'
                  and not a.attisdropped)
      and exists (select 1 from pg_attribute a where a.attrelid = c.oid and a.attname = 'sys_edit_user'
                  and not a.attisdropped)
    order by c.relname
  loop
    for v_id in execute format('select id from dbo.%I where sys_deleted = ''new'' and sys_edit_user = $1',
                               v_table) using p_user
    loop
      v_key := hashtextextended(format('dbo.%s:%s:%s', lower(v_table), v_id, p_user), 0);
      -- A bigint advisory key shows as its high half in classid, its low half in objid.
      continue when exists (
        select 1 from pg_locks l
        where l.locktype = 'advisory' and l.objsubid = 1
          and l.database = (select d.oid from pg_database d where d.datname = current_database())
          and l.classid = ((v_key >> 32) & 4294967295)::oid and l.objid = (v_key & 4294967295)::oid);
      begin
        execute format('delete from dbo.%I where id = $1 and sys_deleted = ''new'' and sys_edit_user = $2',
                       v_table) using v_id, p_user;
        v_deleted := v_deleted + 1;
      exception when foreign_key_violation then
        null;
      end;
    end loop;
  end loop;
  return v_deleted;
end
$$;
