-- Schema version 5: a login names one user, and a data set's system name is an
-- identifier wherever it comes from (it becomes part of a table name).

-- Two live users sharing a login break both sign-ins. An upgrade of a database
-- that already has such a pair stops here with the logins to rename.
do $$
declare
  dup text;
begin
  select string_agg(l, ', ') into dup
    from (select lower(login) as l from dbo.uzytkownicy
           where sys_deleted <> 'yes' and coalesce(login, '') <> ''
           group by lower(login) having count(*) > 1) d;
  if dup is not null then
    raise exception 'Loginy użytkowników powtarzają się: %. Zmień je przed aktualizacją bazy.', dup;
  end if;
end
$$;

create unique index uzytkownicy_login_key on dbo.uzytkownicy (lower(login))
  where sys_deleted <> 'yes' and coalesce(login, '') <> '';

alter table dbo.datasets add constraint datasets_system_name_check
  check (system_name is null or system_name = '' or system_name ~ '^[A-Za-z0-9_]{1,50}$');

update dbo.wersja set db_version = 5;
