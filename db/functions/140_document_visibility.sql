-- Who sees which document: the sets of the bound user that the row policies
-- on dokumenty (functions/995_document_policies.sql) compare rows with. Each
-- is read once per statement (the policies call them in scalar sub-selects),
-- runs as the owner (it reads tables whose rows the user may not see) and
-- answers for the bound user only. An unbound session and the monitor get
-- empty sets.

-- The owner's maintenance session sees every row, as it did before.
create or replace function dbo.viewer_sees_everything() returns boolean
language sql stable security definer set search_path = dbo, pg_temp
as $$ select exists (select 1 from arvena_auth.session_binding() B where B.kind = 'S') $$;

-- The document types the bound user may see.
create or replace function dbo.viewer_types() returns integer[]
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select coalesce(array_agg(distinct T.typ_id), '{}') from dbo.uzytkownicy_uprawnienia_typy_dok T
  where T.uzytkownik_id = dbo.app_user_id() and T.sys_deleted = 'no' and T.typ_id is not null
$$;

-- The categories the bound user may see: those of his rights and every one below them.
create or replace function dbo.viewer_categories() returns integer[]
language sql stable security definer set search_path = dbo, pg_temp
as $$
  with recursive allowed (id, depth) as (
    select G.kategoria_id, 0 from dbo.uzytkownicy_uprawnienia_kategorie_dok G
    where G.uzytkownik_id = dbo.app_user_id() and G.sys_deleted = 'no' and G.kategoria_id is not null
    union
    select C.id, A.depth + 1 from dbo.kategorie_dokumentow C join allowed A on C.parent_id = A.id
    where C.sys_deleted = 'no' and A.depth < 50
  )
  select coalesce(array_agg(distinct allowed.id), '{}') from allowed
$$;

-- The documents the bound user's categories hide: those with a live link to
-- a category outside his (or to none) and none to one of his. The policy
-- probes this set in one hash per row instead of searching the links twice
-- per row. The categories in use are read by skipping through the category
-- index, so the links are read only for the categories he lacks.
create or replace function dbo.viewer_hidden_by_category() returns setof integer
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_allowed integer[] := dbo.viewer_categories();
  v_others integer[];
begin
  v_others := array(
    with recursive used (id) as (
      (select DK.kategoria_id from dbo.dokumenty_kategorie DK where DK.kategoria_id is not null
       order by DK.kategoria_id limit 1)
      union all
      select (select DK.kategoria_id from dbo.dokumenty_kategorie DK where DK.kategoria_id > used.id
              order by DK.kategoria_id limit 1)
      from used where used.id is not null
    )
    select used.id from used where used.id is not null and not used.id = any (v_allowed));
  -- a document may come twice: the policy's hash keeps it once
  return query
    select DK.dokument_id from dbo.dokumenty_kategorie DK
    where (DK.kategoria_id = any (v_others) or DK.kategoria_id is null)
      and DK.sys_deleted = 'no' and DK.dokument_id is not null
      and not exists (select 1 from dbo.dokumenty_kategorie A
                      where A.dokument_id = DK.dokument_id and A.sys_deleted = 'no'
                        and A.kategoria_id = any (v_allowed));
end
$$;

-- The entries of dokumenty.lista_uczestnikow that make the bound user a
-- participant: ";<user>;", and ";-<position>;" for each of his positions and,
-- with the right "show_proceedings_from_the_same_group", for the positions of
-- their groups.
create or replace function dbo.viewer_participant_patterns() returns text[]
language sql stable security definer set search_path = dbo, pg_temp
as $$
  with me as (select dbo.app_user_id() as id),
  positions as (
    select SU.stanowisko_id as id from dbo.stanowiska_uzytkownicy SU, me
    where SU.uzytkownik_id = me.id and SU.sys_deleted = 'no' and SU.stanowisko_id is not null
  ),
  roles as (
    select id from positions
    union
    select G.roleid from positions P, lateral dbo.getrolesfromthesamegroup(P.id) G
    where dbo.app_has_right('show_proceedings_from_the_same_group', null)
  )
  select array(select '%;' || me.id || ';%' from me where me.id is not null
               union select '%;-' || roles.id || ';%' from roles, me where me.id is not null)
$$;

-- The stage handlers whose proceedings wait for the bound user: the users he
-- acts for and (negated) the positions he holds or acts for.
create or replace function dbo.viewer_handlers() returns integer[]
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select case when dbo.app_user_id() is null then '{}'::integer[]
              else arvena_auth.stage_handlers(dbo.app_user_id()) end
$$;

-- The initiators whose proceedings in preparation the bound user works on:
-- himself and, with the right to edit new proceedings as a substitute, the
-- users he acts for.
create or replace function dbo.viewer_new_owners() returns integer[]
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select case when dbo.app_user_id() is null then '{}'::integer[]
              when dbo.app_has_right('postepowanie_edycja_nowych_postepowan_w_zastepstwie', null)
                then arvena_auth.acting_for(dbo.app_user_id()) || dbo.app_user_id()
              else array[dbo.app_user_id()] end
$$;

-- The proceeding-view rights: every running proceeding, or those of the user's types.
create or replace function dbo.viewer_sees_all_running() returns boolean
language sql stable security definer set search_path = dbo, pg_temp
as $$ select dbo.app_has_right('postepowanie_podglad_wszystkich_postepowan', null) $$;

create or replace function dbo.viewer_sees_typed_running() returns boolean
language sql stable security definer set search_path = dbo, pg_temp
as $$ select dbo.app_has_right('postepowanie_podglad_postepowan_widzianych_typow', null) $$;

-- The proceedings whose path or history names the bound user: a planned stage
-- of his, of someone he acts for, of a position he holds or acts for, or one
-- planned in his stead; a stage he handled (opinions aside).
create or replace function dbo.viewer_path_documents() returns setof integer
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := dbo.app_user_id();
  v_acting integer[];
  v_positions integer[];
begin
  if v_user is null then
    return;
  end if;
  v_acting := arvena_auth.acting_for(v_user);
  v_positions := array(select -p from unnest(arvena_auth.acted_positions(v_user)) p);
  return query
    select O.dokument_id from dbo.postepowania_osoby O where O.uzytkownik_id = any (v_acting)
    union
    select O.dokument_id from dbo.postepowania_osoby O where O.stanowisko_id = any (v_positions)
    union
    select O.dokument_id from dbo.postepowania_osoby O where O.osoba_zastepowana_id = v_user
    union
    select E.dokument_id from dbo.postepowania_etapy E
    where E.uzytkownik_id = v_user and coalesce(E.rodzaj_etapu, 0) <> 4;
end
$$;

-- The documents of the tasks the bound user sees: those of the users he acts
-- for (a private one only when it is his own) and those he gave.
create or replace function dbo.viewer_task_documents() returns setof integer
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := dbo.app_user_id();
  v_acting integer[];
begin
  if v_user is null then
    return;
  end if;
  v_acting := arvena_auth.acting_for(v_user);
  return query
    select Z.dokument_id from dbo.zadania Z
    where Z.uzytkownik_id = any (v_acting || v_user) and Z.sys_deleted = 'no' and Z.dokument_id > 0
      and arvena_auth.task_of(Z.uzytkownik_id, Z.prywatne, v_user, v_acting)
    union
    select Z.dokument_id from dbo.zadania Z
    where Z.sys_user = v_user and Z.sys_deleted = 'no' and Z.dokument_id > 0;
end
$$;

-- The handlers and initiators the bound user supervises: users below him in
-- the chain of superiors, positions below the ones he holds or acts for
-- (negated, as dbo.is_superior_of climbs from a position to its superior
-- positions) and their holders. A supervisor opens their proceedings from a
-- start request.
create or replace function dbo.viewer_supervised() returns integer[]
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := dbo.app_user_id();
  v_held integer[];
  v_positions integer[] := '{}';
begin
  if v_user is null then
    return '{}';
  end if;
  select coalesce(array_agg(-p), '{}') into v_held from unnest(arvena_auth.acted_positions(v_user)) p;
  if cardinality(v_held) > 0 then
    with recursive managers as (
      select P.id, dbo.getmanagerrolefromrole(P.id) as manager
      from (select distinct SU.stanowisko_id as id from dbo.stanowiska_uzytkownicy SU
            where SU.sys_deleted = 'no' and SU.stanowisko_przelozonego_id > 0) P
    ), below (id, depth) as (
      select M.id, 1 from managers M where M.manager = any (v_held)
      union
      select M.id, B.depth + 1 from managers M join below B on M.manager = B.id where B.depth < 20
    )
    select coalesce(array_agg(distinct below.id), '{}') into v_positions from below;
  end if;
  return array(
    with recursive below (id, depth) as (
      select U.id, 1 from dbo.uzytkownicy U where U.przelozony_id = v_user and U.id <> v_user
      union
      select U.id, B.depth + 1 from dbo.uzytkownicy U join below B on U.przelozony_id = B.id where B.depth < 50
    )
    select below.id from below
    union
    select SU.uzytkownik_id from dbo.stanowiska_uzytkownicy SU
    where SU.sys_deleted = 'no' and SU.stanowisko_id = any (v_positions)
    union
    select -p from unnest(v_positions) p);
end
$$;

-- The path tables are searched by position and by the substituted person too.
create index if not exists postepowania_osoby_position_idx on dbo.postepowania_osoby (stanowisko_id);
create index if not exists postepowania_osoby_substituted_idx on dbo.postepowania_osoby (osoba_zastepowana_id);
create index if not exists zadania_creator_idx on dbo.zadania (sys_user);
create index if not exists dokumenty_kategorie_live_idx on dbo.dokumenty_kategorie (dokument_id, kategoria_id)
  where sys_deleted = 'no';

-- A document its writer changes stays in his sight until his transaction
-- ends, whatever the change: handing a stage on, ending a proceeding or
-- giving up the edit lock must not fail because the new row is no longer his
-- to see. The set is a temporary table of the session owned by the schema's
-- owner (members can neither write it nor make one that passes for it),
-- emptied at every commit.
create or replace function dbo.viewer_written_documents() returns setof integer
language plpgsql volatile security definer set search_path = dbo, pg_temp
as $$
begin
  if arvena_auth.owned_temp_table('arvena_written') then
    return query select W.id from pg_temp.arvena_written W;
  end if;
end
$$;

create or replace function dbo.trg_document_written() returns trigger
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  if to_regclass('pg_temp.arvena_written') is null then
    create temp table arvena_written (id integer primary key) on commit delete rows;
  end if;
  insert into pg_temp.arvena_written (id) values (new.id) on conflict do nothing;
  return new;
end
$$;

create or replace trigger dokumenty_written before insert or update on dbo.dokumenty
  for each row execute function dbo.trg_document_written();
