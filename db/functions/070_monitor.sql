-- What the tray monitor does for the last user of its computer, bound with
-- the narrow monitor token the client issued at that user's sign-in (kind
-- 'M'): read the proceedings and tasks waiting for him, snooze their
-- reminders, mark his tasks done and record its own start and end. Such a
-- session holds no right of the user: app_user_id() is NULL for it.

-- The user a monitor session watches; refuses any other session (AR001).
create or replace function arvena_auth.monitor_user() returns integer
language plpgsql stable security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_user integer;
begin
  select B.user_id into v_user from arvena_auth.session_binding() B
  join dbo.uzytkownicy U on U.id = B.user_id and U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') <> 'no'
  where B.kind = 'M';
  if v_user is null then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001';
  end if;
  return v_user;
end
$$;

-- Replaced by the handler sets below.
drop function if exists arvena_auth.waits_for(integer, integer);

-- The users whose work the user does: those whose chain of substitutes ends
-- at him (himself included when nobody stands in for him), found backwards
-- from him as dbo.checkuserrole does: the users for whom dbo.getsubstitute
-- gives him, without calling it for every user (chains of up to 50).
create or replace function arvena_auth.acting_for(p_user integer) returns integer[]
language sql stable
as $$
  with recursive acted (id, usable, depth) as (
    select p_user, true, 0 where dbo.getsubstitute(p_user) = p_user
    union all
    select U.id, U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') = 'yes', A.depth + 1
    from dbo.uzytkownicy U join acted A on U.zastepca_id = A.id
    where A.usable and A.depth < 50
  )
  select coalesce(array_agg(distinct acted.id), '{}') from acted
$$;

-- A task belongs to the user when he acts for its owner; a private one only
-- when it is his own (dbo.getsubstitutep without a call per row).
create or replace function arvena_auth.task_of(p_owner integer, p_private text, p_user integer, p_acting integer[])
returns boolean
language sql immutable
as $$
  select case when p_private = 'yes' then p_owner = p_user else p_owner = any (p_acting) end
$$;

-- The positions (as negative stage handlers) the user holds or acts for.
-- dbo.checkuserrole follows the chains of substitutes only for a user whom
-- somebody names as his substitute; the others are answered from the
-- assignments in one pass (the row policies ask this in every statement).
create or replace function arvena_auth.acted_positions(p_user integer) returns integer[]
language sql stable
as $$
  select coalesce(array_agg(-P.id), '{}')
  from (select distinct SU.stanowisko_id as id from dbo.stanowiska_uzytkownicy SU where SU.sys_deleted = 'no') P
  where exists (select 1 from dbo.role_assignments(P.id) A where A.holder_id = p_user or A.deputy_id = p_user)
     or (exists (select 1 from dbo.uzytkownicy U where U.zastepca_id = p_user and U.sys_deleted = 'no')
         and dbo.checkuserrole(P.id, p_user) = 1)
$$;

-- The stage handlers whose proceedings wait for the user: the users he acts
-- for and the positions he holds or acts for. The running proceedings'
-- handler index finds their rows, instead of the test running over every
-- running proceeding.
create or replace function arvena_auth.stage_handlers(p_user integer) returns integer[]
language sql stable
as $$ select arvena_auth.acting_for(p_user) || arvena_auth.acted_positions(p_user) $$;

create or replace function dbo.monitor_proceedings()
returns table (id integer, data_etapu timestamp, nazwa text, opis text, procent_postepu integer,
  nastepne_przypomnienie timestamp, etap_status text, etap_nazwa text, ikona text)
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := arvena_auth.monitor_user();
begin
  return query
  select D.id, D.data_etapu, D.nazwa::text, left(D.opis, 250)::text, D.procent_postepu::integer,
         D.nastepne_przypomnienie, S.nazwa::text,
         (select PO.nazwa_etapu::text from dbo.postepowania_osoby PO
          where PO.dokument_id = D.id and PO.sys_deleted = 'no' and PO.akceptacja = 'no'
          order by PO.ordering limit 1),
         case when D.etap_edytowany = 'no' then '1'
              when D.data_sygnalizacji <= localtimestamp or D.data_waznosci < localtimestamp then '2'
              else '3' end
  from dbo.dokumenty D
  left join dbo.statusy_postepowan S on S.id = D.status_dodatkowy_id
  where D.etap_uzytkownik_id = any (arvena_auth.stage_handlers(v_user))
    and D.sys_deleted = 'no' and D.postepowanie_status = 'run'
  order by D.nastepne_przypomnienie nulls first, D.data_etapu;
end
$$;

create or replace function dbo.monitor_tasks()
returns table (id integer, data_sygnalizacji timestamp, termin_wykonania timestamp, opis text,
  dodane_przez text, nastepne_przypomnienie timestamp)
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := arvena_auth.monitor_user();
  v_acting integer[] := arvena_auth.acting_for(v_user);
begin
  return query
  select Z.id, Z.data_sygnalizacji, Z.termin_wykonania, left(Z.opis, 550)::text, U.imie_nazwisko::text,
         Z.nastepne_przypomnienie
  from dbo.zadania Z
  left join dbo.uzytkownicy U on U.id = Z.sys_user
  where Z.uzytkownik_id = any (v_acting || v_user) and arvena_auth.task_of(Z.uzytkownik_id, Z.prywatne, v_user, v_acting)
    and Z.sys_deleted = 'no' and Z.wykonane = 'no'
    and (Z.data_sygnalizacji <= localtimestamp or Z.termin_wykonania < localtimestamp)
  order by Z.nastepne_przypomnienie nulls first, Z.termin_wykonania, Z.data_sygnalizacji;
end
$$;

-- The check: proceedings and due tasks of the user whose reminder is pending.
-- It runs on every monitor's tick: the handlers are found once and only the
-- rows are counted, without the lists' columns.
create or replace function dbo.monitor_check(out liczba_postepowan integer, out liczba_zadan integer)
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := arvena_auth.monitor_user();
  v_acting integer[] := arvena_auth.acting_for(v_user);
begin
  select count(*) into liczba_postepowan from dbo.dokumenty D
  where D.etap_uzytkownik_id = any (v_acting || arvena_auth.acted_positions(v_user))
    and D.sys_deleted = 'no' and D.postepowanie_status = 'run'
    and (D.nastepne_przypomnienie is null or D.nastepne_przypomnienie < localtimestamp);
  select count(*) into liczba_zadan from dbo.zadania Z
  where Z.uzytkownik_id = any (v_acting || v_user) and arvena_auth.task_of(Z.uzytkownik_id, Z.prywatne, v_user, v_acting)
    and Z.sys_deleted = 'no' and Z.wykonane = 'no'
    and (Z.data_sygnalizacji <= localtimestamp or Z.termin_wykonania < localtimestamp)
    and (Z.nastepne_przypomnienie is null or Z.nastepne_przypomnienie < localtimestamp);
end
$$;

-- Snoozes every listed proceeding and task of the user until p_until.
create or replace function dbo.monitor_snooze(p_until timestamp) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  update dbo.dokumenty set nastepne_przypomnienie = p_until where id in (select P.id from dbo.monitor_proceedings() P);
  update dbo.zadania set nastepne_przypomnienie = p_until where id in (select T.id from dbo.monitor_tasks() T);
end
$$;

-- Marks one of the user's due tasks done; false when it is not one of them.
create or replace function dbo.monitor_complete_task(p_task integer) returns boolean
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  update dbo.zadania set wykonane = 'yes' where id = p_task and id in (select T.id from dbo.monitor_tasks() T);
  return found;
end
$$;

-- The monitor's start or change of the watched user ('M') and its end ('X').
create or replace function dbo.monitor_event(p_kind text, p_computer text) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  if p_kind is null or p_kind not in ('M', 'X') then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001';
  end if;
  perform dbo.loginlogout(arvena_auth.monitor_user(), p_kind, p_computer);
end
$$;
