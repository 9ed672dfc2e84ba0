-- The rights the windows check, checked again by the server: BEFORE triggers
-- on the users, their rights, the levels, the rights catalogue, the document
-- types (their scripts run in every client), the settings, the company data
-- and the tasks. A refusal is SQLSTATE AR001, the client's "no right". The schema's
-- owner (its definer functions, the database tool) passes: those check what
-- they do themselves.

-- The columns whose values differ between two row images.
create or replace function dbo.app_changed_columns(p_old jsonb, p_new jsonb) returns text[]
language sql immutable
as $$
  select coalesce(array_agg(N.key order by N.key), '{}')
  from jsonb_each(p_new) N where N.value is distinct from p_old -> N.key
$$;

-- The statement runs as the schema's owner (not a definer: current_user is the caller's).
create or replace function dbo.app_owner_context() returns boolean
language sql stable
as $$ select pg_has_role(current_user, 'arvena_owner', 'MEMBER') $$;

create or replace function dbo.app_refuse(p_detail text) returns void
language plpgsql
as $$
begin
  raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001', detail = p_detail;
end
$$;

-- Whether the bound session is some client or maintenance session.
create or replace function dbo.app_is_bound() returns boolean
language sql stable
as $$ select dbo.app_user_id() is not null or dbo.app_is_admin() $$;

-- The right a row operation needs, by the row states a record window passes
-- through: a row it inserts as 'new' and confirms, or cancels, is an addition;
-- a soft delete is a deletion; anything else an edit. An update of the edit
-- lock alone (and the date stamped when it is freed) needs only a bound session.
create or replace function dbo.app_row_flag(p_op text, p_old jsonb, p_new jsonb) returns text
language plpgsql stable
as $$
begin
  if p_op = 'INSERT' then
    return 'dodawanie';
  elsif p_op = 'DELETE' then
    return case when p_old ->> 'sys_deleted' = 'new' then 'dodawanie' else 'usuwanie' end;
  elsif dbo.app_changed_columns(p_old, p_new) <@ array['sys_edit_user', 'sys_date'] then
    return null;
  elsif p_old ->> 'sys_deleted' = 'new' then
    return 'dodawanie';
  elsif p_new ->> 'sys_deleted' = 'yes' and p_old ->> 'sys_deleted' is distinct from 'yes' then
    return 'usuwanie';
  end if;
  return 'edycja';
end
$$;

-- Refuses the row operation unless the bound user holds one of the rights
-- with the operation's flag. A user's own unconfirmed new row may always be
-- deleted (cancel, the clean-up at sign-in).
create or replace function dbo.app_check_row_any(p_rights text[], p_op text, p_old jsonb, p_new jsonb) returns void
language plpgsql stable
as $$
declare
  v_flag text := dbo.app_row_flag(p_op, p_old, p_new);
begin
  if p_op = 'DELETE' and p_old ->> 'sys_deleted' = 'new'
     and (p_old ->> 'sys_edit_user')::integer = dbo.app_user_id() then
    return;
  end if;
  if v_flag is null then
    if not dbo.app_is_bound() then
      perform dbo.app_refuse(p_rights[1]);
    end if;
  elsif not exists (select 1 from unnest(p_rights) R where dbo.app_has_right(R, v_flag)) then
    perform dbo.app_refuse(p_rights[1]);
  end if;
end
$$;

create or replace function dbo.app_check_row(p_right text, p_op text, p_old jsonb, p_new jsonb) returns void
language sql stable
as $$ select dbo.app_check_row_any(array[p_right], p_op, p_old, p_new) $$;

-- The trigger of a table guarded by one right (TG_ARGV[0]). In the settings
-- any signed-in client records the data key's digest while none is stored
-- (the first sign-in after the key is set). In the tasks any signed-in
-- client cancels a reminder's snooze (the reminder emptied, with the lock
-- columns at most): a substitute's change and every saved change of a task
-- make the monitor remind it again.
create or replace function dbo.app_guard_table() returns trigger
language plpgsql
as $$
begin
  if TG_TABLE_NAME = 'ustawienia' and TG_OP = 'UPDATE' and dbo.app_user_id() is not null
     and dbo.app_changed_columns(to_jsonb(OLD), to_jsonb(NEW)) = array['binary_data_password_hash']
     and coalesce(to_jsonb(OLD) ->> 'binary_data_password_hash', '') = '' then
    return NEW;
  end if;
  if TG_TABLE_NAME = 'zadania' and TG_OP = 'UPDATE' and dbo.app_is_bound()
     and to_jsonb(NEW) -> 'nastepne_przypomnienie' = 'null'::jsonb
     and dbo.app_changed_columns(to_jsonb(OLD), to_jsonb(NEW))
         <@ array['nastepne_przypomnienie', 'sys_edit_user', 'sys_date'] then
    return NEW;
  end if;
  if not dbo.app_owner_context() then
    perform dbo.app_check_row(TG_ARGV[0], TG_OP,
      case when TG_OP <> 'INSERT' then to_jsonb(OLD) end, case when TG_OP <> 'DELETE' then to_jsonb(NEW) end);
  end if;
  return case when TG_OP = 'DELETE' then OLD else NEW end;
end
$$;

-- The rights catalogue is the administrators'; any session fills in the
-- translated names a language lacks (the client does at connecting).
create or replace function dbo.app_guard_rights_catalogue() returns trigger
language plpgsql
as $$
declare
  v_changed text[];
begin
  if dbo.app_owner_context() or dbo.app_is_admin() then
    return case when TG_OP = 'DELETE' then OLD else NEW end;
  end if;
  if TG_OP = 'UPDATE' then
    v_changed := dbo.app_changed_columns(to_jsonb(OLD), to_jsonb(NEW));
    if not exists (select 1 from unnest(v_changed) c
                   where not (c ~ '^(group|right)_name_[a-z]{2}$' and to_jsonb(OLD) -> c = 'null'::jsonb)) then
      return NEW;
    end if;
    if v_changed <@ array['sys_edit_user', 'sys_date'] and dbo.app_is_bound() then
      return NEW;
    end if;
  end if;
  perform dbo.app_refuse('uprawnienia');
  return null;
end
$$;

-- Whether the bound user holds the right of a rights row with each flag the
-- row gives ('yes'); administrators hold every right.
create or replace function dbo.app_holds_grant(p_right integer, p_add text, p_edit text, p_delete text)
returns boolean
language sql stable
as $$
  select dbo.app_is_admin() or exists (
    select 1 from dbo.uprawnienia R
    where R.id = p_right
      and dbo.app_has_right(R.nazwa_systemowa, null)
      and (p_add is distinct from 'yes' or dbo.app_has_right(R.nazwa_systemowa, 'dodawanie'))
      and (p_edit is distinct from 'yes' or dbo.app_has_right(R.nazwa_systemowa, 'edycja'))
      and (p_delete is distinct from 'yes' or dbo.app_has_right(R.nazwa_systemowa, 'usuwanie')))
$$;

-- Whether the bound user holds every right a level grants by default.
create or replace function dbo.app_holds_level(p_level integer) returns boolean
language sql stable
as $$
  select dbo.app_is_admin() or coalesce(p_level, 0) <= 0 or not exists (
    select 1 from dbo.level_default_rights(p_level) L
    where not dbo.app_holds_grant(L.uprawnienie_id, L.dodawanie, L.edycja, L.usuwanie))
$$;

-- A user's rights: written by holders of the users right, or of the levels
-- right (bringing a level's users in line). Nobody changes his own rights
-- and nobody grants a right, or a flag of it, that he does not hold.
create or replace function dbo.app_guard_user_rights() returns trigger
language plpgsql
as $$
declare
  v_row dbo.uzytkownicy_uprawnienia := case when TG_OP = 'DELETE' then OLD else NEW end;
begin
  if dbo.app_owner_context() then
    return v_row;
  end if;
  if not (dbo.app_has_right('ustawienia_uzytkownicy', 'edycja') or dbo.app_has_right('ustawienia_uzytkownicy', 'dodawanie')
          or dbo.app_has_right('ustawienia_poziomy_uprawnien', 'edycja')) then
    perform dbo.app_refuse('ustawienia_uzytkownicy');
  end if;
  if v_row.uzytkownik_id = dbo.app_user_id()
     or (TG_OP = 'UPDATE' and OLD.uzytkownik_id = dbo.app_user_id()) then
    perform dbo.app_refuse('uzytkownicy_uprawnienia: own rights');
  end if;
  if TG_OP <> 'DELETE' and NEW.sys_deleted = 'no'
     and not dbo.app_holds_grant(NEW.uprawnienie_id, NEW.dodawanie, NEW.edycja, NEW.usuwanie) then
    perform dbo.app_refuse('uzytkownicy_uprawnienia: a right not held');
  end if;
  return v_row;
end
$$;

-- A level's default rights: holders of the levels right, granting only what they hold.
create or replace function dbo.app_guard_level_rights() returns trigger
language plpgsql
as $$
begin
  if dbo.app_owner_context() then
    return case when TG_OP = 'DELETE' then OLD else NEW end;
  end if;
  if not dbo.app_has_right('ustawienia_poziomy_uprawnien', 'edycja')
     and not dbo.app_has_right('ustawienia_poziomy_uprawnien', 'dodawanie') then
    perform dbo.app_refuse('ustawienia_poziomy_uprawnien');
  end if;
  if TG_OP <> 'DELETE' and NEW.sys_deleted = 'no'
     and not dbo.app_holds_grant(NEW.uprawnienie_id, NEW.dodawanie, NEW.edycja, NEW.usuwanie) then
    perform dbo.app_refuse('poziomy_uprawnienia_domyslne: a right not held');
  end if;
  return case when TG_OP = 'DELETE' then OLD else NEW end;
end
$$;

-- Users: the users right as for any guarded table, with these limits:
--  - a user changes in his own row, without that right, only his substitute
--    and language (and the edit lock);
--  - nobody changes his own administrator flag or level;
--  - only administrators give or take the administrator flag and change
--    someone's password; a level is given only by one who holds its rights;
--  - a digest written to `pass` goes wrapped into the digests table and the
--    column stays empty; another mark ('!' of an anonymized user) stays in
--    the column and stands for a password nobody has.
create or replace function dbo.app_guard_users() returns trigger
language plpgsql
as $$
declare
  v_me integer;
  v_changed text[];
begin
  if TG_OP <> 'DELETE' and coalesce(NEW.pass, '') <> ''
     and (TG_OP = 'INSERT' or NEW.pass is distinct from OLD.pass) then
    if dbo.app_owner_context() then
      perform arvena_auth.store_digest(NEW.id, NEW.pass);
    else
      perform dbo.app_set_password(NEW.id, NEW.pass);
    end if;
    if NEW.pass ~ '^[0-9a-f]{40}$' then
      NEW.pass := null;
    end if;
  end if;
  if dbo.app_owner_context() then
    return case when TG_OP = 'DELETE' then OLD else NEW end;
  end if;
  v_me := dbo.app_user_id();
  if TG_OP = 'UPDATE' then
    v_changed := array_remove(dbo.app_changed_columns(to_jsonb(OLD), to_jsonb(NEW)), 'pass');
    if NEW.id = v_me
       and v_changed <@ array['zastepca_id', 'default_language_code', 'sys_edit_user', 'sys_date', 'sys_edit'] then
      return NEW;
    end if;
    if NEW.id = v_me and (v_changed && array['administrator', 'poziom_id']) then
      perform dbo.app_refuse('uzytkownicy: own administrator flag or level');
    end if;
    if 'administrator' = any (v_changed) and not dbo.app_is_admin() then
      perform dbo.app_refuse('uzytkownicy: administrator flag');
    end if;
    if 'poziom_id' = any (v_changed) and not dbo.app_holds_level(NEW.poziom_id) then
      perform dbo.app_refuse('uzytkownicy: a level not held');
    end if;
  elsif TG_OP = 'INSERT' then
    if NEW.administrator = 'yes' and not dbo.app_is_admin() then
      perform dbo.app_refuse('uzytkownicy: administrator flag');
    end if;
    if not dbo.app_holds_level(NEW.poziom_id) then
      perform dbo.app_refuse('uzytkownicy: a level not held');
    end if;
  end if;
  perform dbo.app_check_row('ustawienia_uzytkownicy', TG_OP,
    case when TG_OP <> 'INSERT' then to_jsonb(OLD) end, case when TG_OP <> 'DELETE' then to_jsonb(NEW) end);
  return case when TG_OP = 'DELETE' then OLD else NEW end;
end
$$;

do $$
declare
  r record;
begin
  for r in
    select * from (values
      ('uzytkownicy', 'app_guard_users', ''),
      ('uzytkownicy_uprawnienia', 'app_guard_user_rights', ''),
      ('poziomy_uprawnienia_domyslne', 'app_guard_level_rights', ''),
      ('uprawnienia', 'app_guard_rights_catalogue', ''),
      ('poziomy', 'app_guard_table', 'ustawienia_poziomy_uprawnien'),
      ('typy_dokumentow', 'app_guard_table', 'ustawienia_typy_dokumentow'),
      ('ustawienia', 'app_guard_table', 'ustawienia_ustawienia_programu'),
      ('dane_firmy', 'app_guard_table', 'ustawienia_dane_firmy'),
      ('zadania', 'app_guard_table', 'moduly_zadania')) as t (tbl, fn, arg)
  loop
    execute format('drop trigger if exists %I on dbo.%I', r.tbl || '_rights', r.tbl);
    execute format('create trigger %I before insert or update or delete on dbo.%I for each row execute function dbo.%I(%L)',
                   r.tbl || '_rights', r.tbl, r.fn, r.arg);
  end loop;
end
$$;
