-- The application user a session works for. A session is bound by signing in
-- (dbo.app_sign_in) or with a token (dbo.app_bind). The binding is a temporary
-- table of the session owned by the schema's owner: it ends with the session,
-- no other backend can see it, and members can neither write it nor make one
-- that passes for it (they cannot create objects owned by arvena_owner).
-- "No right" is SQLSTATE AR001 everywhere.

-- Whether this session has a temporary table of that name made by the
-- schema's owner (a member's own table of the name does not pass).
create or replace function arvena_auth.owned_temp_table(p_name text) returns boolean
language sql stable security definer set search_path = arvena_auth, pg_temp
as $$
  select exists (select 1 from pg_class c
                 where c.relnamespace = pg_my_temp_schema() and c.relname = p_name
                   and c.relowner = current_user::regrole)
$$;

-- The binding of this session: its kind ('C' client, 'M' monitor, 'S' owner's
-- maintenance session) and user; no row when the session is not bound.
create or replace function arvena_auth.session_binding(out kind char(1), out user_id integer, out token bytea)
returns setof record
language plpgsql stable security definer set search_path = arvena_auth, pg_temp
as $$
begin
  if not arvena_auth.owned_temp_table('arvena_binding') then
    return;
  end if;
  return query select B.kind, B.user_id, B.token from pg_temp.arvena_binding B;
end
$$;

-- Binds this session (replacing an earlier binding of it).
create or replace function arvena_auth.bind_session(p_kind char(1), p_user integer, p_token bytea) returns void
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
begin
  if exists (select 1 from pg_class c where c.relnamespace = pg_my_temp_schema() and c.relname = 'arvena_binding'
             and c.relowner <> current_user::regrole) then
    raise exception 'Tej sesji nie można powiązać z użytkownikiem.' using errcode = 'AR001';
  end if;
  if exists (select 1 from arvena_auth.session_binding()) then
    delete from pg_temp.arvena_binding;
  elsif to_regclass('pg_temp.arvena_binding') is null then
    create temp table arvena_binding (kind char(1) not null, user_id integer, token bytea);
  end if;
  insert into pg_temp.arvena_binding values (p_kind, p_user, p_token);
end
$$;

create or replace function arvena_auth.unbind_session() returns void
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
begin
  if exists (select 1 from arvena_auth.session_binding()) then
    drop table pg_temp.arvena_binding;
  end if;
end
$$;

-- A new random token of the kind; only its SHA-256 is kept.
create or replace function arvena_auth.issue_token(p_kind char(1), p_user integer, p_computer text default null)
returns text
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_token text := encode(arvena_crypto.gen_random_bytes(32), 'hex');
begin
  insert into arvena_auth.tokens (hash, kind, user_id, computer_name)
  values (sha256(convert_to(v_token, 'UTF8')), p_kind, p_user, p_computer);
  return v_token;
end
$$;

create or replace function arvena_auth.token_hash(p_token text) returns bytea
language sql immutable
as $$ select sha256(convert_to(coalesce(p_token, ''), 'UTF8')) $$;

-- Whether the digest the client computed matches the stored one; true for a
-- user without a password (he signs in with any password).
create or replace function arvena_auth.digest_matches(p_user integer, p_digest text) returns boolean
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_hash text;
begin
  select D.hash into v_hash from arvena_auth.digests D where D.user_id = p_user;
  if v_hash is null then
    return true;
  end if;
  return arvena_crypto.crypt(coalesce(p_digest, ''), v_hash) = v_hash;
end
$$;

-- Stores a user's digest wrapped in bcrypt; NULL or '' leave him without a
-- password (any signs him in). The empty password's digest is kept like any
-- other and marked: he has no password, yet signs in only with the empty one.
create or replace function arvena_auth.store_digest(p_user integer, p_digest text) returns void
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
begin
  if coalesce(p_digest, '') = '' then
    delete from arvena_auth.digests where user_id = p_user;
    return;
  end if;
  -- Anything but a digest ('!' of an anonymized user) is a password nobody has.
  insert into arvena_auth.digests (user_id, hash, empty_password)
  values (p_user, case when p_digest ~ '^[0-9a-f]{40}$'
                    then arvena_crypto.crypt(p_digest, arvena_crypto.gen_salt('bf',
                           (select C.bcrypt_cost from arvena_auth.config C)))
                    else '!' end,
          p_digest = encode(arvena_crypto.digest(convert_to('@' || p_user::text, 'UTF8'), 'sha1'), 'hex'))
  on conflict (user_id) do update
    set hash = excluded.hash, empty_password = excluded.empty_password, failures = 0, last_failure = null;
end
$$;

-- Whether a user has a password: a digest that is not the empty password's.
create or replace function arvena_auth.has_password(p_user integer) returns boolean
language sql stable security definer set search_path = arvena_auth, pg_temp
as $$ select exists (select 1 from arvena_auth.digests D where D.user_id = p_user and not D.empty_password) $$;

-- Failed attempts for a user slow the next ones down (never a lock-out, which
-- could shut out the last administrator). The row lock makes parallel
-- attempts wait for each other.
create or replace function arvena_auth.slow_down(p_user integer) returns void
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_failures integer;
  v_last timestamptz;
begin
  select D.failures, D.last_failure into v_failures, v_last
  from arvena_auth.digests D where D.user_id = p_user for update;
  if coalesce(v_failures, 0) > 0 and v_last > clock_timestamp() - interval '15 minutes' then
    perform pg_sleep(least(0.25 * power(2, least(v_failures, 5) - 1), 4.0));
  end if;
end
$$;

create or replace function arvena_auth.note_attempt(p_user integer, p_ok boolean) returns void
language sql security definer set search_path = arvena_auth, pg_temp
as $$
  update arvena_auth.digests
  set failures = case when p_ok then 0 else failures + 1 end,
      last_failure = case when p_ok then null else clock_timestamp() end
  where user_id = p_user
$$;

-- One attempt at a user's password: slowed after failures, checked, counted.
create or replace function arvena_auth.attempt(p_user integer, p_digest text) returns boolean
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_ok boolean;
begin
  perform arvena_auth.slow_down(p_user);
  v_ok := arvena_auth.digest_matches(p_user, p_digest);
  perform arvena_auth.note_attempt(p_user, v_ok);
  return v_ok;
end
$$;

-- The application user bound to this session: a signed-in client's live,
-- active user (also while he changes the password a sign-in requires); NULL
-- for a session that is not bound, a monitor's session and the owner's
-- maintenance session.
create or replace function dbo.app_user_id() returns integer
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select B.user_id from arvena_auth.session_binding() B
  join dbo.uzytkownicy U on U.id = B.user_id and U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') <> 'no'
  where B.kind in ('C', 'P')
$$;

-- True for the owner's maintenance session and for a client signed in as an administrator.
create or replace function dbo.app_is_admin() returns boolean
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select coalesce((select B.kind = 'S' from arvena_auth.session_binding() B), false)
      or coalesce((select U.administrator = 'yes' from dbo.uzytkownicy U where U.id = dbo.app_user_id()), false)
$$;

-- The client's check of a right for the bound user: "*" always; an
-- administrator holds every live right with every flag, and the right itself
-- (flag NULL) while it is available; anyone else by the first live row of
-- his rights for that system name: the right while it is available, a flag
-- ('dodawanie', 'edycja', 'usuwanie') as that row has it.
create or replace function dbo.app_has_right(right_name text, flag text) returns boolean
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer;
  v_row record;
begin
  if right_name = '*' or exists (select 1 from arvena_auth.session_binding() B where B.kind = 'S') then
    return true;
  end if;
  v_user := dbo.app_user_id();
  if v_user is null then
    return false;
  end if;
  if exists (select 1 from dbo.uzytkownicy U where U.id = v_user and U.administrator = 'yes') then
    select R.dostepne, 'yes'::text as dodawanie, 'yes'::text as edycja, 'yes'::text as usuwanie into v_row
    from dbo.uprawnienia R where R.sys_deleted = 'no' and R.nazwa_systemowa = right_name
    order by R.id limit 1;
  else
    select R.dostepne, UP.dodawanie, UP.edycja, UP.usuwanie into v_row
    from dbo.uzytkownicy_uprawnienia UP join dbo.uprawnienia R on R.id = UP.uprawnienie_id
    where UP.sys_deleted = 'no' and UP.uzytkownik_id = v_user and R.nazwa_systemowa = right_name
    order by UP.id limit 1;
  end if;
  if not found then
    return false;
  end if;
  return case flag
    when 'dodawanie' then v_row.dodawanie = 'yes'
    when 'edycja' then v_row.edycja = 'yes'
    when 'usuwanie' then v_row.usuwanie = 'yes'
    else flag is null and v_row.dostepne = 'yes'
  end;
end
$$;

-- Raises "no right" (AR001) unless the bound user holds the right (flag as in app_has_right).
create or replace function dbo.app_require_right(right_name text, flag text) returns void
language plpgsql stable
as $$
begin
  if not coalesce(dbo.app_has_right(right_name, flag), false) then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001', detail = right_name;
  end if;
end
$$;

-- The end of a sign-in: the client and monitor tokens, the session bound as
-- the user's client, 'I' recorded.
create or replace function arvena_auth.complete_sign_in(p_user integer, p_computer text)
returns table (token text, monitor_token text)
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_token text := arvena_auth.issue_token('C', p_user, p_computer);
begin
  update arvena_auth.tokens T set sign_ins = 1 where T.hash = arvena_auth.token_hash(v_token);
  perform arvena_auth.bind_session('C', p_user, arvena_auth.token_hash(v_token));
  perform dbo.loginlogout(p_user, 'I', p_computer);
  -- One monitor token per user and computer: the newest replaces the one before.
  delete from arvena_auth.tokens T where T.kind = 'M' and T.user_id = p_user
    and T.computer_name is not distinct from p_computer;
  return query select v_token, arvena_auth.issue_token('M', p_user, p_computer);
end
$$;

-- Sign-in: checks the login and the digest the client computed for the
-- login's user and records 'F' or 'I'. On success it binds the session and
-- returns the user, a client token (for reconnecting, the second connection
-- and a second copy on the desktop), a monitor token and whether the user has
-- no password. A user who must change his password first is bound without
-- tokens and without a record (kind 'P') until dbo.app_finish_sign_in.
-- A refused sign-in returns user 0 and no tokens.
create or replace function dbo.app_sign_in(p_login text, p_digest text, p_computer text)
returns table (user_id integer, token text, monitor_token text, no_password boolean)
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer;
begin
  select U.id into v_user from dbo.uzytkownicy U
  where lower(U.login) = lower(p_login) and U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') <> 'no'
  order by U.id limit 1;
  if v_user is null then
    perform dbo.loginlogout(coalesce(dbo.app_user_id_of_login(p_login), 0), 'F', p_computer);
    return query select 0, null::text, null::text, false;
    return;
  end if;
  if not arvena_auth.attempt(v_user, p_digest) then
    perform dbo.loginlogout(v_user, 'F', p_computer);
    return query select 0, null::text, null::text, false;
    return;
  end if;
  if exists (select 1 from dbo.uzytkownicy U where U.id = v_user and U.change_password_required = 'yes') then
    perform arvena_auth.bind_session('P', v_user, null);
    return query select v_user, null::text, null::text, not arvena_auth.has_password(v_user);
    return;
  end if;
  return query select v_user, C.token, C.monitor_token, not arvena_auth.has_password(v_user)
    from arvena_auth.complete_sign_in(v_user, p_computer) C;
end
$$;

-- After the password change a sign-in required: the session becomes the
-- user's client as dbo.app_sign_in would have made it ('I', tokens).
create or replace function dbo.app_finish_sign_in(p_computer text)
returns table (user_id integer, token text, monitor_token text)
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer;
begin
  select B.user_id into v_user from arvena_auth.session_binding() B
  join dbo.uzytkownicy U on U.id = B.user_id and U.change_password_required is distinct from 'yes'
  where B.kind = 'P';
  if v_user is null then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001';
  end if;
  return query select v_user, C.token, C.monitor_token from arvena_auth.complete_sign_in(v_user, p_computer) C;
end
$$;

-- Any live user of the login, active or not (for recording a failed sign-in).
create or replace function dbo.app_user_id_of_login(p_login text) returns integer
language sql stable
as $$
  select U.id from dbo.uzytkownicy U where lower(U.login) = lower(p_login) and U.sys_deleted = 'no'
  order by U.id limit 1
$$;

-- Binds this session with a token (a reconnect, a second connection of the
-- client, the monitor, a maintenance session); records nothing. Returns the
-- token's user (0 for a maintenance token). An unknown or revoked token, or
-- one whose user is gone or inactive, is refused (SQLSTATE 28000) and leaves
-- the session as it was.
create or replace function dbo.app_bind(p_token text) returns integer
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_hash bytea := arvena_auth.token_hash(p_token);
  v_kind char(1);
  v_user integer;
begin
  select T.kind, T.user_id into v_kind, v_user from arvena_auth.tokens T where T.hash = v_hash;
  if v_kind is null or (v_kind <> 'S' and not exists (
        select 1 from dbo.uzytkownicy U where U.id = v_user and U.sys_deleted = 'no'
          and coalesce(U.aktywny, 'yes') <> 'no')) then
    raise exception 'Sesja wygasła. Zaloguj się ponownie.' using errcode = '28000';
  end if;
  perform arvena_auth.bind_session(v_kind, v_user, v_hash);
  return coalesce(v_user, 0);
end
$$;

-- A second copy of the client signing in silently with the first one's
-- client token: binds like app_bind and records the sign-in ('I').
create or replace function dbo.app_sign_in_with_token(p_token text, p_computer text) returns integer
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer;
begin
  if not exists (select 1 from arvena_auth.tokens T
                 where T.hash = arvena_auth.token_hash(p_token) and T.kind = 'C') then
    raise exception 'Sesja wygasła. Zaloguj się ponownie.' using errcode = '28000';
  end if;
  v_user := dbo.app_bind(p_token);
  update arvena_auth.tokens T set sign_ins = T.sign_ins + 1 where T.hash = arvena_auth.token_hash(p_token);
  perform dbo.loginlogout(v_user, 'I', p_computer);
  return v_user;
end
$$;

-- Sign-out of the bound client: records 'O' and unbinds this session; the
-- last sign-out with a client token revokes it (a connection still bound
-- with it loses its user when it next reconnects). A sign-in given up at the
-- required password change ends without a record, as it was never recorded.
create or replace function dbo.app_sign_out(p_computer text) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_binding record;
begin
  select * into v_binding from arvena_auth.session_binding() B where B.kind in ('C', 'P');
  if not found then
    return;
  end if;
  if v_binding.kind = 'P' then
    perform arvena_auth.unbind_session();
    return;
  end if;
  perform dbo.loginlogout(v_binding.user_id, 'O', p_computer);
  update arvena_auth.tokens T set sign_ins = T.sign_ins - 1 where T.hash = v_binding.token and T.kind = 'C';
  delete from arvena_auth.tokens T where T.hash = v_binding.token and T.kind = 'C' and T.sign_ins <= 0;
  perform arvena_auth.unbind_session();
end
$$;

-- Whether a live user has a password (the sign-in window's password field and
-- the password window's "Nadaj hasło" depend on it).
create or replace function dbo.app_has_password(p_user integer) returns boolean
language sql stable security definer set search_path = dbo, pg_temp
as $$ select arvena_auth.has_password(p_user) $$;

-- Whether the digest is the bound user's password (true when he has none);
-- a wrong one counts as a failed attempt.
create or replace function dbo.app_check_password(p_digest text) returns boolean
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := dbo.app_user_id();
begin
  if v_user is null then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001';
  end if;
  return arvena_auth.attempt(v_user, p_digest);
end
$$;

-- The bound user changes his own password: the old digest must match unless he
-- has none (failures slowed as at sign-in); the new one is stored and the
-- request to change it dropped. False when the old password is wrong.
create or replace function dbo.app_change_password(p_old_digest text, p_new_digest text) returns boolean
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := dbo.app_user_id();
begin
  if not dbo.app_check_password(p_old_digest) then
    return false;
  end if;
  if coalesce(p_new_digest, '') = '' then
    raise exception 'Podaj nowe hasło.' using errcode = '22023';
  end if;
  perform arvena_auth.store_digest(v_user, p_new_digest);
  update dbo.uzytkownicy set change_password_required = 'no'
  where id = v_user and change_password_required is distinct from 'no';
  return true;
end
$$;

-- An administrator sets (or, with NULL, clears) a user's password; a holder
-- of the right to add users gives a first password to a user who has none;
-- a holder of the right to edit users sets his own in the user window.
create or replace function dbo.app_set_password(p_user integer, p_digest text) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  if not (dbo.app_is_admin()
          or (p_user = dbo.app_user_id() and dbo.app_has_right('ustawienia_uzytkownicy', 'edycja'))
          or (dbo.app_has_right('ustawienia_uzytkownicy', 'dodawanie') and coalesce(p_digest, '') <> ''
              and not exists (select 1 from arvena_auth.digests D where D.user_id = p_user))) then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001';
  end if;
  perform arvena_auth.store_digest(p_user, p_digest);
end
$$;
