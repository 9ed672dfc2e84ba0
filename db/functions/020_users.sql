-- Users, substitutes, positions and rights.

-- The user who acts for p_user now: his substitute, or the substitute's substitute when
-- that one is away too. The chain stops at a deleted or inactive user (nobody acts through
-- him) and at a user already met (a cycle stored before the check existed).
-- Positions (negative ids), 0 and NULL come back unchanged.
create or replace function dbo.getsubstitute(p_user integer) returns integer
language plpgsql stable
as $$
declare
  v_current integer := p_user;
  v_next integer;
  v_seen integer[];
begin
  if p_user is null or p_user <= 0 then
    return p_user;
  end if;
  loop
    -- Listing queries call this for every row: the common case (nobody substitutes)
    -- ends after this one lookup.
    select U.zastepca_id into v_next from dbo.uzytkownicy U where U.id = v_current;
    if v_next is null or not exists (select 1 from dbo.uzytkownicy S where S.id = v_next
                                     and S.sys_deleted = 'no' and coalesce(S.aktywny, 'yes') = 'yes') then
      return v_current;
    end if;
    v_seen := coalesce(v_seen, array[p_user]);
    if v_next = any (v_seen) then
      return v_current;
    end if;
    v_seen := v_seen || v_next;
    v_current := v_next;
  end loop;
end
$$;

-- The same for a task: a private task is never passed on.
create or replace function dbo.getsubstitutep(p_user integer, p_private text) returns integer
language sql stable
as $$
  select case when p_private = 'yes' then p_user else dbo.getsubstitute(p_user) end
$$;

-- The listing queries' form; the three further arguments are accepted and not used.
create or replace function dbo.getsubstituteint(p_user integer, p_unused1 integer, p_unused2 integer,
  p_unused3 integer) returns integer
language sql stable
as $$ select dbo.getsubstitute(p_user) $$;

-- Negative when making p_substitute the substitute of p_user would close a cycle
-- (-1: p_substitute is p_user or reaches him through the substitutes' chain), or when
-- p_substitute is no live user (-2); 1 otherwise. The chain follows every live row,
-- active or not, since an inactive user may become active again.
create or replace function dbo.allsubstitutesvalid(p_user integer, p_substitute integer) returns integer
language plpgsql stable
as $$
declare
  v_current integer := p_substitute;
  v_seen integer[] := '{}';
begin
  if p_substitute is null or not exists (
      select 1 from dbo.uzytkownicy where id = p_substitute and sys_deleted = 'no') then
    return -2;
  end if;
  while v_current is not null loop
    if v_current = p_user then
      return -1;
    end if;
    exit when v_current = any (v_seen);
    v_seen := v_seen || v_current;
    select zastepca_id into v_current from dbo.uzytkownicy where id = v_current and sys_deleted = 'no';
  end loop;
  return 1;
end
$$;

-- Live assignments of a position to live users.
create or replace function dbo.role_assignments(p_role integer)
returns table (assignment_id integer, holder_id integer, deputy_id integer, superior_role_id integer,
  holder_active boolean)
language sql stable
as $$
  select SU.id, SU.uzytkownik_id, SU.zastepca_id, SU.stanowisko_przelozonego_id,
         coalesce(U.aktywny, 'yes') = 'yes'
  from dbo.stanowiska_uzytkownicy SU
  join dbo.uzytkownicy U on U.id = SU.uzytkownik_id and U.sys_deleted = 'no'
  where SU.stanowisko_id = p_role and SU.sys_deleted = 'no'
$$;

-- 1 when p_user holds the position or acts for one of its holders (the assignment's
-- deputy, or whoever acts for the deputy or for a holder without one); else 0.
-- Acting for someone else needs a user who names p_user as his substitute, so the
-- chains are only followed then (listing queries call this for every row).
create or replace function dbo.checkuserrole(p_role integer, p_user integer) returns integer
language plpgsql stable
as $$
begin
  if coalesce(p_role, 0) <= 0 or coalesce(p_user, 0) <= 0 then
    return 0;
  end if;
  if exists (select 1 from dbo.role_assignments(p_role) A
             where A.holder_id = p_user or A.deputy_id = p_user) then
    return 1;
  end if;
  if not exists (select 1 from dbo.uzytkownicy where zastepca_id = p_user and sys_deleted = 'no') then
    return 0;
  end if;
  -- The users whose chain of substitutes ends at p_user, found backwards from him.
  if exists (
    with recursive acted (id, usable, depth) as (
      select p_user, true, 0 where dbo.getsubstitute(p_user) = p_user
      union all
      select U.id, U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') = 'yes', A.depth + 1
      from dbo.uzytkownicy U join acted A on U.zastepca_id = A.id
      where A.usable and A.depth < 50
    )
    select 1 from dbo.role_assignments(p_role) R
    join acted on acted.id = coalesce(R.deputy_id, R.holder_id)) then
    return 1;
  end if;
  return 0;
end
$$;

-- Handler of a planned stage. A user stage goes to its user. A position stage goes to
-- the position's only active holder when he has no deputy for it; otherwise to the
-- position as a whole (minus its id), where every holder and deputy may act. An id that
-- names no live position (unknown, deleted, or a group of positions) is no handler: the
-- stage goes to its user, or to nobody (0).
create or replace function dbo.getuser(p_role integer, p_user integer) returns integer
language plpgsql stable
as $$
declare
  v_count integer;
  v_holder integer;
  v_has_deputy boolean;
begin
  if coalesce(p_role, 0) > 0
     and exists (select 1 from dbo.roles where id = p_role and icon = 0 and sys_deleted = 'no') then
    select count(*), min(holder_id), bool_or(deputy_id is not null)
      into v_count, v_holder, v_has_deputy
    from dbo.role_assignments(p_role) where holder_active;
    if v_count = 1 and not v_has_deputy then
      return v_holder;
    end if;
    return -p_role;
  end if;
  if coalesce(p_user, 0) > 0 then
    return p_user;
  end if;
  return 0;
end
$$;

-- Position recorded with a history row: the given position, the position of a position
-- handler, or the user's first live position; 0 when none is known.
create or replace function dbo.getuserrole(p_user integer, p_role integer) returns integer
language sql stable
as $$
  select case
    when coalesce(p_role, 0) > 0 then p_role
    when coalesce(p_user, 0) < 0 then -p_user
    when coalesce(p_user, 0) = 0 then 0
    else coalesce((select SU.stanowisko_id from dbo.stanowiska_uzytkownicy SU
                   join dbo.roles R on R.id = SU.stanowisko_id and R.sys_deleted = 'no'
                   where SU.uzytkownik_id = p_user and SU.sys_deleted = 'no'
                   order by SU.id limit 1), 0)
  end
$$;

-- Names of the active users assigned to a position, in alphabetical order; '' when none.
create or replace function dbo.getusersfromrole(p_role integer) returns text
language sql stable
as $$
  select coalesce(string_agg(dbo.unquottext(U.imie_nazwisko), ', ' order by U.imie_nazwisko), '')
  from (select distinct holder_id from dbo.role_assignments(p_role) where holder_active) A
  join dbo.uzytkownicy U on U.id = A.holder_id
$$;

-- The superior position most assignments of the position name (the newest on a tie); 0 when none.
create or replace function dbo.getmanagerrolefromrole(p_role integer) returns integer
language sql stable
as $$
  select coalesce((
    select SU.stanowisko_przelozonego_id from dbo.stanowiska_uzytkownicy SU
    where SU.stanowisko_id = p_role and SU.sys_deleted = 'no' and SU.stanowisko_przelozonego_id > 0
    group by SU.stanowisko_przelozonego_id
    order by count(*) desc, max(SU.id) desc
    limit 1), 0)
$$;

-- The live positions under the same group node as the given position (itself included);
-- a position at the top level has no group and only itself.
create or replace function dbo.getrolesfromthesamegroup(p_role integer) returns table (roleid integer)
language sql stable
as $$
  select R.id from dbo.roles R
  join dbo.roles P on P.id = p_role and P.parent_id > 0
  where R.parent_id = P.parent_id and R.sys_deleted = 'no' and R.icon = 0
  union
  select p_role where p_role > 0
$$;

create or replace function dbo.getrolepath(p_role integer) returns text
language sql stable
as $$ select dbo.tree_path('dbo.roles', 'name', p_role, ' / ') $$;

-- A path cut to at most p_max characters; the end (the node's own name) is what stays.
create or replace function dbo.shortenrolepath(p_path text, p_max integer) returns text
language sql immutable parallel safe
as $$
  select case
    when p_path is null then ''
    when p_max is null or length(p_path) <= p_max then p_path
    when p_max <= 3 then left(p_path, greatest(p_max, 0))
    else '...' || right(p_path, p_max - 3)
  end
$$;

-- True when p_superior is above p_user: his superior user (up the chain), or the holder
-- of a superior position of one of his positions (up the chain of superior positions).
create or replace function dbo.is_superior_of(p_superior integer, p_user integer) returns boolean
language plpgsql stable
as $$
declare
  v_found boolean;
begin
  if coalesce(p_superior, 0) <= 0 or coalesce(p_user, 0) = 0 then
    return false;
  end if;
  with recursive bosses (id, depth) as (
    select przelozony_id, 1 from dbo.uzytkownicy where id = p_user and p_user > 0
    union all
    select U.przelozony_id, B.depth + 1 from dbo.uzytkownicy U join bosses B on U.id = B.id
    where B.depth < 50
  )
  select exists (select 1 from bosses where id = p_superior) into v_found;
  if v_found then
    return true;
  end if;
  with recursive roles_up (role_id, depth) as (
    select case when p_user < 0 then -p_user end, 0
    union
    select SU.stanowisko_id, 0 from dbo.stanowiska_uzytkownicy SU
    where p_user > 0 and SU.uzytkownik_id = p_user and SU.sys_deleted = 'no'
    union
    select dbo.getmanagerrolefromrole(R.role_id), R.depth + 1 from roles_up R
    where R.role_id > 0 and R.depth < 20
  )
  select exists (
    select 1 from roles_up R where R.depth > 0 and R.role_id > 0
      and dbo.checkuserrole(R.role_id, p_superior) = 1) into v_found;
  return v_found;
end
$$;

-- 1 when the user supervises the proceeding: he is above its current handler or, once
-- nobody handles it, above its initiator; 0 for anything that is not a proceeding.
create or replace function dbo.checksupervisor(p_user integer, p_document integer) returns integer
language sql stable
as $$
  select case when exists (
    select 1 from dbo.dokumenty D
    where D.id = p_document and D.sys_deleted <> 'yes' and D.postepowanie_status is not null
      and dbo.is_superior_of(p_user,
            case when coalesce(D.etap_uzytkownik_id, 0) <> 0 then D.etap_uzytkownik_id else D.sys_user end))
  then 1 else 0 end
$$;

-- Names of the document types the user may see, in their order; '' when none.
create or replace function dbo.getuserdoctypes(p_user integer) returns text
language sql stable
as $$
  select coalesce(string_agg(dbo.unquottext(T.nazwa), ', ' order by T.ordering, T.nazwa), '')
  from (select distinct typ_id from dbo.uzytkownicy_uprawnienia_typy_dok
        where uzytkownik_id = p_user and sys_deleted = 'no') UT
  join dbo.typy_dokumentow T on T.id = UT.typ_id and T.sys_deleted = 'no'
$$;

-- The rights a level grants by default, one row per right.
create or replace function dbo.level_default_rights(p_level integer)
returns table (uprawnienie_id integer, dodawanie text, edycja text, usuwanie text)
language sql stable
as $$
  select distinct on (D.uprawnienie_id) D.uprawnienie_id, coalesce(D.dodawanie, 'no'),
         coalesce(D.edycja, 'no'), coalesce(D.usuwanie, 'no')
  from dbo.poziomy_uprawnienia_domyslne D
  join dbo.uprawnienia R on R.id = D.uprawnienie_id and R.sys_deleted = 'no'
  where D.poziom_id = p_level and D.sys_deleted = 'no'
  order by D.uprawnienie_id, D.id desc
$$;

-- Brings the rights of every user of the level in line with the level's default rights:
-- missing rights are added, flags copied, and rights that came from a level (written
-- without a user: the level copy and this procedure) but are no longer granted by it are
-- removed. A right granted to the user one by one (written by a signed-in user) stays.
-- Administrators have no level and are not touched.
create or replace function dbo.updateprivileges(p_level integer) returns void
language plpgsql
as $$
begin
  delete from dbo.uzytkownicy_uprawnienia UU
  using dbo.uzytkownicy U
  where U.id = UU.uzytkownik_id and U.poziom_id = p_level and U.sys_deleted <> 'yes'
    and coalesce(UU.sys_user, 0) <= 0
    and not exists (select 1 from dbo.level_default_rights(p_level) L
                    where L.uprawnienie_id = UU.uprawnienie_id);

  update dbo.uzytkownicy_uprawnienia UU
  set dodawanie = L.dodawanie, edycja = L.edycja, usuwanie = L.usuwanie, sys_deleted = 'no'
  from dbo.uzytkownicy U, dbo.level_default_rights(p_level) L
  where U.id = UU.uzytkownik_id and U.poziom_id = p_level and U.sys_deleted <> 'yes'
    and L.uprawnienie_id = UU.uprawnienie_id;

  insert into dbo.uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, usuwanie, sys_user)
  select U.id, L.uprawnienie_id, L.dodawanie, L.edycja, L.usuwanie, 0
  from dbo.uzytkownicy U cross join dbo.level_default_rights(p_level) L
  where U.poziom_id = p_level and U.sys_deleted <> 'yes'
    and not exists (select 1 from dbo.uzytkownicy_uprawnienia UU
                    where UU.uzytkownik_id = U.id and UU.uprawnienie_id = L.uprawnienie_id);
end
$$;

-- Records a session event: sign-in 'I', failed sign-in 'F', sign-out 'O', monitor 'M' and 'X'.
create or replace function dbo.loginlogout(p_user integer, p_kind text, p_computer text) returns void
language plpgsql
as $$
begin
  if p_kind is null or p_kind not in ('I', 'F', 'O', 'M', 'X') then
    raise exception 'Nieznany rodzaj zdarzenia sesji: %', coalesce(p_kind, 'NULL')
      using errcode = '22023';
  end if;
  insert into dbo.sys_login_events (user_id, user_login, kind, computer_name)
  values (p_user, (select left(login, 50) from dbo.uzytkownicy where id = p_user), p_kind, left(p_computer, 255));
end
$$;

-- The first administrator of a new database, always user 1 (the default of a fresh
-- workstation's last user). p_digest is the stored password digest, computed by the
-- caller for user id 1. Refused once the database has users.
create or replace function dbo.create_first_administrator(p_login text, p_digest text,
  p_full_name text default 'Administrator') returns integer
language plpgsql
as $$
begin
  if exists (select 1 from dbo.uzytkownicy) then
    raise exception 'Baza danych ma już użytkowników.' using errcode = '55000';
  end if;
  if p_login is null or p_login !~ '^[A-Za-z0-9 ._@-]{1,50}$' then
    raise exception 'Nieprawidłowy login administratora.' using errcode = '22023';
  end if;
  if p_digest is null or p_digest !~ '^[0-9a-f]{40}$' then
    raise exception 'Nieprawidłowy skrót hasła administratora.' using errcode = '22023';
  end if;
  insert into dbo.uzytkownicy (id, login, pass, imie_nazwisko, aktywny, administrator,
    change_password_required, default_language_code, sys_user)
  values (1, p_login, p_digest, dbo.quot_text(left(coalesce(p_full_name, 'Administrator'), 100)),
    'yes', 'yes', 'no', 'pl', 0);
  perform setval(pg_get_serial_sequence('dbo.uzytkownicy', 'id'), 1);
  return 1;
end
$$;
