-- Who may do what. The role arvena_owner (no login) owns schema dbo and
-- everything in it; people log in with roles of their own that are members of
-- arvena_users, which may read and write the data and run the functions but
-- change no schema: the schema changes the client needs are the security
-- definer functions. Runs last, after every other file, as the role that
-- applies the schema; the applier has made the two roles and that role a
-- member of arvena_owner before.

-- Everything made so far (by whoever applied the schema) passes to arvena_owner.
do $$
declare
  r record;
begin
  alter schema dbo owner to arvena_owner;
  for r in
    select case c.relkind when 'S' then 'sequence' when 'v' then 'view'
                          when 'm' then 'materialized view' else 'table' end as kind,
           format('dbo.%I', c.relname) as name
    from pg_class c
    where c.relnamespace = 'dbo'::regnamespace and c.relkind in ('r', 'p', 'v', 'm', 'S')
      and c.relowner <> 'arvena_owner'::regrole
      -- identity and serial sequences follow their table
      and not exists (select from pg_depend d
                      where d.classid = 'pg_class'::regclass and d.objid = c.oid and d.deptype in ('a', 'i'))
    union all
    select 'routine', format('dbo.%I(%s)', p.proname, pg_get_function_identity_arguments(p.oid))
    from pg_proc p
    where p.pronamespace = 'dbo'::regnamespace and p.proowner <> 'arvena_owner'::regrole
    union all
    select case t.typtype when 'd' then 'domain' else 'type' end, format('dbo.%I', t.typname)
    from pg_type t
    where t.typnamespace = 'dbo'::regnamespace and t.typowner <> 'arvena_owner'::regrole
      and (t.typtype in ('d', 'e', 'r')
           or (t.typtype = 'c' and (select relkind from pg_class where oid = t.typrelid) = 'c'))
  loop
    execute format('alter %s %s owner to arvena_owner', r.kind, r.name);
  end loop;
end
$$;

-- The database: only members connect.
do $$
begin
  execute format('revoke all on database %I from public', current_database());
  execute format('grant connect, temporary on database %I to arvena_users', current_database());
end
$$;

revoke all on schema dbo from public;
grant usage on schema dbo to arvena_users;

grant select, insert, update, delete on all tables in schema dbo to arvena_users;
grant usage, select on all sequences in schema dbo to arvena_users;
revoke execute on all functions in schema dbo from public;
grant execute on all functions in schema dbo to arvena_users;

-- The first administrator's function resets the users' id sequence: it runs
-- as the owner (it refuses a database with users). Only the tool, never a
-- member, makes the first administrator.
do $$
declare
  r record;
begin
  for r in
    select format('dbo.%I(%s)', p.proname, pg_get_function_identity_arguments(p.oid)) as name
    from pg_proc p
    where p.pronamespace = 'dbo'::regnamespace and p.proname = 'create_first_administrator'
  loop
    execute format('alter function %s security definer set search_path = dbo, pg_temp', r.name);
    execute format('revoke execute on function %s from arvena_users', r.name);
  end loop;
end
$$;

-- What arvena_owner makes later (the data-set tables) is usable the same way.
alter default privileges for role arvena_owner in schema dbo
  grant select, insert, update, delete on tables to arvena_users;
alter default privileges for role arvena_owner in schema dbo
  grant usage, select on sequences to arvena_users;
alter default privileges for role arvena_owner revoke execute on functions from public;
alter default privileges for role arvena_owner in schema dbo
  grant execute on functions to arvena_users;
