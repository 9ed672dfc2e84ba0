-- The records of what users did: the operation log, the data audit, the change
-- history and the sign-in events. Members only append to them, and the server
-- writes the appending user into each row; what else changes them (approving
-- and correcting an audit entry, anonymizing, a refused save's log) goes
-- through the definer functions below, which check their right. The schema's
-- owner and its maintenance sessions pass. A refusal is SQLSTATE AR001.

-- The binding of this session read once: its kind ('C' client, 'M' monitor,
-- 'S' the owner's maintenance session) and its client's live, active user.
create or replace function dbo.app_session(out kind text, out user_id integer) returns record
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select B.kind::text, U.id from arvena_auth.session_binding() B
  left join dbo.uzytkownicy U on B.kind = 'C' and U.id = B.user_id and U.sys_deleted = 'no'
    and coalesce(U.aktywny, 'yes') <> 'no'
$$;

-- The owner's maintenance session: every right and no application user.
create or replace function dbo.app_is_maintenance() returns boolean
language sql stable
as $$ select coalesce((select S.kind = 'S' from dbo.app_session() S), false) $$;

-- The audited fields (table, column) into which approval writes.
create or replace function dbo.is_audited_field(p_table text, p_column text) returns boolean
language sql immutable
as $$ select (p_table, p_column) in (('kontrahenci', 'uwagi'), ('uzytkownicy', 'uwagi')) $$;

create or replace function dbo.app_guard_records_of_work() returns trigger
language plpgsql
as $$
declare
  v_kind text;
  v_user integer;
begin
  if dbo.app_owner_context() then
    return case when TG_OP = 'DELETE' then OLD else NEW end;
  end if;
  select S.kind, S.user_id into v_kind, v_user from dbo.app_session() S;
  if v_kind = 'S' then
    return case when TG_OP = 'DELETE' then OLD else NEW end;
  end if;
  -- A failed sign-in is written before any binding: a sign-in event names the
  -- server login that wrote it.
  if TG_OP = 'INSERT' and TG_TABLE_NAME = 'sys_login_events' then
    NEW.session_user_name := session_user;
    if v_user is null then
      return NEW;
    end if;
  end if;
  if TG_OP = 'INSERT' and v_user is not null then
    if TG_TABLE_NAME = 'sys_logs_fields' then
      if not exists (select 1 from dbo.sys_logs L where L.id = NEW.sys_log_id and L.user_id = v_user) then
        perform dbo.app_refuse(TG_TABLE_NAME);
      end if;
      return NEW;
    end if;
    -- Keys that are no column of the table are ignored.
    NEW := jsonb_populate_record(NEW, jsonb_build_object(
      'user_id', v_user, 'sys_user', v_user,
      'user_login', (select left(U.login, 50) from dbo.uzytkownicy U where U.id = v_user),
      'approved', 'no', 'approved_by', null, 'approved_date', null));
    return NEW;
  end if;
  -- The record window's edit lock alone.
  if TG_OP = 'UPDATE' and v_user is not null
     and dbo.app_changed_columns(to_jsonb(OLD), to_jsonb(NEW)) <@ array['sys_edit_user', 'sys_date'] then
    return NEW;
  end if;
  perform dbo.app_refuse(TG_TABLE_NAME);
  return null;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array['sys_logs', 'sys_logs_fields', 'sys_data_audits', 'data_changes', 'sys_login_events'] loop
    execute format('drop trigger if exists %I on dbo.%I', t || '_records', t);
    execute format('create trigger %I before insert or update or delete on dbo.%I for each row '
                   'execute function dbo.app_guard_records_of_work()', t || '_records', t);
  end loop;
end
$$;

-- A save refused after its log entry was written takes the entry back: only
-- the bound user's own entry of the running transaction.
create or replace function dbo.delete_sys_log(p_id integer) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  if not dbo.app_is_maintenance() and not exists (
      select 1 from dbo.sys_logs L
      where L.id = p_id and L.user_id = dbo.app_user_id() and L.xmin = pg_current_xact_id()::xid) then
    perform dbo.app_refuse('sys_logs');
  end if;
  delete from dbo.sys_logs_fields where sys_log_id = p_id;
  delete from dbo.sys_logs where id = p_id;
end
$$;

-- A newer value of an audited field replaces the one waiting for approval:
-- the record window of a signed-in user drops the waiting entry before it
-- writes the new one.
create or replace function dbo.drop_waiting_audit(p_module text, p_record integer, p_field text) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  if not dbo.app_is_bound() then
    perform dbo.app_refuse('sys_data_audits');
  end if;
  delete from dbo.sys_data_audits
  where module = p_module and record_id = p_record and field_name = p_field and approved = 'no' and sys_deleted = 'no';
end
$$;

-- The audit entry awaiting approval, locked; refused for one that is not.
create or replace function dbo.waiting_audit(p_id integer) returns dbo.sys_data_audits
language plpgsql set search_path = dbo, pg_temp
as $$
declare
  v_entry dbo.sys_data_audits;
begin
  perform dbo.app_require_right('system_data_audits', 'edycja');
  select * into v_entry from dbo.sys_data_audits where id = p_id and sys_deleted = 'no' for update;
  if not found or v_entry.approved is distinct from 'no' then
    raise exception 'Wpis audytu % nie oczekuje na zatwierdzenie.', p_id using errcode = '55000';
  end if;
  return v_entry;
end
$$;

-- Corrects the value an entry awaiting approval will write into its record.
create or replace function dbo.correct_data_audit(p_id integer, p_value text) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  perform dbo.waiting_audit(p_id);
  update dbo.sys_data_audits set field_value = p_value where id = p_id;
end
$$;

-- Approves an entry awaiting approval: writes its (stored) value into the
-- audited field of its record and marks it approved by the bound user with
-- the digest of that value. The caller has found the record still holding
-- the audited value.
create or replace function dbo.approve_data_audit(p_id integer, p_value text, p_hash text) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_entry dbo.sys_data_audits := dbo.waiting_audit(p_id);
begin
  if not dbo.is_audited_field(v_entry.record_table, v_entry.field_name) then
    raise exception 'Pole "%.%" nie podlega audytowi danych (wpis %).', v_entry.record_table, v_entry.field_name, p_id
      using errcode = '22023';
  end if;
  execute format('update dbo.%I set %I = $1 where id = $2', v_entry.record_table, v_entry.field_name)
    using p_value, v_entry.record_id;
  update dbo.sys_data_audits
  set approved = 'yes', approved_by = dbo.app_user_id(), approved_date = localtimestamp, field_hash = p_hash
  where id = p_id;
end
$$;
